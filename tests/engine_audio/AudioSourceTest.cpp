// Audio players in the headless runtime: the frame clock without a device, and the same players
// through a real mixer that the test drives as a device would, with the saved audio offset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/Engine.h"
#include "platform/KeyValueStore.h"
#include "platform/Log.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/TestSupport.h"

namespace pf {
namespace {

AudioClipPtr Silence(float seconds, int rate = 48000) {
  return std::make_shared<const AudioClip>("song", 1, rate,
                                           std::vector<float>(static_cast<size_t>(seconds * static_cast<float>(rate)), 0.0f));
}

// Frame i holds i / 100000, so the output tells which place is playing.
AudioClipPtr Ramp(int frames, int rate = 48000) {
  std::vector<float> d(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) d[static_cast<size_t>(i)] = static_cast<float>(i) / 100000.0f;
  return std::make_shared<const AudioClip>("ramp", 1, rate, std::move(d));
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f));
    Log::ClearLines();
  }
  void TearDown() override { engine.reset(); }
  AudioSource& Source(AudioClipPtr clip) {
    auto& o = engine->CreateObject("GameManager");
    return o.AddComponent<AudioSource>(std::move(clip));
  }
  std::unique_ptr<Engine> engine;
};

TEST_F(AudioSourceTest, WithoutADeviceThePositionFollowsTheFrameStepAndStopsAtTheEnd) {
  auto& s = Source(Silence(1.0f));
  EXPECT_FALSE(s.isPlaying());
  s.Play();  // frame 0
  EXPECT_TRUE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0f);
  engine->StepFrames(50);
  EXPECT_NEAR(s.time(), 0.5f, 1e-6f);
  engine->StepFrames(49);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.99f, 1e-6f);
  engine->Step();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_FLOAT_EQ(s.time(), 1.0f);  // rests at the end
  engine->StepFrames(10);
  EXPECT_FLOAT_EQ(s.time(), 1.0f);

  s.Play();  // after the end: from the start
  engine->StepFrames(10);
  EXPECT_NEAR(s.time(), 0.1f, 1e-6f);

  // Game time scale drives it, as it drives the frame step.
  engine->SetTimeScale(0.5f);
  engine->StepFrames(10);
  EXPECT_NEAR(s.time(), 0.15f, 1e-6f);
  engine->SetTimeScale(1);

  // A looping source wraps.
  s.SetLoop(true);
  s.SetTime(0.95f);
  engine->StepFrames(10);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.05f, 1e-5f);
}

TEST_F(AudioSourceTest, PauseResumeSeekAndStop) {
  auto& s = Source(Silence(2.0f));
  s.Play();
  engine->StepFrames(30);
  s.Pause();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(s.isPaused());
  engine->StepFrames(30);
  EXPECT_NEAR(s.time(), 0.3f, 1e-6f);
  s.UnPause();
  engine->StepFrames(20);
  EXPECT_NEAR(s.time(), 0.5f, 1e-6f);

  s.SetTime(1.25f);
  EXPECT_FLOAT_EQ(s.time(), 1.25f);
  engine->Step();
  EXPECT_NEAR(s.time(), 1.26f, 1e-6f);
  s.SetTime(-4);
  EXPECT_FLOAT_EQ(s.time(), 0);
  s.SetTime(99);
  EXPECT_FLOAT_EQ(s.time(), 2);

  s.Stop();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0f);
  // A place set while stopped is where the next Play starts (how a mashup enters a song).
  s.SetTime(0.75f);
  s.Play();
  engine->StepFrames(5);
  EXPECT_NEAR(s.time(), 0.8f, 1e-6f);
  s.Play();  // already playing: nothing changes
  EXPECT_NEAR(s.time(), 0.8f, 1e-6f);

  // Switched off: the source stops.
  s.gameObject().SetActive(false);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0f);
  s.Play();
  EXPECT_TRUE(Log::Contains("is not active and cannot play", true));

  auto& empty = Source(nullptr);
  empty.Play();
  EXPECT_FALSE(empty.isPlaying());
  EXPECT_TRUE(Log::Contains("has no clip to play", true));
  EXPECT_FLOAT_EQ(empty.volume(), 1);
  empty.SetVolume(1.5f);
  EXPECT_FLOAT_EQ(empty.volume(), 1);
}

TEST_F(AudioSourceTest, ThroughAMixerThePositionIsWhatHasBeenHeard) {
  test::ScopedSaveFolder save;
  auto mixer = std::make_shared<AudioMixer>(48000, 1);
  mixer->SetOutputLatency(480);
  AudioSource::UseMixer(mixer);
  EXPECT_EQ(AudioSource::mixer(), mixer.get());
  EXPECT_EQ(AudioSource::audioOffsetMs(), 0);

  auto& a = Source(Ramp(48000));
  auto& b = Source(Ramp(48000));
  a.SetVolume(0.5f);
  a.Play();
  EXPECT_EQ(mixer->busyVoices(), 1);
  EXPECT_EQ(a.time(), 0.0f);
  std::vector<float> out(1024);
  mixer->mix(out.data(), 1024);
  EXPECT_NEAR(out[1000], 0.5f * 1000 / 100000.0f, 1e-7f);
  EXPECT_NEAR(a.time(), (1024 - 480) / 48000.0f, 1e-6f);
  engine->StepFrames(7);  // the frame step does not move a source that plays through a mixer
  EXPECT_NEAR(a.time(), (1024 - 480) / 48000.0f, 1e-6f);

  // The second source joins at its own place.
  b.SetTime(0.5f);
  b.Play();
  EXPECT_FLOAT_EQ(b.time(), 0.5f);
  mixer->mix(out.data(), 1024);
  EXPECT_NEAR(out[0], 0.5f * 1024 / 100000.0f + 24000 / 100000.0f, 1e-6f);
  EXPECT_NEAR(b.time(), 0.5f + (1024 - 480) / 48000.0f, 1e-6f);

  b.Pause();
  mixer->mix(out.data(), 1024);
  EXPECT_NEAR(out[0], 0.5f * 2048 / 100000.0f, 1e-6f);  // only a is heard
  EXPECT_TRUE(b.isPaused());
  b.UnPause();
  mixer->mix(out.data(), 1024);
  EXPECT_NEAR(out[0], 0.5f * 3072 / 100000.0f + 25024 / 100000.0f, 1e-6f);

  // Played out: the source stops once its last sample has been heard.
  a.SetTime(0.99f);
  for (int i = 0; i < 3; ++i) mixer->mix(out.data(), 1024);
  engine->Step();
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 1.0f);
  EXPECT_EQ(mixer->busyVoices(), 1);

  b.Stop();
  EXPECT_EQ(mixer->busyVoices(), 0);
}

TEST_F(AudioSourceTest, TheSavedAudioOffsetShiftsReportedPositions) {
  test::ScopedSaveFolder save;
  AudioSource::SetAudioOffsetMs(20);
  EXPECT_EQ(KeyValueStore::Get().GetInt("audioOffsetMs"), 20);
  AudioSource::SetAudioOffsetMs(5000);
  EXPECT_EQ(AudioSource::audioOffsetMs(), 1000);
  KeyValueStore::Get().SetInt("audioOffsetMs", 20);

  auto mixer = std::make_shared<AudioMixer>(48000, 1);
  AudioSource::UseMixer(mixer);  // reads the setting
  EXPECT_EQ(AudioSource::audioOffsetMs(), 20);
  auto& s = Source(Ramp(48000));
  s.Play();
  std::vector<float> out(480);
  mixer->mix(out.data(), 480);  // 10 ms heard: the player hears it 20 ms later
  EXPECT_EQ(s.time(), 0.0f);
  EXPECT_EQ(out[0], 0.0f);  // the song still starts at its first sample
  for (int i = 0; i < 4; ++i) mixer->mix(out.data(), 480);
  EXPECT_NEAR(s.time(), 0.03f, 1e-6f);

  // A place set is the place reported; the sound comes from 20 ms further on.
  s.SetTime(0.5f);
  EXPECT_NEAR(s.time(), 0.5f, 1e-6f);
  mixer->mix(out.data(), 480);
  EXPECT_NEAR(out[0], 0.52f * 48000 / 100000.0f, 1e-6f);
  EXPECT_NEAR(s.time(), 0.51f, 1e-6f);

  // Without a mixer there is nothing to calibrate.
  AudioSource::UseMixer(nullptr);
  EXPECT_EQ(AudioSource::mixer(), nullptr);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.51f, 1e-6f);  // carries on from where it was heard
  engine->StepFrames(10);
  EXPECT_NEAR(s.time(), 0.61f, 1e-5f);
}

TEST_F(AudioSourceTest, MoreSourcesThanVoicesStillKeepTime) {
  auto mixer = std::make_shared<AudioMixer>(48000, 1);
  test::ScopedSaveFolder save;
  AudioSource::UseMixer(mixer);
  auto clip = Silence(1.0f);
  std::vector<AudioSource*> all;
  for (int i = 0; i < AudioMixer::kMaxVoices + 1; ++i) {
    all.push_back(&Source(clip));
    all.back()->Play();
  }
  EXPECT_EQ(mixer->busyVoices(), AudioMixer::kMaxVoices);
  EXPECT_TRUE(Log::Contains("no free audio voice", true));
  engine->StepFrames(10);
  EXPECT_NEAR(all.back()->time(), 0.1f, 1e-6f);  // on the frame clock
  // Leaving the scene frees every voice.
  engine->RegisterScene("Empty", [](Scene&) {});
  engine->LoadSceneNow("Empty");
  EXPECT_EQ(mixer->busyVoices(), 0);
}

}  // namespace
}  // namespace pf
