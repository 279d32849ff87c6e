#pragma once
// Drives a sprite's run animation from the pointer motion accumulated during a press: "Run" says
// whether it moves, "Blend" which way (0 up, 1/3 down, 2/3 right, 1 left), and the sprite is
// mirrored when the motion goes left. Independent of the Character.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace pf {

class Animator;
class Sprite;

class Movement : public Behaviour<Movement> {
 public:
  Ref<Animator> animator;
  Ref<Sprite> sprite;
  Vec2 cache;  // pointer motion accumulated during the current press

 protected:
  Task<> OnFirstRun() override;
  void OnFrame() override;
};

}  // namespace pf
