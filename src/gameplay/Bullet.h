#pragma once
// A firework shell: flies into its slot along a quadratic ease-out, then sets off the burst
// (the object's Firework), which returns the shell to its pool.
#include "platform/Component.h"

namespace pf {

class Bullet : public Behaviour<Bullet> {
 public:
  // Flight time in seconds (the name is kept as the scene data spells it).
  float durarion = 0;

  Task<> Act();

 protected:
  void OnEnable() override { StartRoutine(Act()); }
};

}  // namespace pf
