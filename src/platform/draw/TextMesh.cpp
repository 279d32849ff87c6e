#include "platform/draw/TextMesh.h"

namespace pf {

void TextMesh::SetText(std::string text) { text_ = std::move(text); }

const RichText& TextMesh::parsed() const {
  if (!parsedOnce_ || parsedRich_ != richText || parsedFrom_ != text_) {
    parsed_.Parse(text_, richText);
    parsedFrom_ = text_;
    parsedRich_ = richText;
    parsedOnce_ = true;
  }
  return parsed_;
}

}  // namespace pf
