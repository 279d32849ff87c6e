#pragma once
// A vertical list that scrolls: its own rectangle is the viewport (what lies outside is clipped
// and cannot be tapped), its content is a child (the first child, or the one at contentPath)
// that is usually laid out by a VerticalLayout. The content is dragged by the pointer (mouse or
// finger) with inertia and an elastic edge, and scrolled by the mouse wheel over it.
//
// The normalised position is 1 at the top of the content and 0 at the bottom.
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class RectTransform;

class ScrollView : public Behaviour<ScrollView> {
 public:
  std::string contentPath;          // relative path of the content; empty: the first child
  float scrollSensitivity = 60;     // canvas units per wheel step
  bool inertia = true;
  float decelerationRate = 0.135f;  // fraction of the speed left after one second
  float elasticity = 0.1f;          // seconds to spring back from past an edge

  RectTransform* content() const;
  // Scrolled distance in canvas units: 0 with the content's top at the viewport's top.
  float offset() const;
  float maxOffset() const;
  float velocity() const { return velocity_; }
  bool dragging() const { return dragging_; }

  // (x, y), x always 0: this list scrolls vertically only.
  Vec2 normalizedPosition() const { return {0, verticalNormalizedPosition()}; }
  void SetNormalizedPosition(Vec2 p) { SetVerticalNormalizedPosition(p.y); }
  float verticalNormalizedPosition() const;
  // Lays the content out first, so it works right after rows were added. Stops any motion.
  void SetVerticalNormalizedPosition(float y);
  void StopMovement() { velocity_ = 0; }

 protected:
  void OnFrame() override;
  void OnDisable() override;

 private:
  void LayoutContent() const;
  float Viewport() const;
  void SetOffset(float s);
  bool dragging_ = false;
  float dragStartOffset_ = 0;
  float dragStartPointer_ = 0;
  float prevOffset_ = 0;
  float velocity_ = 0;
  float springVelocity_ = 0;
};

}  // namespace pf
