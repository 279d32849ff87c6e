#pragma once
// A picture in the world: a coloured vector shape, optionally filled with an image file, centred
// on its object and following the object's world placement (position, rotation, scale).
#include <string>

#include "platform/Component.h"
#include "platform/anim/Tintable.h"
#include "platform/draw/Shape.h"
#include "platform/draw/WorldRenderer.h"

namespace pf {

class Sprite : public Behaviour<Sprite>, public WorldRenderer, public Tintable {
 public:
  Sprite() = default;
  Sprite(ShapeKind kind, Vec2 size, Color color) : color(color), size(size) { shape.kind = kind; }

  Shape shape;
  Color color = Color::White();
  Vec2 size{1, 1};     // world units before the object's scale
  Vec2 offset{0, 0};   // centre of the shape in the object's local units
  bool flipX = false;  // mirrors about the object's local y axis
  bool flipY = false;
  // An image drawn inside the shape (PNG, JPEG...); empty for a plain colour. The colour tints it.
  std::string image;

  Kind kind() const override { return Kind::Sprite; }
  Component& component() override { return *this; }
  Color tint() const override { return color; }
  void SetTint(Color c) override { color = c; }

  // Builds the sprite in its object's local units (flip and offset applied), appending to out.
  void BuildLocalMesh(Mesh2D& out, const TessellateOptions& options = {}) const;
  // The box the shape fills, in local units.
  Rect2D localBox() const;
  // The object's placement on the world plane.
  Affine2D worldPlacement() const { return WorldPlacement(*this); }

 protected:
  void OnEnable() override { Register(); }
  void OnDisable() override { Unregister(); }
};

}  // namespace pf
