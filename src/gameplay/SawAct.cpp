// A spinning saw that falls until it leaves the bottom of the screen.
#include "gameplay/ActPattern.h"

namespace pf {

Task<> ActPattern::SawAct() {
  for (;;) {
    if (transform().position().y <= kFloor) {
      Finish();
      co_return;
    }
    float dt = Step();
    transform().Translate(speed * dt);
    transform().Rotate(rotation * dt);
    co_await NextFrameOnly();
  }
}

}  // namespace pf
