// The mixer called directly, as a device's audio thread would: sums at volumes, resampling,
// positions from frames mixed minus the output latency, pause / resume / seek heard in the
// output itself, and the hand-over of clips between the two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/audio/AudioMixer.h"

namespace pf {
namespace {

constexpr double kPi = 3.14159265358979323846;

AudioClipPtr MakeClip(int channels, int rate, int frames, float (*f)(int frame, int channel)) {
  std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i * channels + c)] = f(i, c);
  return std::make_shared<const AudioClip>("clip", channels, rate, std::move(data));
}

// Each sample tells where it lies: frame i holds i / 100000.
AudioClipPtr Ramp(int rate, int frames) {
  return MakeClip(1, rate, frames, [](int i, int) { return static_cast<float>(i) / 100000.0f; });
}

std::vector<float> Mix(AudioMixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames * m.channels()), 7.0f);  // garbage first
  m.mix(out.data(), frames);
  return out;
}

TEST(MixerTest, SumsSourcesAtTheirVolumesPerChannel) {
  AudioMixer m(44100, 2);
  auto mono = MakeClip(1, 44100, 4410, [](int i, int) { return static_cast<float>(i % 100) / 100.0f; });
  auto stereo = MakeClip(2, 44100, 4410, [](int i, int c) {
    return static_cast<float>(0.3 * std::sin(2 * kPi * 440 * i / 44100.0)) * (c == 0 ? 1.0f : -1.0f);
  });
  int a = m.Acquire(), b = m.Acquire();
  ASSERT_NE(a, b);
  m.Play(a, mono, 0, 0.5f, false);
  m.Play(b, stereo, 0, 0.8f, false);
  auto out = Mix(m, 512);
  for (int i = 0; i < 512; ++i) {
    float am = 0.5f * static_cast<float>(i % 100) / 100.0f;
    float bm = 0.8f * static_cast<float>(0.3 * std::sin(2 * kPi * 440 * i / 44100.0));
    ASSERT_NEAR(out[static_cast<size_t>(2 * i)], am + bm, 1e-6f) << i;
    ASSERT_NEAR(out[static_cast<size_t>(2 * i + 1)], am - bm, 1e-6f) << i;
  }

  // A volume change glides over one block, then holds.
  m.SetVolume(a, 0.0f);
  auto glide = Mix(m, 512);
  int i0 = 512, i1 = 1023;
  float first = glide[0] - 0.8f * stereo->data()[static_cast<size_t>(2 * i0)];
  float last = glide[static_cast<size_t>(2 * 511)] - 0.8f * stereo->data()[static_cast<size_t>(2 * i1)];
  EXPECT_NEAR(first, 0.5f * static_cast<float>(i0 % 100) / 100.0f, 0.01f);
  EXPECT_NEAR(last, 0.0f, 1e-6f);
  auto after = Mix(m, 64);
  for (int i = 0; i < 64; ++i)
    ASSERT_NEAR(after[static_cast<size_t>(2 * i)], 0.8f * stereo->data()[static_cast<size_t>(2 * (1024 + i))], 1e-6f);

  // Loud sums are clipped; volumes outside [0, 1] act as the nearest bound.
  auto loud = MakeClip(1, 44100, 1000, [](int, int) { return 0.9f; });
  m.Release(a);
  m.Release(b);
  int c = m.Acquire(), d = m.Acquire();
  m.Play(c, loud, 0, 5.0f, false);
  m.Play(d, loud, 0, 1.0f, false);
  EXPECT_FLOAT_EQ(Mix(m, 16)[0], 1.0f);
  m.SetVolume(c, -3.0f);
  Mix(m, 16);
  EXPECT_FLOAT_EQ(Mix(m, 16)[0], 0.9f);
}

TEST(MixerTest, ResamplesTwentyTwoToFortyFourKilohertz) {
  AudioMixer m(44100, 1);
  const int n = 2205;  // 0.1 s
  auto tone = MakeClip(1, 22050, n, [](int i, int) {
    return static_cast<float>(0.5 + 0.4 * std::sin(2 * kPi * 441 * i / 22050.0));
  });
  int v = m.Acquire();
  m.Play(v, tone, 0, 1.0f, false);
  auto out = Mix(m, 2 * n + 100);
  double worst = 0;
  for (int i = 2; i < 2 * n - 4; ++i) {
    double want = 0.5 + 0.4 * std::sin(2 * kPi * 441 * i / 44100.0);
    worst = std::max(worst, std::fabs(out[static_cast<size_t>(i)] - want));
  }
  EXPECT_LT(worst, 2e-4);
  // Twice as many frames as the clip has, then silence.
  EXPECT_GT(out[static_cast<size_t>(2 * n - 1)], 0.05f);
  EXPECT_EQ(out[static_cast<size_t>(2 * n)], 0.0f);
  EXPECT_EQ(out.back(), 0.0f);
}

TEST(MixerTest, PositionIsFramesMixedMinusLatency) {
  AudioMixer m(48000, 2);
  m.SetOutputLatency(480);
  auto same = Ramp(48000, 96000);
  auto half = Ramp(24000, 48000);
  int a = m.Acquire(), b = m.Acquire();
  m.Play(a, same, 0, 1, false);
  m.Play(b, half, 0, 1, false);
  // Not yet taken by the audio thread: what was asked for.
  EXPECT_TRUE(m.status(a).playing);
  EXPECT_EQ(m.status(a).seconds, 0.0);
  struct Row {
    int block;
    double heardFrames;
  };
  int64_t mixed = 0;
  for (Row r : {Row{256, 0}, Row{256, 32}, Row{512, 544}, Row{1024, 1568}, Row{4096, 5664}}) {
    Mix(m, r.block);
    mixed += r.block;
    EXPECT_EQ(m.framesMixed(), mixed);
    EXPECT_NEAR(m.status(a).seconds, r.heardFrames / 48000.0, 1e-9) << mixed;
    EXPECT_NEAR(m.status(b).seconds, r.heardFrames / 48000.0, 1e-9) << mixed;
  }

  // A one-shot clip counts as playing until its last sample has been heard.
  auto shortClip = Ramp(48000, 4800);
  int c = m.Acquire();
  m.Play(c, shortClip, 0, 1, false);
  for (int k = 0; k < 10; ++k) Mix(m, 512);  // 5120 mixed, 4640 heard
  EXPECT_TRUE(m.status(c).playing);
  EXPECT_NEAR(m.status(c).seconds, 4640 / 48000.0, 1e-9);
  Mix(m, 512);
  EXPECT_FALSE(m.status(c).playing);
  EXPECT_NEAR(m.status(c).seconds, 0.1, 1e-9);

  // A looping clip wraps round.
  m.Play(c, shortClip, 0.05, 1, true);
  Mix(m, 480 + 3600);
  EXPECT_NEAR(m.status(c).seconds, (2400 + 3600 - 4800) / 48000.0, 1e-9);
  EXPECT_TRUE(m.status(c).playing);
}

TEST(MixerTest, PauseResumeAndSeekAreHeardInTheOutput) {
  AudioMixer m(48000, 1);
  m.SetOutputLatency(256);
  auto ramp = Ramp(48000, 48000);
  int v = m.Acquire();
  m.Play(v, ramp, 0, 1, false);
  Mix(m, 1024);
  EXPECT_NEAR(m.status(v).seconds, 768 / 48000.0, 1e-9);

  m.Pause(v);
  EXPECT_TRUE(m.status(v).paused);
  EXPECT_NEAR(m.status(v).seconds, 768 / 48000.0, 1e-9);  // held at once
  auto silent = Mix(m, 512);
  for (float s : silent) ASSERT_EQ(s, 0.0f);
  // The last 256 frames mixed are still heard; then the position stays.
  EXPECT_NEAR(m.status(v).seconds, 1024 / 48000.0, 1e-9);
  Mix(m, 512);
  EXPECT_NEAR(m.status(v).seconds, 1024 / 48000.0, 1e-9);

  m.Resume(v);
  auto resumed = Mix(m, 512);
  EXPECT_NEAR(resumed[0], 1024 / 100000.0f, 1e-7f);  // from where mixing stopped
  EXPECT_NEAR(resumed[511], 1535 / 100000.0f, 1e-7f);
  EXPECT_NEAR(m.status(v).seconds, (1024 + 512 - 256) / 48000.0, 1e-9);

  m.Seek(v, 0.5);
  EXPECT_NEAR(m.status(v).seconds, 0.5, 1e-9);  // asked for, not yet taken
  auto sought = Mix(m, 512);
  EXPECT_NEAR(sought[0], 24000 / 100000.0f, 1e-7f);
  EXPECT_NEAR(m.status(v).seconds, 0.5 + 256 / 48000.0, 1e-9);

  // Seeking while paused moves the place; resuming plays from there.
  m.Pause(v);
  Mix(m, 512);
  m.Seek(v, 0.25);
  Mix(m, 512);
  EXPECT_TRUE(m.status(v).paused);
  EXPECT_NEAR(m.status(v).seconds, 0.25, 1e-9);
  m.Resume(v);
  EXPECT_NEAR(Mix(m, 4)[0], 12000 / 100000.0f, 1e-7f);

  // Stopped and released voices are silent and report nothing.
  m.Stop(v);
  EXPECT_FALSE(m.status(v).playing);
  EXPECT_EQ(Mix(m, 4)[0], 0.0f);
  m.Release(v);
  EXPECT_THROW(m.status(v), std::out_of_range);
  EXPECT_EQ(m.busyVoices(), 0);
}

TEST(MixerTest, ClipsAreFreedOnTheMainThreadWhileTheAudioThreadMixes) {
  AudioMixer m(48000, 2);
  m.SetOutputLatency(512);
  const auto mainThread = std::this_thread::get_id();
  std::atomic<int> freedElsewhere{0}, freed{0};
  auto makeClip = [&](int frames) {
    std::vector<float> data(static_cast<size_t>(frames), 0.25f);
    return AudioClipPtr(new AudioClip("c", 1, 44100, std::move(data)), [&, mainThread](const AudioClip* c) {
      if (std::this_thread::get_id() != mainThread) freedElsewhere++;
      freed++;
      delete c;
    });
  };

  std::atomic<bool> run{true};
  std::atomic<int64_t> calls{0};
  std::thread audio([&] {
    std::vector<float> buf(512 * 2);
    while (run.load()) {
      m.mix(buf.data(), 512);
      calls++;
      std::this_thread::yield();
    }
  });

  std::mt19937 rng(3);
  std::vector<int> voices;
  int made = 0;
  for (int round = 0; round < 3000; ++round) {
    int op = static_cast<int>(rng() % 6);
    if (voices.empty() || (op == 0 && voices.size() < 20)) {
      int v = m.Acquire();
      ASSERT_GE(v, 0);
      m.Play(v, makeClip(200 + static_cast<int>(rng() % 5000)), 0, 1, rng() % 2 == 0);
      ++made;
      voices.push_back(v);
      continue;
    }
    int v = voices[rng() % voices.size()];
    switch (op) {
      case 1: m.Seek(v, 0.01 * static_cast<double>(rng() % 10)); break;
      case 2: m.SetVolume(v, static_cast<float>(rng() % 100) / 100.0f); break;
      case 3: (rng() % 2 ? m.Pause(v) : m.Resume(v)); break;
      case 4:
        m.Play(v, makeClip(300), 0, 0.5f, false);  // a new clip on a busy voice
        ++made;
        break;
      default:
        m.Release(v);
        std::erase(voices, v);
    }
    if (!voices.empty()) {
      ASSERT_GE(m.status(voices.front()).seconds, 0.0);
    }
    if (round % 64 == 0) std::this_thread::yield();
  }
  for (int v : voices) m.Release(v);
  // Let the audio thread take the last writes, then collect.
  int64_t seen = calls.load();
  while (calls.load() < seen + 3) std::this_thread::yield();
  run = false;
  audio.join();
  m.Collect();
  EXPECT_EQ(freed.load(), made);
  EXPECT_EQ(freedElsewhere.load(), 0);
  EXPECT_EQ(m.busyVoices(), 0);
}

}  // namespace
}  // namespace pf
