// A box (or a beam, or an explosion) that lives exactly as long as its clip. The clip starts
// by itself on activation; it shows the warning and switches the collider on only late.
#include "gameplay/ActPattern.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/Random.h"

namespace pf {

Task<> ActPattern::BoxAct() {
  float s = Random::Range(scale.x, scale.y);
  transform().SetLocalScale({s, s, s});
  transform().SetRotation(Quat{});
  ClipPlayer* clip = GetComponent<ClipPlayer>();
  while (Playing(clip)) co_await NextFrameOnly();
  Finish();
}

}  // namespace pf
