// A spear that takes aim (a random shift along `offset`, a random side), waits for its warning
// clip and then falls.
#include "gameplay/ActPattern.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/Random.h"

namespace pf {

Task<> ActPattern::SpearAct() {
  co_await NextFrameOnly();
  ClipPlayer* clip = GetComponent<ClipPlayer>();
  Vec3 p = transform().position() + offset * Random::value();
  if (Random::value() > 0.5f) {
    // Only the start point and the picture flip; the velocity does not.
    transform().SetRotation(Quat::Euler(0, 0, 180));
    p.x = -p.x;
  }
  transform().SetPosition(p);
  while (Playing(clip)) co_await NextFrameOnly();
  for (;;) {
    if (p.y <= kFloor) {
      Finish();
      co_return;
    }
    p += speed * Step();
    transform().SetPosition(p);
    co_await NextFrameOnly();
  }
}

}  // namespace pf
