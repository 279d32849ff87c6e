#pragma once
// Fades and switches a whole subtree of a canvas: its alpha multiplies every element below it;
// with interactable false no button below it can be pressed; with blocksRaycasts false taps pass
// through it to what lies beneath.
#include "platform/Component.h"
#include "platform/anim/Tintable.h"

namespace pf {

class CanvasGroup : public Behaviour<CanvasGroup>, public Tintable {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;

  // Clips animate the group's alpha through the colour's alpha.
  Color tint() const override { return {1, 1, 1, alpha}; }
  void SetTint(Color c) override { alpha = c.a; }
};

}  // namespace pf
