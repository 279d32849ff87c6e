#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/VerticalLayout.h"

namespace pf {

namespace {
// How far past an edge the content follows a drag: less and less, never more than the viewport.
float RubberBand(float overStretch, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1 - 1 / (std::fabs(overStretch) * 0.55f / viewSize + 1)) * viewSize * (overStretch < 0 ? -1.0f : 1.0f);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = 0;
  }
  return out;
}
}  // namespace

RectTransform* ScrollView::content() const {
  GameObject* c = nullptr;
  if (!contentPath.empty()) {
    c = gameObject().Find(contentPath);
  } else if (gameObject().childCount() > 0) {
    c = gameObject().GetChild(0);
  }
  return c ? c->GetComponent<RectTransform>() : nullptr;
}

void ScrollView::LayoutContent() const {
  if (auto* c = content())
    if (auto* l = c->GetComponent<VerticalLayout>(); l && l->enabled()) l->Apply();
}

float ScrollView::Viewport() const {
  UiFrame f;
  RectTransform::FrameOf(gameObject(), f);
  return f.size.y;
}

// The content's top edge sits `offset` above the viewport's top edge (both in the view's units).
float ScrollView::offset() const {
  RectTransform* c = content();
  if (!c) return 0;
  UiFrame view, cf;
  RectTransform::FrameOf(gameObject(), view);
  cf = RectTransform::ChildFrame(view, c->gameObject());
  float contentTop = cf.toCanvas.Apply({0, cf.rect().yMax}).y;
  float viewTop = view.toCanvas.Apply({0, view.rect().yMax}).y;
  float scale = view.toCanvas.d != 0 ? view.toCanvas.d : 1.0f;
  return (contentTop - viewTop) / scale;
}

float ScrollView::maxOffset() const {
  RectTransform* c = content();
  if (!c) return 0;
  return std::max(0.0f, c->size().y - Viewport());
}

void ScrollView::SetOffset(float s) {
  if (RectTransform* c = content()) {
    Vec2 p = c->anchoredPosition();
    c->SetAnchoredPosition({p.x, p.y + (s - offset())});
  }
}

float ScrollView::verticalNormalizedPosition() const {
  float range = maxOffset();
  if (range <= 0) return 1;
  return 1 - offset() / range;
}

void ScrollView::SetVerticalNormalizedPosition(float y) {
  LayoutContent();
  if (std::isnan(y)) y = 1;
  SetOffset((1 - Clamp01(y)) * maxOffset());
  velocity_ = springVelocity_ = 0;
}

void ScrollView::OnDisable() {
  dragging_ = false;
  velocity_ = springVelocity_ = 0;
}

void ScrollView::OnFrame() {
  RectTransform* c = content();
  if (!c) return;
  float dt = Engine::Get().deltaTime();
  float range = maxOffset(), view = Viewport();
  float s = offset();

  if (UiEvents::draggedScrollView() == this) {
    Canvas* canvas = c->canvas();
    float unit = canvas ? canvas->scaleFactor() : 1.0f;
    if (!dragging_) {
      // The drag starts where the pointer is now, so the content does not jump by the
      // distance it took to tell a drag from a tap.
      dragging_ = true;
      dragStartOffset_ = s;
      dragStartPointer_ = Input::pointerPosition().y;
      prevOffset_ = s;
      springVelocity_ = 0;
    }
    float moved = (Input::pointerPosition().y - dragStartPointer_) / unit;
    float target = dragStartOffset_ + moved;
    if (target < 0) target = RubberBand(target, view);
    if (target > range) target = range + RubberBand(target - range, view);
    SetOffset(target);
    if (dt > 0) velocity_ = Lerp(velocity_, (target - prevOffset_) / dt, dt * 10);
    prevOffset_ = target;
    return;
  }
  dragging_ = false;

  if (float w = UiEvents::WheelFor(*this); w != 0) {
    velocity_ = springVelocity_ = 0;
    SetOffset(std::clamp(s - w * scrollSensitivity, 0.0f, range));
    return;
  }
  if (dt <= 0) return;
  if (s < 0 || s > range) {
    float edge = s < 0 ? 0 : range;
    // Momentum that carries past the edge is handed to the spring, which turns it back.
    if (inertia && velocity_ != 0 && (s < 0) == (velocity_ < 0)) springVelocity_ = velocity_;
    velocity_ = 0;
    SetOffset(SmoothDamp(s, edge, springVelocity_, elasticity, dt));
    return;
  }
  if (inertia && velocity_ != 0) {
    velocity_ *= std::pow(decelerationRate, dt);
    if (std::fabs(velocity_) < 1) velocity_ = 0;
    float next = s + velocity_ * dt;
    SetOffset(next);
  }
}

}  // namespace pf
