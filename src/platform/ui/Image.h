#pragma once
// A UI picture filling its rectangle: a coloured shape (a plain rectangle by default),
// optionally filled with an image file, and with type Filled only the part given by fillAmount
// is shown: a bar growing from one side (Horizontal, Vertical) or a clock hand sweeping from
// fillOrigin (Radial360).
#include <string>

#include "platform/Component.h"
#include "platform/draw/Shape.h"
#include "platform/ui/Graphic.h"

namespace pf {

class Image : public Behaviour<Image>, public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  // fillOrigin: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
  // Radial360 0 bottom, 1 right, 2 top, 3 left.

  Image() = default;
  explicit Image(Color c) { color = c; }

  Shape shape;
  std::string image;  // image file drawn inside the shape; empty for a plain colour
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillClockwise = true;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1 (not-a-number counts as 0).
  void SetFillAmount(float f);
  // Shorthand: type Filled with the given method and origin.
  Image& Filled(FillMethod method, int origin = 0, float amount = 1);

  // The picture in the element's local units for `rect`, fill applied, appended to `out`.
  void BuildMesh(const Rect2D& rect, Rgba8 color, Mesh2D& out, const TessellateOptions& options = {}) const;

  Kind graphicKind() const override { return Kind::Image; }
  Component& component() override { return *this; }

 private:
  float fillAmount_ = 1;
};

}  // namespace pf
