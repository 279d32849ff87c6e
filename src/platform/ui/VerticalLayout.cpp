#include "platform/ui/VerticalLayout.h"

#include "platform/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace pf {

void VerticalLayout::Apply() {
  UiFrame parent;
  Vec2 parentSize{};
  if (GameObject* p = gameObject().parent(); p && RectTransform::FrameOf(*p, parent)) parentSize = parent.size;
  Apply(parentSize);
}

void VerticalLayout::Apply(Vec2 parentSize) {
  float cursor = paddingTop;
  int placed = 0;
  for (auto& ch : gameObject().children()) {
    if (!ch->activeSelf()) continue;
    auto* rt = ch->GetComponent<RectTransform>();
    if (!rt) continue;
    if (placed++ > 0) cursor += spacing;
    float h = rt->sizeDelta.y;
    if (rt->anchorMin.y != rt->anchorMax.y) {
      // A child stretched vertically has no height of its own: keep what it had.
      h = rt->size().y;
      rt->sizeDelta.y = h;
    }
    rt->anchorMin.y = rt->anchorMax.y = 1;
    float x = rt->anchoredPosition().x;
    if (controlChildWidth) {
      rt->anchorMin.x = 0;
      rt->anchorMax.x = 1;
      rt->sizeDelta.x = -(paddingLeft + paddingRight);
      x = paddingLeft - rt->pivot.x * (paddingLeft + paddingRight);
    }
    rt->SetAnchoredPosition({x, -cursor - (1 - rt->pivot.y) * h});
    cursor += h;
  }
  height_ = cursor + paddingBottom;
  if (!fitHeight) return;
  if (auto* own = GetComponent<RectTransform>()) own->sizeDelta.y = height_ - parentSize.y * (own->anchorMax.y - own->anchorMin.y);
}

}  // namespace pf
