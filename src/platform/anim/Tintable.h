#pragma once
// Something drawn with a colour that clips can animate (sprites, images, labels, 3D text).
// Drawable components implement it alongside Component.
#include "platform/Math.h"

namespace pf {

class Tintable {
 public:
  virtual ~Tintable() = default;
  virtual Color tint() const = 0;
  virtual void SetTint(Color color) = 0;
};

}  // namespace pf
