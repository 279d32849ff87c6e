// A worm that crawls from its side of the screen to the mirror point on the other side.
#include <cmath>

#include "gameplay/ActPattern.h"
#include "gameplay/PatternGroup.h"

namespace pf {

Task<> ActPattern::WormAct() {
  co_await NextFrameOnly();
  PatternGroup::AddWorm(gameObject());
  Vec3 p = transform().position();
  const float d = p.x < 0 ? 1.0f : -1.0f;
  const float end = std::fabs(p.x);
  for (;;) {
    if (!(p.x * d < end)) {
      PatternGroup::RemoveWorm(gameObject());
      Finish();
      co_return;
    }
    // The whole velocity takes the side's sign, a vertical part included.
    p += speed * d * Step();
    transform().SetPosition(p);
    co_await NextFrameOnly();
  }
}

}  // namespace pf
