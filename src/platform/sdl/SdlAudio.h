#pragma once
// The sound device: one SDL output whose callback runs the mixer. Works with any SDL audio
// driver, including "disk" (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=<file>) and "dummy" for tests.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioMixer.h"

namespace pf {

struct AudioDeviceOptions {
  int rate = 48000;          // asked for; the device may choose another
  int channels = 2;
  int bufferFrames = 512;    // asked for; the device may choose another
};

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default output and starts it; false (with the reason logged) when there is none.
  bool Open(const AudioDeviceOptions& options = {});
  void Close();
  bool isOpen() const { return device_ != 0; }

  // The mixer the device plays; hand it to AudioSource::UseMixer. Outlives Close().
  const std::shared_ptr<AudioMixer>& mixer() const { return mixer_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  int bufferFrames() const { return bufferFrames_; }
  std::string driver() const;

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);

  uint32_t device_ = 0;
  std::shared_ptr<AudioMixer> mixer_;
  AudioMixer* live_ = nullptr;  // what the callback mixes
  int rate_ = 0, channels_ = 0, bufferFrames_ = 0;
  bool subsystem_ = false;
};

}  // namespace pf
