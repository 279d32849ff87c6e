#pragma once
// The quest popup: one row per current quest with its description, progress and reward. It
// hides itself when it first runs and fills its rows each time it is shown. Its clip player
// carries "popup_close", whose end calls OnClose.
#include <array>
#include <string_view>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace pf {

class Text;

class QuestPopup : public Behaviour<QuestPopup> {
 public:
  static constexpr const char* kCloseClip = "popup_close";

  std::array<Ref<Text>, 3> descriptions;
  std::array<Ref<Text>, 3> progresses;
  std::array<Ref<Text>, 3> rewards;
  std::array<Color, 2> statusColors{Color::White(), Color{1, 0.8f, 0.2f, 1}};

  // The close button: plays the closing clip.
  void Close();
  // Hides the popup; the end of "popup_close" calls it.
  void OnClose();
  // Writes the current quests into the rows.
  void Fill();

  bool CallMethod(std::string_view method) override;

 protected:
  void OnEnable() override;
  Task<> OnFirstRun() override;
};

}  // namespace pf
