#pragma once
// A pair of slot labels for a mashup: a song's title goes into the first empty slot ("+"), a
// tap on a slot empties it again. It only shows titles; the song list keeps the pair itself.
#include <string_view>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace pf {

class Song;
class Text;

class Mashup : public Behaviour<Mashup> {
 public:
  Ref<Text> first;
  Ref<Text> second;

  void Set(const Song& song);
  void Select(Text& text);

  // "SelectFirst", "SelectSecond": the slots' buttons.
  bool CallMethod(std::string_view method) override;

 protected:
  Task<> OnFirstRun() override;
};

}  // namespace pf
