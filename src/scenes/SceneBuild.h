#pragma once
// Small helpers the scene builders share for objects in the world.
#include <string>

#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Scene.h"
#include "platform/draw/Sprite.h"

namespace pf::build {

// A sprite on `o`, drawn at sorting order `order`.
inline Sprite& Draw(GameObject& o, ShapeKind kind, Vec2 size, Color color, int order) {
  auto& s = o.AddComponent<Sprite>(kind, size, color);
  s.sortingOrder = order;
  return s;
}

// An empty child of `parent` at local position `at`.
inline GameObject& Child(Scene& scene, GameObject& parent, const std::string& name, Vec3 at = {}) {
  GameObject& o = scene.CreateObject(name, &parent);
  o.transform().SetLocalPosition(at);
  return o;
}

}  // namespace pf::build
