#pragma once
// The magnitude spectra of consecutive frames of a song, spread over several threads when many
// frames are waiting. Every frame is computed by the same chain whichever thread takes it, so
// the spectra do not depend on the number of threads.
#include <cstdint>
#include <vector>

#include "beatmap/FFT.h"

namespace pf {

class FrameSpectra {
 public:
  // Throws std::out_of_range when frameSize is not a power of two.
  FrameSpectra(int frameSize, int channels, bool stereo, int threads);

  int bins() const { return bins_; }
  // Spectra of frames first .. first + count - 1 of the interleaved samples, into out
  // (count rows of bins() values).
  void Compute(const float* samples, int64_t first, int count, float* out);

 private:
  struct Worker {
    FFT fft;
    std::vector<float> frame;
    std::vector<double> mags, sum;
  };
  void Range(Worker& w, const float* samples, int64_t first, int begin, int end, float* out) const;

  int size_, channels_, bins_;
  bool stereo_;
  std::vector<double> window_;
  double scale_;
  std::vector<Worker> workers_;
};

}  // namespace pf
