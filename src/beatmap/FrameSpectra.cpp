/*
 * Turns interleaved samples into magnitude spectra, one row of frameSize / 2 + 1 floats per frame.
 * The constructor gives each worker its own transform and buffers, while the window and its scale
 * are shared and only read. Compute splits the frames into contiguous ranges and runs Range on
 * each, the calling thread taking the first. Ranges write separate rows and need no lock, but
 * calls to Compute on one object must not overlap, since they would share workers.
 */
#include "beatmap/FrameSpectra.h"

#include <algorithm>
#include <thread>

namespace pf {

FrameSpectra::FrameSpectra(int frameSize, int channels, bool stereo, int threads)
    : size_(frameSize), channels_(channels), bins_(frameSize / 2 + 1), stereo_(stereo && channels > 1) {
  workers_.resize(static_cast<size_t>(std::max(1, threads)));
  for (auto& w : workers_) {
    w.fft.Initialize(static_cast<uint32_t>(frameSize), 0);
    w.frame.resize(static_cast<size_t>(frameSize));
    w.mags.resize(static_cast<size_t>(bins_));
    w.sum.resize(static_cast<size_t>(bins_));
  }
  window_ = FFT::HannWindow(static_cast<uint32_t>(frameSize));
  scale_ = FFT::WindowScaleFactor(window_);
}

void FrameSpectra::Range(Worker& w, const float* samples, int64_t first, int begin, int end, float* out) const {
  const size_t ch = static_cast<size_t>(channels_);
  const size_t n = static_cast<size_t>(size_);
  for (int f = begin; f < end; ++f) {
    // Frames lie end to end without overlap. The input position counts from first, the output row
    // from f alone, so row 0 belongs to frame first.
    const float* x = samples + static_cast<size_t>(first + f) * n * ch;
    float* spectrum = out + static_cast<size_t>(f) * static_cast<size_t>(bins_);
    if (!stereo_) {
      // The mono mix: each instant's values added left to right from 0, divided by the channel
      // count (written out for one and two channels so that the compiler can vectorise it).
      float* m = w.frame.data();
      if (ch == 1) {
        for (size_t i = 0; i < n; ++i) m[i] = (0.0f + x[i]) / 1.0f;
      } else if (ch == 2) {
        for (size_t i = 0; i < n; ++i) m[i] = ((0.0f + x[2 * i]) + x[2 * i + 1]) / 2.0f;
      } else {
        for (size_t i = 0; i < n; ++i) {
          float sum = 0;
          for (size_t c = 0; c < ch; ++c) sum += x[i * ch + c];
          m[i] = sum / static_cast<float>(channels_);
        }
      }
      w.fft.MagnitudeSpectrum(w.frame.data(), window_.data(), scale_, spectrum);
      continue;
    }
    // Each channel's magnitudes, averaged: what one channel cancels in the mix stays.
    std::fill(w.sum.begin(), w.sum.end(), 0.0);
    for (size_t c = 0; c < ch; ++c) {
      for (size_t i = 0; i < n; ++i) w.frame[i] = x[i * ch + c];
      w.fft.ScaledMagnitudes(w.frame.data(), window_.data(), scale_, w.mags.data());
      // Channels are summed in double and narrowed once after the division.
      for (int k = 0; k < bins_; ++k) w.sum[static_cast<size_t>(k)] += w.mags[static_cast<size_t>(k)];
    }
    for (int k = 0; k < bins_; ++k)
      spectrum[k] = static_cast<float>(w.sum[static_cast<size_t>(k)] / static_cast<double>(channels_));
  }
}

void FrameSpectra::Compute(const float* samples, int64_t first, int count, float* out) {
  // Threads pay off only for a good number of frames each.
  const int useful = std::clamp(count / 32, 1, static_cast<int>(workers_.size()));
  if (useful == 1) {
    Range(workers_[0], samples, first, 0, count, out);
    return;
  }
  std::vector<std::thread> helpers;
  // Rounds up so that no frame is left over: 100 frames with eight workers give useful = 3 and per
  // = 34, hence ranges of 34, 34 and 32.
  const int per = (count + useful - 1) / useful;
  for (int t = 1; t < useful; ++t) {
    const int begin = t * per, end = std::min(count, begin + per);
    if (begin >= end) break;
    helpers.emplace_back([this, t, samples, first, begin, end, out] {
      Range(workers_[static_cast<size_t>(t)], samples, first, begin, end, out);
    });
  }
  Range(workers_[0], samples, first, 0, std::min(count, per), out);
  // The helpers use the caller's samples and out, so they must finish before this returns.
  for (auto& h : helpers) h.join();
}

}  // namespace pf
