#pragma once
// 2D trigger shapes. They follow their object's world placement (position, rotation, lossy
// scale) and take part in contacts while the component is enabled on an active object; the
// contacts themselves are found by Physics2D each frame.
#include <cstdint>
#include <memory>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

struct Bounds2D {
  Vec2 min, max;
  bool Overlaps(const Bounds2D& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
};

// A collider as placed in the world this frame. A box is a parallelogram centre ± axisX ± axisY
// (a rectangle unless a parent with non-uniform scale is rotated).
struct ColliderShape {
  enum class Kind { Box, Circle };
  Kind kind = Kind::Box;
  Vec2 center;
  Vec2 axisX, axisY;  // box: half extents as world vectors
  float radius = 0;   // circle
  Bounds2D bounds;
  // Scaled down to nothing (zero area or radius): touches nothing.
  bool empty = false;
};

class Collider2D : public Component {
 public:
  // A contact needs at least one trigger of the two; two solid colliders never report one.
  bool isTrigger = true;
  // Centre of the shape in the object's local space.
  Vec2 offset;

  virtual ColliderShape WorldShape() const = 0;
  Bounds2D bounds() const { return WorldShape().bounds; }
  // Geometry only: enabled and trigger flags are not looked at.
  bool Overlaps(const Collider2D& other) const;
  bool OverlapPoint(Vec2 world) const;

 protected:
  Collider2D() = default;
  Collider2D(const Collider2D& o) : Component(o), isTrigger(o.isTrigger), offset(o.offset) {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics2D;
  // Fresh on every enabling (0 while not taking part), so a collider that is switched off and on
  // again while touching starts a new contact.
  uint32_t contactId_ = 0;
};

class BoxCollider2D : public Collider2D {
 public:
  BoxCollider2D() = default;
  explicit BoxCollider2D(Vec2 size_, Vec2 offset_ = {}) : size(size_) { offset = offset_; }
  Vec2 size{1, 1};
  ColliderShape WorldShape() const override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<BoxCollider2D>(*this); }
};

class CircleCollider2D : public Collider2D {
 public:
  CircleCollider2D() = default;
  explicit CircleCollider2D(float radius_, Vec2 offset_ = {}) : radius(radius_) { offset = offset_; }
  float radius = 0.5f;
  // The radius scales with the larger of the object's two world scale factors.
  ColliderShape WorldShape() const override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<CircleCollider2D>(*this); }
};

}  // namespace pf
