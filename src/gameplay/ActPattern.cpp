#include "gameplay/ActPattern.h"

#include "gameplay/PoolObject.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/Engine.h"

namespace pf {

void ActPattern::OnEnable() {
  switch (type) {
    case kSpear: StartRoutine(SpearAct()); break;
    case kBox: StartRoutine(BoxAct()); break;
    case kFlower: StartRoutine(FlowerAct()); break;
    case kWorm: StartRoutine(WormAct()); break;
    case kSawChain: StartRoutine(SawChainAct()); break;
    default: StartRoutine(SawAct()); break;
  }
}

void ActPattern::Finish() {
  if (auto* pool = GetComponent<PoolObject>()) pool->Return();
  else gameObject().SetActive(false);
}

float ActPattern::Step() { return Engine::Get().deltaTime(); }

bool ActPattern::Playing(const ClipPlayer* clip) { return clip && clip->IsPlaying(); }

}  // namespace pf
