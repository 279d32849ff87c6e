#pragma once
// The pause of the letter item: while enabled it counts `duration` seconds, then hides itself
// and shows the Item on the same object again.
#include "platform/Component.h"

namespace pf {

class Countdown : public Behaviour<Countdown> {
 public:
  float duration = 10;  // seconds between the item's disappearance and its reappearance
  float timer = 0;      // seconds since the countdown started

 protected:
  Task<> OnFirstRun() override;
  void OnEnable() override;
  void OnFrame() override;
};

}  // namespace pf
