#pragma once
// Decoded audio: 32-bit float samples, channels interleaved. Clips are shared, never copied.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pf {

class AudioClip {
 public:
  AudioClip(std::string name, int channels, int frequency, std::vector<float> data)
      : name_(std::move(name)), channels_(channels), frequency_(frequency), data_(std::move(data)) {
    if (channels_ <= 0 || frequency_ <= 0) throw std::invalid_argument("AudioClip: bad format");
  }
  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample instants (frames), not values.
  int samples() const { return static_cast<int>(data_.size() / static_cast<size_t>(channels_)); }
  float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }
  const std::vector<float>& data() const { return data_; }
  // Copies samples from instant `offset` into out (out.size() values, channels interleaved).
  bool GetData(std::vector<float>& out, int offset) const {
    size_t start = static_cast<size_t>(offset) * static_cast<size_t>(channels_);
    if (offset < 0 || start + out.size() > data_.size()) return false;
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(start),
              data_.begin() + static_cast<std::ptrdiff_t>(start + out.size()), out.begin());
    return true;
  }

 private:
  std::string name_;
  int channels_;
  int frequency_;
  std::vector<float> data_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace pf
