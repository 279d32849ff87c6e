#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/VerticalLayout.h"

namespace pf {

namespace {
std::vector<Canvas*>& List() {
  static std::vector<Canvas*> list;
  return list;
}
uint64_t g_sequence = 0;

Rect2D BoundsOf(const UiFrame& f) {
  Rect2D r = f.rect();
  Vec2 p[4] = {f.toCanvas.Apply({r.xMin, r.yMin}), f.toCanvas.Apply({r.xMax, r.yMin}),
               f.toCanvas.Apply({r.xMax, r.yMax}), f.toCanvas.Apply({r.xMin, r.yMax})};
  Rect2D b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (auto& q : p) {
    b.xMin = std::min(b.xMin, q.x);
    b.yMin = std::min(b.yMin, q.y);
    b.xMax = std::max(b.xMax, q.x);
    b.yMax = std::max(b.yMax, q.y);
  }
  return b;
}

void Visit(GameObject& o, const UiFrame& f, UiItem inherited, std::vector<UiItem>& out) {
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* g = dynamic_cast<CanvasGroup*>(c.get())) {
      inherited.alpha *= g->alpha;
      inherited.interactable = inherited.interactable && g->interactable;
      inherited.blocksRaycasts = inherited.blocksRaycasts && g->blocksRaycasts;
    }
  }
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* g = dynamic_cast<Graphic*>(c.get())) {
      UiItem item = inherited;
      item.graphic = g;
      item.frame = f;
      out.push_back(item);
    }
  }
  if (auto* sv = o.GetComponent<ScrollView>(); sv && sv->enabled()) {
    Rect2D view = BoundsOf(f);
    inherited.clip = inherited.clipped ? inherited.clip.Intersect(view) : view;
    inherited.clipped = true;
  }
  for (auto& ch : o.children()) {
    if (!ch->activeSelf()) continue;
    if (auto* layout = ch->GetComponent<VerticalLayout>(); layout && layout->enabled()) layout->Apply(f.size);
    Visit(*ch, RectTransform::ChildFrame(f, *ch), inherited, out);
  }
}
}  // namespace

Canvas::~Canvas() {
  if (listed_) std::erase(List(), this);
}

void Canvas::OnEnable() {
  sequence_ = ++g_sequence;
  if (!listed_) List().push_back(this);
  listed_ = true;
  UiEvents::Ensure();
}

void Canvas::OnDisable() {
  if (listed_) std::erase(List(), this);
  listed_ = false;
}

float Canvas::scaleFactor() const {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  if (w <= 0 || h <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  float m = Clamp01(matchWidthOrHeight);
  float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
  return std::exp2(lw + (lh - lw) * m);
}

Vec2 Canvas::size() const {
  float s = scaleFactor();
  return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 px) const {
  float s = scaleFactor();
  return {px.x / s, px.y / s};
}

Vec2 Canvas::CanvasToScreen(Vec2 p) const {
  float s = scaleFactor();
  return {p.x * s, p.y * s};
}

UiFrame Canvas::rootFrame() const {
  UiFrame f;
  f.size = size();
  f.pivot = {0.5f, 0.5f};
  f.toCanvas = Affine2D::Translate(f.size * 0.5f);
  return f;
}

void Canvas::Collect(std::vector<UiItem>& out) {
  out.clear();
  if (auto* layout = GetComponent<VerticalLayout>(); layout && layout->enabled()) layout->Apply(size());
  Visit(gameObject(), rootFrame(), UiItem{}, out);
}

void Canvas::Sorted(std::vector<Canvas*>& out) {
  out.assign(List().begin(), List().end());
  std::sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->sequence_ < b->sequence_;
  });
}

}  // namespace pf
