#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "ReferenceFFT.h"
#include "beatmap/FFT.h"

namespace pf {
namespace {

std::vector<double> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FFT, InitializeSetsTheSizes) {
  FFT fft;
  EXPECT_EQ(fft.mFFTScale, 1.0);
  fft.Initialize(1024, 0);
  EXPECT_EQ(fft.mLogN, 10u);
  EXPECT_EQ(fft.mN, 1024u);
  EXPECT_EQ(fft.mLengthTotal, 1024u);
  EXPECT_EQ(fft.mLengthHalf, 513u);
  EXPECT_EQ(fft.mFFTScale, std::sqrt(2.0) / 1024);

  fft.Initialize(1000, 24);
  EXPECT_EQ(fft.mLengthTotal, 1024u);
  EXPECT_EQ(fft.mN, 1000u);
  EXPECT_DOUBLE_EQ(fft.mFFTScale, std::sqrt(2.0) / 1000);
}

TEST(FFT, RefusesLengthsThatAreNotPowersOfTwo) {
  for (uint32_t n : {0u, 1u, 3u, 1000u, 1023u, 3u << 20}) {
    FFT fft;
    try {
      fft.Initialize(n, 0);
      ADD_FAILURE() << n;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "inputDataLength + zeroPaddingLength was not an even power of 2! FFT cannot continue.");
    }
    EXPECT_EQ(fft.mLogN, 33u);
    EXPECT_EQ(fft.mN, n);
    // No storage: a transform fails.
    EXPECT_THROW(fft.Execute(std::vector<double>(2048)), std::logic_error);
  }
  FFT fresh;
  EXPECT_THROW(fresh.Execute(std::vector<double>(8)), std::logic_error);
  fresh.Initialize(8, 0);
  EXPECT_THROW(fresh.Execute(std::vector<double>(7)), std::out_of_range);
  EXPECT_EQ(fresh.Execute(std::vector<double>(9)).size(), 5u);  // extra values are ignored
}

TEST(FFT, BitReverse) {
  EXPECT_EQ(FFT::BitReverse(1, 10), 512u);
  EXPECT_EQ(FFT::BitReverse(3, 2), 3u);
  EXPECT_EQ(FFT::BitReverse(5, 0), 0u);
  EXPECT_EQ(FFT::BitReverse(0b0011, 4), 0b1100u);
  EXPECT_EQ(FFT::BitReverse(0xFFu, 4), 0xFu);  // only the lowest bits count
}

TEST(FFT, ZeroBlockGivesZeros) {
  FFT fft;
  fft.Initialize(1024, 0);
  auto out = fft.Execute(std::vector<double>(1024, 0.0));
  ASSERT_EQ(out.size(), 513u);
  for (const auto& c : out) {
    EXPECT_EQ(c.real(), 0.0);
    EXPECT_EQ(c.imag(), 0.0);
  }
}

TEST(FFT, ImpulseGivesAFlatSpectrum) {
  FFT fft;
  fft.Initialize(1024, 0);
  std::vector<double> x(1024, 0.0);
  x[0] = 1;
  auto out = fft.Execute(x);
  EXPECT_DOUBLE_EQ(out[0].real(), 1.0 / 1024);
  EXPECT_DOUBLE_EQ(out[512].real(), 1.0 / 1024);
  for (size_t k = 1; k < 512; ++k) EXPECT_DOUBLE_EQ(out[k].real(), std::sqrt(2.0) / 1024) << k;
  for (const auto& c : out) EXPECT_EQ(c.imag(), 0.0);
}

TEST(FFT, EndsOfARealSpectrumHaveNoImaginaryPart) {
  for (uint32_t n : {2u, 4u, 16u, 1024u}) {
    FFT fft;
    fft.Initialize(n, 0);
    auto out = fft.Execute(Random(n, n));
    EXPECT_EQ(out.front().imag(), 0.0);
    EXPECT_EQ(out.back().imag(), 0.0);
  }
}

TEST(FFT, MatchesTheDiscreteFourierTransform) {
  const uint32_t n = 64;
  auto x = Random(n, 11);
  FFT fft;
  fft.Initialize(n, 0);
  auto out = fft.Execute(x);
  for (uint32_t k = 0; k <= n / 2; ++k) {
    std::complex<double> sum = 0;
    for (uint32_t j = 0; j < n; ++j) sum += x[j] * std::polar(1.0, -2 * std::numbers::pi * j * k / n);
    double f = (k == 0 || k == n / 2) ? 1.0 / n : std::sqrt(2.0) / n;
    EXPECT_NEAR(out[k].real(), f * sum.real(), 1e-12) << k;
    EXPECT_NEAR(out[k].imag(), (k == 0 || k == n / 2) ? 0.0 : f * sum.imag(), 1e-12) << k;
  }
}

// The fast transform performs the same operations as the textbook chain, so every bit agrees.
TEST(FFT, BitIdenticalToTheTextbookTransform) {
  struct Size {
    uint32_t input, padding;
  };
  for (Size s : {Size{2, 0}, Size{4, 0}, Size{8, 0}, Size{16, 0}, Size{32, 0}, Size{64, 0}, Size{512, 0},
                 Size{1024, 0}, Size{2048, 0}, Size{4096, 0}, Size{1000, 24}, Size{3, 13}}) {
    FFT fast;
    fast.Initialize(s.input, s.padding);
    reference::ChainFFT ref;
    ref.Initialize(s.input, s.padding);
    for (uint32_t trial = 0; trial < 3; ++trial) {
      auto x = Random(s.input, 100 * s.input + trial);
      if (trial == 2) x[0] = -0.0;  // signed zeros take the same path too
      auto a = fast.Execute(x);
      auto b = ref.Execute(x);
      ASSERT_EQ(a.size(), b.size());
      for (size_t k = 0; k < a.size(); ++k) {
        ASSERT_TRUE(SameBits(a[k].real(), b[k].real()) && SameBits(a[k].imag(), b[k].imag()))
            << "N=" << s.input + s.padding << " k=" << k << ": " << a[k] << " vs " << b[k];
      }
    }
  }
}

TEST(FFT, GeneratorSpectrumIsBitIdenticalToTheChainOfOperations) {
  for (uint32_t n : {16u, 256u, 1024u, 2048u}) {
    FFT fast;
    fast.Initialize(n, 0);
    reference::ChainFFT ref;
    ref.Initialize(n, 0);
    auto window = FFT::HannWindow(n);
    double scale = FFT::WindowScaleFactor(window);
    auto x = Random(n, n + 7);
    std::vector<float> frame(x.begin(), x.end());
    std::vector<float> out(n / 2 + 1);
    fast.MagnitudeSpectrum(frame.data(), window.data(), scale, out.data());
    auto expected = reference::Spectrum(ref, frame);
    ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0) << n;

    // The same numbers again through the public operations one by one.
    std::vector<double> framed(frame.begin(), frame.end());
    auto mags = FFT::Multiply(FFT::Magnitude(fast.Execute(FFT::Multiply(framed, window))), scale);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], static_cast<float>(mags[k])) << k;
  }
}

TEST(FFT, SpectrumScale) {
  // With the Hann window and its scale factor, a sine at a bin frequency reads A / sqrt(2) at its
  // bin and half of that beside it; a constant reads its value at bin 0.
  const uint32_t n = 1024;
  FFT fft;
  fft.Initialize(n, 0);
  auto window = FFT::HannWindow(n);
  const double scale = FFT::WindowScaleFactor(window);
  EXPECT_DOUBLE_EQ(scale, 2.0);
  std::vector<float> sine(n), dc(n, 0.25f), out(n / 2 + 1);
  for (uint32_t i = 0; i < n; ++i) sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 40 * i / n));
  fft.MagnitudeSpectrum(sine.data(), window.data(), scale, out.data());
  EXPECT_NEAR(out[40], 0.7071, 1e-4);
  EXPECT_NEAR(out[39], 0.35355, 1e-4);
  EXPECT_NEAR(out[41], 0.35355, 1e-4);
  EXPECT_NEAR(out[100], 0, 1e-6);
  fft.MagnitudeSpectrum(dc.data(), window.data(), scale, out.data());
  EXPECT_NEAR(out[0], 0.25, 1e-7);
}

TEST(FFT, ArrayOperations) {
  auto w = FFT::HannWindow(8);
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_DOUBLE_EQ(w[4], 1.0);
  EXPECT_DOUBLE_EQ(w[2], 0.5);
  EXPECT_GT(w[7], 0.0);  // periodic: no second zero at the end
  EXPECT_EQ(FFT::Multiply(std::vector<double>{1, 2}, std::vector<double>{3, 4, 5}), (std::vector<double>{3, 8}));
  EXPECT_THROW(FFT::Multiply(std::vector<double>{1, 2}, std::vector<double>{3}), std::out_of_range);
  EXPECT_EQ(FFT::Multiply(std::vector<double>{1, -2}, 0.5), (std::vector<double>{0.5, -1}));
  std::vector<std::complex<double>> c = {{3, 4}, {0, -2}};
  EXPECT_EQ(FFT::Magnitude(c), (std::vector<double>{5, 2}));

  FFT fft;
  fft.Initialize(1024, 0);
  auto f = fft.FrequencySpan(44100);
  ASSERT_EQ(f.size(), 513u);
  EXPECT_EQ(f[0], 0);
  EXPECT_DOUBLE_EQ(f[512], 22050);
  EXPECT_DOUBLE_EQ(f[1], 44100.0 / 1024);
}

}  // namespace
}  // namespace pf
