#include "gameplay/Bullet.h"

#include "gameplay/ActPattern.h"
#include "gameplay/Firework.h"
#include "gameplay/PoolObject.h"
#include "platform/Engine.h"
#include "platform/Random.h"

namespace pf {

Task<> Bullet::Act() {
  transform().SetLocalScale({0, 0, 0});
  co_await ActPattern::NextFrameOnly();
  const Vec3 end = transform().position();
  Vec3 up{0, 1, 0};
  if (auto* pool = GetComponent<PoolObject>(); pool && pool->holder) up = pool->holder->transform().up();
  const Vec3 start = end + up;
  // A spread of 200 degrees, not a full turn.
  transform().SetRotation(Quat::Euler(0, 0, 200.0f * Random::value()));
  float timer = 0;
  while (timer < durarion) {
    timer += Engine::Get().deltaTime();
    float t = timer / durarion;
    float k = Clamp01((1 - t) * (1 - t));
    transform().SetPosition(end + (start - end) * k);
    float s = 1.3f + t * t;
    transform().SetLocalScale({s, s, s});
    co_await ActPattern::NextFrameOnly();
  }
  transform().SetLocalScale({1, 1, 1});
  if (auto* burst = GetComponent<Firework>()) burst->SetEnabled(true);
}

}  // namespace pf
