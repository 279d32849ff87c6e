#include "platform/ui/Text.h"

namespace pf {

const RichText& Text::parsed() const {
  if (!parsedOnce_ || parsedRich_ != richText || parsedFrom_ != text_) {
    parsed_.Parse(text_, richText);
    parsedFrom_ = text_;
    parsedRich_ = richText;
    parsedOnce_ = true;
  }
  return parsed_;
}

}  // namespace pf
