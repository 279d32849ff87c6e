// A flower that sheds its children as petals, one every `speed.z` seconds, from the last child
// to the first; it returns once every petal has fallen below the screen.
#include <cmath>
#include <vector>

#include "gameplay/ActPattern.h"
#include "platform/Random.h"

namespace pf {
namespace {
// Interpolates between two angles in degrees along the shorter arc.
float LerpAngle(float a, float b, float t) {
  float delta = std::fmod(b - a, 360.0f);
  if (delta < 0) delta += 360.0f;
  if (delta > 180.0f) delta -= 360.0f;
  return a + delta * t;
}
}  // namespace

Task<> ActPattern::FlowerAct() {
  GameObject& self = gameObject();
  const int n = self.childCount();
  std::vector<GameObject*> petals;
  std::vector<Vec3> velocity;
  petals.reserve(static_cast<size_t>(n));
  velocity.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    GameObject* petal = self.GetChild(i);
    petal->SetActive(false);
    petal->transform().SetLocalPosition({});
    float a = LerpAngle(rotation.x, rotation.y, Random::value()) * kDeg2Rad;
    float v = speed.x + (speed.y - speed.x) * Random::value();
    petals.push_back(petal);
    velocity.push_back(Vec3{std::cos(a), std::sin(a), 0} * v);
  }
  float timer = speed.z;
  int unreleased = n;
  for (;;) {
    float dt = Step();
    if (unreleased > 0) {
      timer -= dt;
      if (timer < 0) {
        --unreleased;
        petals[static_cast<size_t>(unreleased)]->SetActive(true);
        timer = speed.z;
      }
    }
    int gone = 0;
    for (int i = unreleased; i < n; ++i) {
      Transform& t = petals[static_cast<size_t>(i)]->transform();
      Vec3 next = t.position() + velocity[static_cast<size_t>(i)] * dt;
      if (next.y < kPetalFloor) ++gone;
      else t.SetPosition(next);
    }
    if (gone == n) {
      Finish();
      co_return;
    }
    co_await NextFrameOnly();
  }
}

}  // namespace pf
