// One headless frame of a scene of 1,000 objects, each with a component stepping every frame and
// a running routine.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

// Each Drifter gives its object two kinds of per-frame work: OnFrame moves it, and the Pulse
// routine, started once from OnFirstRun, rescales it and suspends until the next frame. The
// benchmark builds the scene and times Step alone.
class Drifter : public pf::Behaviour<Drifter> {
 public:
  void OnFrame() override {
    auto p = transform().localPosition();
    p.x += 0.001f * pf::Engine::Get().deltaTime();
    transform().SetLocalPosition(p);
  }
  pf::Task<> Pulse() {
    for (;;) {
      transform().SetLocalScale(transform().localScale() * 1.0001f);
      co_await pf::NextFrame{};
    }
  }
  pf::Task<> OnFirstRun() override {
    StartRoutine(Pulse());
    co_return;
  }
};

void BM_FrameOf1000Objects(benchmark::State& state) {
  pf::Engine engine(std::make_unique<pf::HeadlessBackend>());
  engine.RegisterScene("Bench", [](pf::Scene& s) {
    // Each group is a parent with nine children, so 100 * (1 + 9) gives the 1000 that the counter
    // reports as a constant.
    for (int g = 0; g < 100; ++g) {
      auto& group = s.CreateObject("group");
      for (int i = 0; i < 9; ++i) s.CreateObject("item", &group).AddComponent<Drifter>();
      group.AddComponent<Drifter>();
    }
  });
  engine.LoadSceneNow("Bench");
  // Keeps work done only in the first frame out of the timed loop.
  engine.Step();
  for (auto _ : state) engine.Step();
  state.counters["objects"] = 1000;
}
BENCHMARK(BM_FrameOf1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
