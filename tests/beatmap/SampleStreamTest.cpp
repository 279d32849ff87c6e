/*
 * Checks that samples pass unchanged and in order from a writer to a reader that waits for them,
 * first with made-up values on two threads and then with a decoded song. The reader passes the
 * count it already has to Wait, uses the new part of the view and may release what it no longer
 * needs. Positions count from the start of the stream, so each access subtracts the view's base.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "beatmap/DecodeRequest.h"
#include "beatmap/SampleStream.h"
#include "platform/audio/AudioDecoder.h"
#include "support/TestSupport.h"

namespace pf {
namespace {

// Multiples of 0.25 in this range are exact in a float, so the values can be compared for
// equality.
float Value(size_t i) { return static_cast<float>(i % 100003) * 0.25f; }

// A producer writing a known sequence in uneven pieces while the consumer reads in its own steps.
void Stream(size_t total, size_t window, bool release) {
  SampleStream s(window);
  std::thread producer([&] {
    std::mt19937 rng(1);
    s.SetFormat(2, 44100, -1);
    size_t written = 0;
    while (written < total) {
      size_t n = std::min<size_t>(total - written, 1 + rng() % 5000);
      float* area = s.WriteArea(n);
      for (size_t i = 0; i < n; ++i) area[i] = Value(written + i);
      s.Commit(n);
      written += n;
    }
    s.Finish();
  });
  std::mt19937 rng(2);
  size_t have = 0, checked = 0;
  for (;;) {
    SampleStream::View v = s.Wait(have);
    ASSERT_LE(v.base, checked);
    for (; checked < v.count; ++checked) ASSERT_EQ(v.data()[checked - v.base], Value(checked)) << checked;
    have = v.count;
    // Keeps up to 2999 of the values already read, so the base never passes what has been checked.
    if (release) s.Release(have - std::min<size_t>(have, rng() % 3000));
    // Tested last, because the final view can still bring new values.
    if (v.done) break;
  }
  producer.join();
  EXPECT_EQ(checked, total);
  EXPECT_TRUE(s.Snapshot().error.empty());
}

TEST(SampleStream, ConsumerSeesEveryValueAsWritten) {
  Stream(400000, 1 << 14, true);   // the window slides many times
  Stream(400000, 1 << 14, false);  // nothing released: the storage grows to hold it all
}

TEST(SampleStream, ErrorsEndTheStream) {
  SampleStream s;
  s.Finish("broken");
  EXPECT_FALSE(s.WaitFormat());
  auto v = s.Wait(0);
  EXPECT_TRUE(v.done);
  EXPECT_EQ(v.error, "broken");
}

TEST(DecodeRequest, StreamsTheSongsSamples) {
  AudioClipPtr whole = AudioDecoder::DecodeFile(test::Fixture("beatmap/drums.mp3"), "drums");
  DecodeRequest request(test::Fixture("beatmap/drums.mp3"), 1 << 15);
  size_t have = 0;
  std::vector<float> got;
  for (;;) {
    auto v = request.stream()->Wait(have);
    got.insert(got.end(), v.data() + (have - v.base), v.data() + (v.count - v.base));
    have = v.count;
    request.stream()->Release(have);
    if (v.done) break;
  }
  EXPECT_TRUE(request.isDone());
  EXPECT_EQ(request.error(), "");
  EXPECT_EQ(got, whole->data());

  DecodeRequest missing("/nonexistent/song.mp3");
  EXPECT_FALSE(missing.stream()->WaitFormat());
  // The error has to name the path that could not be opened.
  EXPECT_NE(missing.error().find("/nonexistent/song.mp3"), std::string::npos);
}

}  // namespace
}  // namespace pf
