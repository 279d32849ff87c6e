#include "ui/Mashup.h"

#include "catalogue/Song.h"
#include "platform/ui/Text.h"
#include "ui/SongList.h"

namespace pf {

Task<> Mashup::OnFirstRun() {
  if (first) first->SetText(SongList::defaultName);
  if (second) second->SetText(SongList::defaultName);
  co_return;
}

void Mashup::Set(const Song& song) {
  if (first && first->text() == SongList::defaultName)
    first->SetText(song.data);
  else if (second)
    second->SetText(song.data);
}

void Mashup::Select(Text& text) { text.SetText(SongList::defaultName); }

bool Mashup::CallMethod(std::string_view method) {
  if (method == "SelectFirst" || method == "SelectSecond") {
    Ref<Text>& slot = method == "SelectFirst" ? first : second;
    if (slot) Select(*slot);
    return true;
  }
  return false;
}

}  // namespace pf
