#pragma once
// Radix-2 decimation-in-frequency transform of real blocks, returning the non-negative half of
// the spectrum scaled so that magnitudes read as RMS amplitudes; plus the array operations the
// generator wraps around it.
//
// The working storage is one array of real parts and one of imaginary parts in natural order
// (element k is followed by element k + 1), with each element's bit-reversed target beside it.
// The twiddle factors of every stage are the values of the rotation recurrence (one cosine and
// one sine per stage, every further factor the complex product of the previous one and the
// stage's rotation); they are computed once by Initialize and the same for every block, so the
// results are bit for bit those of the textbook loop that rotates its twiddle after each
// butterfly.
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace pf {

class FFT {
 public:
  double mFFTScale = 1.0;
  uint32_t mLogN = 0;
  uint32_t mN = 0;           // input values taken from each block
  uint32_t mLengthTotal = 0; // N: input plus zero padding, a power of two
  uint32_t mLengthHalf = 0;  // N/2 + 1 output values

  // Throws std::out_of_range unless inputDataLength + zeroPaddingLength is 2, 4, ... 2^31.
  void Initialize(uint32_t inputDataLength, uint32_t zeroPaddingLength = 0);

  // Transforms the first mN values; throws std::out_of_range for a shorter block and
  // std::logic_error before a successful Initialize.
  std::vector<std::complex<double>> Execute(std::span<const double> timeSeries);

  // The generator's chain in one pass, with the same operations in the same order as
  // Magnitude(Execute(Multiply(frame, window))) followed by Multiply(·, scaleFactor) and the
  // conversion to float: writes mLengthHalf values to out.
  void MagnitudeSpectrum(const float* frame, const double* window, double scaleFactor, float* out);
  // The same before the conversion to float (several channels are averaged first).
  void ScaledMagnitudes(const float* frame, const double* window, double scaleFactor, double* out);

  static uint32_t BitReverse(uint32_t x, uint32_t numBits);
  std::vector<double> FrequencySpan(double samplingFrequencyHz) const;

  // Array operations, all in 64-bit float.
  // Periodic Hann window: w_i = 0.5 - 0.5 cos(i 2pi / n).
  static std::vector<double> HannWindow(uint32_t n);
  // Reciprocal of the window's mean: 2 for the periodic Hann window.
  static double WindowScaleFactor(std::span<const double> window);
  // a_i * b_i over a's length; b must be at least as long (std::out_of_range otherwise).
  static std::vector<double> Multiply(std::span<const double> a, std::span<const double> b);
  static std::vector<double> Multiply(std::span<const double> a, double s);
  static std::vector<double> Magnitude(std::span<const std::complex<double>> values);

 private:
  void Check(size_t values) const;
  // The block is `natural` (mN values) or, when frame is set, frame times window.
  void Transform(const double* natural, const float* frame, const double* window);
  uint32_t Where(uint32_t logical) const;
  std::complex<double> Output(uint32_t k) const;
  template <class Out>
  void Magnitudes(double scaleFactor, Out* out) const;

  std::vector<double> in_;  // a padded block in natural order
  std::vector<double> work_;  // the real parts, then the imaginary parts
  std::vector<uint32_t> revTgt_;
  std::vector<uint32_t> out4_;  // wide path: where outputs 4a .. 4a + 3 are
  std::vector<std::vector<double>> pairTw_;  // wide path: packed twiddles of the middle stage pairs
  // Per stage, the twiddle factors of one group of butterflies.
  std::vector<std::vector<double>> twRe_, twIm_;
  // The twiddles times +0: their products with an imaginary part known to be +0.
  std::vector<std::vector<double>> zeroRe_, zeroIm_;
  bool wide_ = false;
};

}  // namespace pf
