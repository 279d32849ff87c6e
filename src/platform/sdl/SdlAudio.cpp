#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <cstring>

#include "platform/Log.h"

namespace pf {

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open(const AudioDeviceOptions& o) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Errorf("no sound: {}", SDL_GetError());
    return false;
  }
  subsystem_ = true;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = o.rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(o.channels);
  want.samples = static_cast<Uint16>(o.bufferFrames);
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have;
  SDL_zero(have);
  // The mixer resamples every voice itself, so the device may keep its own rate and buffer size.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    Log::Errorf("no sound device: {}", SDL_GetError());
    Close();
    return false;
  }
  rate_ = have.freq;
  channels_ = have.channels;
  bufferFrames_ = have.samples;
  mixer_ = std::make_shared<AudioMixer>(rate_, channels_);
  // A buffer handed over in a callback is heard once the one before it has played.
  mixer_->SetOutputLatency(bufferFrames_);
  mixer_->SetSmoothing(true);
  live_ = mixer_.get();
  SDL_PauseAudioDevice(device_, 0);
  Log::Infof("sound: {} Hz, {} channels, {} frames per buffer ({})", rate_, channels_, bufferFrames_, driver());
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for the callback to return
    device_ = 0;
  }
  live_ = nullptr;
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

std::string SdlAudio::driver() const {
  const char* d = SDL_GetCurrentAudioDriver();
  return d ? d : "";
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  AudioMixer* mixer = audio->live_;
  if (!mixer) {
    std::memset(stream, 0, static_cast<size_t>(bytes));
    return;
  }
  int frames = bytes / static_cast<int>(sizeof(float) * static_cast<size_t>(mixer->channels()));
  mixer->mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace pf
