// A chain of saws that falls; its links spin and pulse with the other chains on screen.
#include "gameplay/ActPattern.h"
#include "gameplay/PatternGroup.h"

namespace pf {

Task<> ActPattern::SawChainAct() {
  co_await NextFrameOnly();
  PatternGroup::AddSawChain(gameObject());
  Vec3 p = transform().position();
  for (;;) {
    if (p.y <= kFloor) {
      PatternGroup::RemoveSawChain(gameObject());
      Finish();
      co_return;
    }
    float dt = Step();
    p += speed * dt;
    transform().SetPosition(p);
    for (auto& link : gameObject().children()) link->transform().Rotate(rotation * dt);
    co_await NextFrameOnly();
  }
}

}  // namespace pf
