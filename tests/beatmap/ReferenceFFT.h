/*
 * Computes the spectrum of a real signal with a radix-2 transform whose butterflies run from the
 * widest span to the narrowest, leaving the results in bit-reversed order until the end.
 * Initialize has to come first, because it sizes, links and numbers the elements that Execute then
 * reuses for each series. Spectrum puts Hann's window on a frame, passes it through Execute and
 * turns the complex bins into magnitudes, so the transform it is given must already be set up for
 * that frame's length.
 */
#pragma once
// The transform written the textbook way, step by step: a chain of elements linked through
// `next`, the twiddle rotated after every butterfly, and the array operations one by one. The
// tests and the benchmark hold the fast code to it bit for bit.
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace pf::reference {

class ChainFFT {
 public:
  struct Element {
    double re = 0, im = 0;
    Element* next = nullptr;
    // The slot of the natural-order output that this element's result belongs in.
    uint32_t revTgt = 0;
  };

  // Moves the lowest bit of x into y once per round: 6 (110) with 3 bits gives y = 0, 1, 3, so the
  // result is 3 (011).
  static uint32_t BitReverse(uint32_t x, uint32_t numBits) {
    uint32_t y = 0;
    for (uint32_t i = 0; i < numBits; ++i) {
      y <<= 1;
      y |= x & 1u;
      x >>= 1;
    }
    return y;
  }

  void Initialize(uint32_t inputDataLength, uint32_t zeroPaddingLength) {
    logN_ = 1;
    n_ = inputDataLength;
    const uint32_t total = inputDataLength + zeroPaddingLength;
    // The search starts at 2 to the power 1, so a total of 1 is refused along with everything that
    // is not a power of two.
    for (; logN_ <= 32; ++logN_)
      if (std::pow(2.0, static_cast<double>(logN_)) == static_cast<double>(total)) break;
    if (logN_ > 32) throw std::out_of_range("not a power of two");
    total_ = total;
    half_ = total / 2 + 1;
    // A sine of amplitude 1 that falls exactly on a bin comes out as 0.7071, its RMS value.
    scale_ = (std::sqrt(2.0) / total) * (static_cast<double>(total) / inputDataLength);
    // The elements point into this vector, so it must have its final size before they are linked.
    x_.assign(total, Element{});
    for (uint32_t k = 0; k < total; ++k) {
      if (k + 1 < total) x_[k].next = &x_[k + 1];
      x_[k].revTgt = BitReverse(k, logN_);
    }
  }

  std::vector<std::complex<double>> Execute(const std::vector<double>& timeSeries) {
    Element* x = &x_[0];
    for (uint32_t k = 0; k < n_; ++k, x = x->next) {
      x->re = timeSeries.at(k);
      x->im = 0.0;
    }
    // Carries on from where the input ended; otherwise the padding would still hold the previous
    // call's results.
    for (; x; x = x->next) x->re = x->im = 0.0;

    // For 8 points, flies and span run 4, 2, 1 while the distance between groups runs 8, 4, 2 and
    // step runs 1, 2, 4.
    uint32_t flies = total_, span = total_, spacing = total_, step = 1;
    for (uint32_t stage = 0; stage < logN_; ++stage) {
      const double angle = static_cast<double>(step) * -2.0 * std::numbers::pi / static_cast<double>(total_);
      const double mulRe = std::cos(angle), mulIm = std::sin(angle);
      flies /= 2;
      span /= 2;
      for (uint32_t start = 0; start < total_; start += spacing) {
        Element* top = &x_[start];
        Element* bottom = &x_[start + span];
        double wRe = 1.0, wIm = 0.0;
        for (uint32_t b = 0; b < flies; ++b) {
          const double tRe = top->re, tIm = top->im, bRe = bottom->re, bIm = bottom->im;
          top->re = tRe + bRe;
          top->im = tIm + bIm;
          const double dRe = tRe - bRe, dIm = tIm - bIm;
          bottom->re = wRe * dRe - wIm * dIm;
          bottom->im = wRe * dIm + wIm * dRe;
          top = top->next;
          bottom = bottom->next;
          // Both parts need the old wRe, so neither is stored until both are computed.
          const double r = mulRe * wRe - mulIm * wIm;
          const double i = mulIm * wRe + mulRe * wIm;
          wRe = r;
          wIm = i;
        }
      }
      step *= 2;
      spacing /= 2;
    }

    std::vector<std::complex<double>> natural(total_);
    for (x = &x_[0]; x; x = x->next) natural[x->revTgt] = {x->re * scale_, x->im * scale_};
    std::vector<std::complex<double>> out(natural.begin(), natural.begin() + half_);
    // The first and last bins have no mirrored partner, so the factor of root two is taken out
    // again: a constant input of 1 gives 1.
    out[0] = {out[0].real() / std::sqrt(2.0), 0.0};
    out[half_ - 1] = {out[half_ - 1].real() / std::sqrt(2.0), 0.0};
    return out;
  }

 private:
  std::vector<Element> x_;
  uint32_t logN_ = 0, n_ = 0, total_ = 0, half_ = 0;
  double scale_ = 1.0;
};

// Divides by n, not n - 1, so the closing zero is left out: n = 4 gives 0, 0.5, 1, 0.5.
inline std::vector<double> Hann(uint32_t n) {
  std::vector<double> w(n);
  for (uint32_t i = 0; i < n; ++i)
    w[i] = 0.5 - 0.5 * std::cos(static_cast<double>(i) * (2.0 * std::numbers::pi) / static_cast<double>(n));
  return w;
}

// The generator's spectrum of one frame, operation by operation.
inline std::vector<float> Spectrum(ChainFFT& fft, const std::vector<float>& frame) {
  const auto window = Hann(static_cast<uint32_t>(frame.size()));
  double sum = 0;
  for (double w : window) sum += w;
  // The reciprocal of the window's mean, about 2 for this window, makes up for the level it takes
  // away.
  const double scale = 1.0 / (sum / static_cast<double>(window.size()));
  std::vector<double> windowed(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) windowed[i] = static_cast<double>(frame[i]) * window[i];
  auto c = fft.Execute(windowed);
  std::vector<double> mag(c.size());
  for (size_t i = 0; i < c.size(); ++i) mag[i] = std::sqrt(c[i].real() * c[i].real() + c[i].imag() * c[i].imag());
  std::vector<float> out(c.size());
  for (size_t i = 0; i < c.size(); ++i) out[i] = static_cast<float>(mag[i] * scale);
  return out;
}

}  // namespace pf::reference
