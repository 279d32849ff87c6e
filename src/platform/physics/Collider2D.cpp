/*
 * Places box and circle colliders in the world and answers overlap questions about them.
 * WorldShape measures the current transform on each call and caches nothing, so a moved object is
 * seen at once. Enabling and disabling add the collider to and take it from the engine's
 * Physics2D, which calls WorldShape back when it looks for contacts.
 */
#include "platform/physics/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/physics/Physics2D.h"
#include "platform/Transform.h"

namespace pf {
namespace {
Vec2 WorldPoint(const Transform& t, Vec2 local) { return t.TransformPoint(Vec3(local)).xy(); }
}  // namespace

bool Collider2D::Overlaps(const Collider2D& other) const {
  return Physics2D::Overlap(WorldShape(), other.WorldShape());
}

bool Collider2D::OverlapPoint(Vec2 world) const {
  ColliderShape point;
  point.kind = ColliderShape::Kind::Circle;
  point.center = world;
  point.bounds = {world, world};
  ColliderShape self = WorldShape();
  if (self.empty) return false;
  // A circle of radius 0 is empty for contacts, but as a query point it is fine.
  return Physics2D::Overlap(self, point);
}

void Collider2D::OnEnable() { Engine::Get().System<Physics2D>().Add(*this); }

void Collider2D::OnDisable() {
  if (auto* e = Engine::Current()) e->System<Physics2D>().Remove(*this);
}

ColliderShape BoxCollider2D::WorldShape() const {
  const Transform& t = transform();
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.center = WorldPoint(t, offset);
  // Subtracting the transformed centre cancels the translation and leaves rotation and scale: a
  // size.x of 2 under a scale of 3 gives a vector of length 3.
  s.axisX = WorldPoint(t, offset + Vec2{size.x * 0.5f, 0}) - s.center;
  s.axisY = WorldPoint(t, offset + Vec2{0, size.y * 0.5f}) - s.center;
  float ex = std::fabs(s.axisX.x) + std::fabs(s.axisY.x);
  float ey = std::fabs(s.axisX.y) + std::fabs(s.axisY.y);
  s.bounds = {{s.center.x - ex, s.center.y - ey}, {s.center.x + ex, s.center.y + ey}};
  float area = std::fabs(s.axisX.x * s.axisY.y - s.axisX.y * s.axisY.x);
  // The negated comparison also makes a NaN area count as empty. CircleBox divides by this same
  // cross product, so flat boxes must be flagged.
  s.empty = !(area > 1e-12f);
  return s;
}

ColliderShape CircleCollider2D::WorldShape() const {
  const Transform& t = transform();
  ColliderShape s;
  s.kind = ColliderShape::Kind::Circle;
  s.center = WorldPoint(t, offset);
  float rx = (WorldPoint(t, offset + Vec2{radius, 0}) - s.center).magnitude();
  float ry = (WorldPoint(t, offset + Vec2{0, radius}) - s.center).magnitude();
  s.radius = std::max(rx, ry);
  s.bounds = {{s.center.x - s.radius, s.center.y - s.radius}, {s.center.x + s.radius, s.center.y + s.radius}};
  s.empty = !(s.radius > 0);
  return s;
}

}  // namespace pf
