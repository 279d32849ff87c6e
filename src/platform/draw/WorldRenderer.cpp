/*
 * Keeps a list of registered renderers, stamps registrations with a rising number, and reduces a
 * component's transform to a plane map.
 */
#include "platform/draw/WorldRenderer.h"

#include <algorithm>

#include "platform/Component.h"
#include "platform/Transform.h"

namespace pf {

namespace {
std::vector<WorldRenderer*>& List() {
  static std::vector<WorldRenderer*> list;
  return list;
}
uint64_t g_sequence = 0;
}  // namespace

WorldRenderer::~WorldRenderer() { Unregister(); }

const std::vector<WorldRenderer*>& WorldRenderer::Active() { return List(); }

void WorldRenderer::Register() {
  // A repeated call still takes a new number but adds no second entry.
  sequence_ = ++g_sequence;
  if (listed_) return;
  listed_ = true;
  List().push_back(this);
}

void WorldRenderer::Unregister() {
  if (!listed_) return;
  listed_ = false;
  auto& l = List();
  auto it = std::find(l.begin(), l.end(), this);
  // Moving the last entry into the gap avoids shifting but changes the list's order.
  if (it != l.end()) {
    *it = l.back();
    l.pop_back();
  }
}

Affine2D WorldRenderer::WorldPlacement(const Component& c) {
  const Transform& t = c.transform();
  Vec3 o = t.TransformPoint({0, 0, 0});
  // Subtracting the origin's image removes the translation.
  Vec3 x = t.TransformPoint({1, 0, 0}) - o;
  Vec3 y = t.TransformPoint({0, 1, 0}) - o;
  return Affine2D::FromAxes(x.xy(), y.xy(), o.xy());
}

}  // namespace pf
