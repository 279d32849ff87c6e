#include "platform/anim/Animator.h"

#include <cmath>

#include "platform/anim/ClipPlayer.h"
#include "platform/GameObject.h"
#include "platform/Log.h"

namespace pf {

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  params_.clear();
  state_.clear();
  clip_.clear();
  if (!controller_) return;
  for (auto& [n, v] : controller_->bools) params_.push_back({n, false, v ? 1.f : 0.f});
  for (auto& [n, v] : controller_->floats) params_.push_back({n, true, v});
}

const Animator::Param* Animator::Find(std::string_view name) const {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}
Animator::Param* Animator::Find(std::string_view name) {
  return const_cast<Param*>(static_cast<const Animator*>(this)->Find(name));
}

void Animator::SetBool(std::string_view name, bool value) {
  Param* p = Find(name);
  if (!p || p->isFloat) {
    Log::Errorf("animator on \"{}\" has no bool parameter \"{}\"", gameObject().name(), name);
    return;
  }
  p->value = value ? 1.f : 0.f;
}

void Animator::SetFloat(std::string_view name, float value) {
  Param* p = Find(name);
  if (!p || !p->isFloat) {
    Log::Errorf("animator on \"{}\" has no float parameter \"{}\"", gameObject().name(), name);
    return;
  }
  p->value = value;
}

bool Animator::GetBool(std::string_view name) const {
  const Param* p = Find(name);
  if (!p || p->isFloat) {
    Log::Errorf("animator on \"{}\" has no bool parameter \"{}\"", gameObject().name(), name);
    return false;
  }
  return p->value != 0;
}

float Animator::GetFloat(std::string_view name) const {
  const Param* p = Find(name);
  if (!p || !p->isFloat) {
    Log::Errorf("animator on \"{}\" has no float parameter \"{}\"", gameObject().name(), name);
    return 0;
  }
  return p->value;
}

bool Animator::Holds(const AnimatorCondition& c) const {
  const Param* p = Find(c.parameter);
  if (!p) return false;
  switch (c.op) {
    case AnimatorCondition::Op::IsTrue: return p->value != 0;
    case AnimatorCondition::Op::IsFalse: return p->value == 0;
    case AnimatorCondition::Op::Greater: return p->value > c.threshold;
    case AnimatorCondition::Op::Less: return p->value < c.threshold;
  }
  return false;
}

const AnimatorState* Animator::FindState(std::string_view name) const {
  if (!controller_) return nullptr;
  for (auto& s : controller_->states)
    if (s.name == name) return &s;
  return nullptr;
}

ClipPlayer* Animator::player() const { return gameObject().GetComponent<ClipPlayer>(); }

std::string Animator::PickMotion(const AnimatorState& s) const {
  if (s.motions.empty()) return s.clip;
  float v = GetFloat(s.blendParameter);
  const AnimatorMotion* best = &s.motions.front();
  for (auto& m : s.motions)
    if (std::fabs(m.threshold - v) < std::fabs(best->threshold - v)) best = &m;
  return best->clip;
}

void Animator::Enter(const AnimatorState& s) {
  state_ = s.name;
  clip_ = PickMotion(s);
  if (clip_.empty()) return;
  if (auto* p = player()) p->Play(clip_);
  else Log::Errorf("animator on \"{}\" has no clip player", gameObject().name());
}

void Animator::UpdateBlend(const AnimatorState& s) {
  if (s.motions.empty()) return;
  std::string next = PickMotion(s);
  if (next == clip_) return;
  ClipPlayer* p = player();
  float fraction = 0;
  if (p && p->IsPlaying(clip_)) {
    float len = p->ClipLength(clip_);
    fraction = len > 0 ? p->time() / len : 0;
  }
  clip_ = next;
  if (!p || !p->Play(clip_)) return;
  p->SetTime(fraction * p->ClipLength(clip_));
}

void Animator::OnEnable() {
  if (!controller_ || controller_->states.empty()) return;
  const AnimatorState* s = FindState(controller_->defaultState);
  Enter(s ? *s : controller_->states.front());
}

void Animator::Evaluate() {
  if (!controller_) return;
  const AnimatorState* current = FindState(state_);
  for (auto& t : controller_->transitions) {
    if (!t.from.empty() && t.from != state_) continue;
    if (t.from.empty() && t.to == state_) continue;
    if (t.afterClipEnds) {
      ClipPlayer* p = player();
      if (p && !clip_.empty() && p->IsPlaying(clip_)) continue;
    }
    bool all = true;
    for (auto& c : t.conditions) all = all && Holds(c);
    if (!all) continue;
    if (const AnimatorState* next = FindState(t.to)) {
      Enter(*next);
      return;
    }
    Log::Errorf("animator on \"{}\": no state \"{}\"", gameObject().name(), t.to);
    return;
  }
  if (current) UpdateBlend(*current);
}

}  // namespace pf
