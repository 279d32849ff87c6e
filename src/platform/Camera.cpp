#include "platform/Camera.h"

#include <algorithm>
#include <vector>

#include "platform/Transform.h"

namespace pf {

namespace {
// Enabled cameras, the latest last.
std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> list;
  return list;
}
void Drop(Camera* c) {
  auto& l = Enabled();
  l.erase(std::remove(l.begin(), l.end(), c), l.end());
}
}  // namespace

Camera::~Camera() { Drop(this); }

Camera* Camera::main() { return Enabled().empty() ? nullptr : Enabled().back(); }

Vec2 Camera::viewCenter() const { return transform().position().xy(); }

Vec2 Camera::MainViewCenter() {
  const Camera* c = main();
  return c ? c->viewCenter() : Vec2{};
}

void Camera::OnEnable() {
  Drop(this);
  Enabled().push_back(this);
}

void Camera::OnDisable() { Drop(this); }

}  // namespace pf
