#include "gameplay/Firework.h"

#include <cmath>
#include <string>

#include "gameplay/PoolObject.h"
#include "platform/Engine.h"

namespace pf {

void Firework::OnCreate() {
  GameObject& self = gameObject();
  GameObject* spark = self.GetChild(0);
  // A copy of a burst that was already created brings its sparks along.
  for (int32_t i = self.childCount(); i <= count; ++i) {
    GameObject& copy = Engine::Get().Instantiate(*spark, &self);
    copy.transform().SetPosition({0, 0, 0});
    copy.transform().SetRotation(Quat{});
    copy.SetName(std::to_string(i));
    copy.SetActive(false);
  }
}

void Firework::ShowSparks(bool on) {
  GameObject& self = gameObject();
  for (int32_t i = 1; i <= count && i < self.childCount(); ++i) self.GetChild(i)->SetActive(on);
}

void Firework::OnEnable() {
  ShowSparks(true);
  // On the ring at once: until the next frame step they would stand where the last burst, or
  // their creation, left them, and could touch the player there.
  Spread(radius);
}
void Firework::OnDisable() { ShowSparks(false); }

void Firework::OnFrame() {
  radius += Engine::Get().deltaTime();
  if (radius > max) {
    radius = 0;
    if (auto* pool = GetComponent<PoolObject>()) pool->Return();
    SetEnabled(false);
  }
  Spread(radius);
}

void Firework::Spread(float r) {
  GameObject& self = gameObject();
  constexpr float kTwoPi = 6.2831853f;
  for (int32_t i = 0; i <= count && i < self.childCount(); ++i) {
    float theta = count > 0 ? kTwoPi * static_cast<float>(i) / static_cast<float>(count) : 0.0f;
    self.GetChild(i)->transform().SetLocalPosition(Vec3{std::sin(theta), std::cos(theta), 0} * r);
  }
}

}  // namespace pf
