// Reading and writing a level file of 10,000 commands (target: reading under 5 ms).
#include <benchmark/benchmark.h>

#include <random>

#include "levels/LevelFile.h"

namespace {

std::string MakeLevel(int n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> gap(0.02f, 0.5f), rate(0, 0.999f);
  std::vector<pf::Command> cmds;
  float t = 0;
  for (int i = 0; i < n; ++i) {
    t += gap(rng);
    cmds.push_back({t, rate(rng), std::nullopt});
  }
  return pf::LevelFile::Write(pf::Mission({n / 3, 2 * n / 3}, cmds));
}

void BM_ReadLevel(benchmark::State& state) {
  std::string text = MakeLevel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pf::Mission m = pf::LevelFile::Read(text);
    benchmark::DoNotOptimize(m.commands->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLevel)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteLevel(benchmark::State& state) {
  pf::Mission m = pf::LevelFile::Read(MakeLevel(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::string text = pf::LevelFile::Write(m);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_WriteLevel)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
