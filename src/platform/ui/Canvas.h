#pragma once
// The root of a screen-space UI. Elements below it are laid out in canvas units, scaled to the
// screen from a reference resolution: with matchWidthOrHeight 1 the canvas is always
// referenceResolution.y units high (1080 by default) and as wide as the screen's aspect gives.
// Canvases are drawn over the world, in sortingOrder.
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/ui/RectTransform.h"

namespace pf {

class Graphic;

// One element to draw or hit, with everything inherited from above it.
struct UiItem {
  Graphic* graphic = nullptr;
  UiFrame frame;
  float alpha = 1;          // product of the canvas groups above
  Rect2D clip;              // canvas units, valid when clipped
  bool clipped = false;     // inside a scroll view's viewport
  bool interactable = true;
  bool blocksRaycasts = true;
};

class Canvas : public Behaviour<Canvas> {
 public:
  Canvas() = default;
  Canvas(const Canvas& o)
      : Behaviour(o), referenceResolution(o.referenceResolution), matchWidthOrHeight(o.matchWidthOrHeight), sortingOrder(o.sortingOrder) {}
  ~Canvas() override;

  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 1;  // 0: match the width, 1: the height, between: a blend
  int sortingOrder = 0;

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // Canvas size in canvas units.
  Vec2 size() const;
  Vec2 ScreenToCanvas(Vec2 pixels) const;
  Vec2 CanvasToScreen(Vec2 canvasPoint) const;
  UiFrame rootFrame() const;

  // Applies the layouts and lists the shown elements in drawing order into `out` (cleared).
  void Collect(std::vector<UiItem>& out);
  uint64_t enableSequence() const { return sequence_; }

  // Enabled canvases of active objects, in drawing order (sortingOrder, then order of enabling).
  static void Sorted(std::vector<Canvas*>& out);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  uint64_t sequence_ = 0;
  bool listed_ = false;
};

}  // namespace pf
