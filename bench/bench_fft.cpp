// The transform of one 1024-sample block beside FFTW's double-precision real-input transform of
// the same size, and beside the textbook form it must match bit for bit (target: at most three
// times FFTW). FFTW is loaded at run time so that the build does not depend on it; without it
// the FFTW rows are skipped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fftw3.h>

#include <random>

#include "../tests/beatmap/ReferenceFFT.h"
#include "beatmap/FFT.h"

namespace {

// Each benchmark times one transform of noise from Block, with the set-up, buffers and input made
// before its loop. The fixed seed gives equal input to rows of equal size, so their times can be
// compared. The project's transforms are called directly, while FFTW is reached through the
// pointers that Fftw resolves.
std::vector<double> Block(size_t n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

void BM_FFT_Execute(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  pf::FFT fft;
  fft.Initialize(n, 0);
  auto block = Block(n);
  for (auto _ : state) {
    auto out = fft.Execute(block);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FFT_Execute)->Arg(1024)->Arg(2048)->Arg(4096);

void BM_FFT_MagnitudeSpectrum(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  pf::FFT fft;
  fft.Initialize(n, 0);
  auto block = Block(n);
  std::vector<float> frame(block.begin(), block.end());
  auto window = pf::FFT::HannWindow(n);
  // Real input of n samples has n / 2 + 1 distinct bins: 513 for n = 1024.
  std::vector<float> out(n / 2 + 1);
  for (auto _ : state) {
    fft.MagnitudeSpectrum(frame.data(), window.data(), 2.0, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FFT_MagnitudeSpectrum)->Arg(1024);

void BM_FFT_Textbook(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  pf::reference::ChainFFT fft;
  fft.Initialize(n, 0);
  auto block = Block(n);
  for (auto _ : state) {
    auto out = fft.Execute(block);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FFT_Textbook)->Arg(1024);

// The header is used only for types: decltype does not evaluate its operand, so no FFTW symbol has
// to be linked. Pointers stay null when the library or a symbol is missing, so ok() must hold
// before one is called.
struct Fftw {
  decltype(&fftw_plan_dft_r2c_1d) plan = nullptr;
  decltype(&fftw_execute) execute = nullptr;
  decltype(&fftw_destroy_plan) destroy = nullptr;
  decltype(&fftw_malloc) alloc = nullptr;
  decltype(&fftw_free) release = nullptr;
  Fftw() {
    void* lib = dlopen("libfftw3.so.3", RTLD_NOW);
    if (!lib) return;
    plan = reinterpret_cast<decltype(plan)>(dlsym(lib, "fftw_plan_dft_r2c_1d"));
    execute = reinterpret_cast<decltype(execute)>(dlsym(lib, "fftw_execute"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(lib, "fftw_destroy_plan"));
    alloc = reinterpret_cast<decltype(alloc)>(dlsym(lib, "fftw_malloc"));
    release = reinterpret_cast<decltype(release)>(dlsym(lib, "fftw_free"));
  }
  bool ok() const { return plan && execute && destroy && alloc && release; }
};

void BM_FFTW_r2c(benchmark::State& state) {
  // Static because the function is entered again for each size and trial run, while the library
  // needs loading only once.
  static Fftw fftw;
  if (!fftw.ok()) {
    state.SkipWithError("libfftw3.so.3 not found (apt-get install libfftw3-double3)");
    return;
  }
  const auto n = static_cast<int>(state.range(0));
  auto* in = static_cast<double*>(fftw.alloc(sizeof(double) * static_cast<size_t>(n)));
  auto* out = static_cast<fftw_complex*>(fftw.alloc(sizeof(fftw_complex) * static_cast<size_t>(n / 2 + 1)));
  // FFTW_MEASURE times trial transforms in these arrays and overwrites them, so the input is
  // copied in only after planning. The plan is tied to both arrays, which must outlive its last
  // execution.
  fftw_plan p = fftw.plan(n, in, out, FFTW_MEASURE);
  auto block = Block(static_cast<size_t>(n));
  std::copy(block.begin(), block.end(), in);
  for (auto _ : state) {
    // An out-of-place real-to-complex plan leaves its input intact by default, so every iteration
    // transforms the same block.
    fftw.execute(p);
    benchmark::DoNotOptimize(out);
    // DoNotOptimize above covers only the pointer; this makes the compiler treat the array's
    // contents as used too.
    benchmark::ClobberMemory();
  }
  fftw.destroy(p);
  fftw.release(in);
  fftw.release(out);
}
BENCHMARK(BM_FFTW_r2c)->Arg(1024)->Arg(2048)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
