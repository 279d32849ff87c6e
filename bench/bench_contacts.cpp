// One contact phase over 250 moving trigger colliders (boxes turned at random, and circles) in a
// playfield-sized area, the load of a dense level.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/physics/Collider2D.h"
#include "platform/Engine.h"
#include "platform/physics/Physics2D.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

class Listener : public pf::Behaviour<Listener> {
 public:
  int hits = 0;

 protected:
  void OnTriggerEnter(pf::Collider2D&) override { ++hits; }
};

void BM_ContactPhase(benchmark::State& state) {
  pf::Engine engine(std::make_unique<pf::HeadlessBackend>());
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> x(-1.8f, 1.8f), y(-1.0f, 1.0f), size(0.05f, 0.3f), turn(0, 360);
  std::vector<pf::GameObject*> objects;
  for (int i = 0; i < n; ++i) {
    auto& o = engine.CreateObject("o");
    o.transform().SetLocalPosition({x(rng), y(rng), 0});
    o.transform().SetLocalEulerAngles({0, 0, turn(rng)});
    if (i % 4 == 0) o.AddComponent<pf::CircleCollider2D>(size(rng) * 0.5f);
    else o.AddComponent<pf::BoxCollider2D>(pf::Vec2{size(rng), size(rng)});
    o.AddComponent<Listener>();
    objects.push_back(&o);
  }
  auto& physics = pf::Physics2D::Get();
  for (auto _ : state) {
    // Everything moves a little, so contacts begin and end all the time.
    for (size_t i = 0; i < objects.size(); ++i) {
      auto p = objects[i]->transform().localPosition();
      p.y += (i % 2 ? 0.01f : -0.01f);
      if (p.y > 1.0f) p.y = -1.0f;
      if (p.y < -1.0f) p.y = 1.0f;
      objects[i]->transform().SetLocalPosition(p);
    }
    physics.Step();
  }
  state.counters["touching"] = physics.contactCount();
}
BENCHMARK(BM_ContactPhase)->Arg(50)->Arg(250)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
