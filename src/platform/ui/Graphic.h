#pragma once
// Common part of what a canvas draws (images, labels): a colour that clips can animate, and
// whether the element catches the pointer (a tap on it goes to the nearest button or scroll view
// at or above it, and nothing below it receives the tap).
#include "platform/Math.h"
#include "platform/anim/Tintable.h"

namespace pf {

class Component;

class Graphic : public Tintable {
 public:
  enum class Kind { Image, Text };

  Color color = Color::White();
  bool raycastTarget = true;

  Color tint() const override { return color; }
  void SetTint(Color c) override { color = c; }

  virtual Kind graphicKind() const = 0;
  virtual Component& component() = 0;

  // Multiplied into the colour when drawn; the button on the same object sets it (pressed,
  // not interactable).
  Color stateTint = Color::White();
};

}  // namespace pf
