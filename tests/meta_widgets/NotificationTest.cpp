// The notification toast: queued messages one after another, each with its opening clip, its
// time open, its closing clip and the pause after it.
#include <cmath>

#include "WidgetFixture.h"

namespace pf::test {
namespace {

class NotificationTest : public WidgetFixture {
 protected:
  Notification& toast() { return *w.notification; }
  ClipPlayer& clips() { return *toast().GetComponent<ClipPlayer>(); }
  GameObject& visible() { return *toast().gameObject().GetChild(0); }
  // Frames of the fixed 10 ms step.
  static int Frames(float seconds) { return static_cast<int>(std::lround(seconds / 0.01f)); }
};

TEST_F(NotificationTest, MessagesAppendedAtOnceShowOneAfterAnother) {
  engine->LoadSceneNow("Menu");
  EXPECT_EQ(visible().name(), "toast");
  const int open = Frames(clips().ClipLength(Notification::kOpenClip));
  const int close = Frames(clips().ClipLength(Notification::kCloseClip));
  const int shown = Frames(toast().duration);
  const int pause = Frames(toast().delay);
  toast().Append("one");
  toast().Append("two");
  toast().Append("three");

  // Frame by frame: which message the label holds and which clip plays.
  struct Sample {
    std::string text;
    std::string clip;
    Vec3 scale;
  };
  std::vector<Sample> frames;
  const int cycle = open + shown + close + pause;
  for (int f = 0; f < 3 * cycle + 50; ++f) {
    engine->Step();
    frames.push_back({Label(toast().content), std::string(clips().currentClip()), visible().transform().localScale()});
  }
  const char* messages[] = {"one", "two", "three"};
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(messages[m]);
    const int start = m * cycle;
    EXPECT_EQ(frames[start].text, messages[m]);
    if (start > 0) {
      EXPECT_EQ(frames[start - 1].text, messages[m - 1]) << "the next message waits for the pause";
    }
    EXPECT_EQ(frames[start].clip, Notification::kOpenClip);
    EXPECT_EQ(frames[start + open - 1].clip, Notification::kOpenClip);
    EXPECT_EQ(frames[start + open].clip, "");
    EXPECT_EQ(frames[start + open + shown - 1].clip, "");
    EXPECT_EQ(frames[start + open + 1].scale, Vec3::one()) << "open";
    EXPECT_EQ(frames[start + open + shown].clip, Notification::kCloseClip);
    EXPECT_EQ(frames[start + open + shown + close - 1].clip, Notification::kCloseClip);
    EXPECT_EQ(frames[start + open + shown + close].clip, "");
    EXPECT_EQ(frames[start + cycle - 1].scale.y, 0) << "shut during the pause";
  }
  EXPECT_EQ(frames.back().text, "three");
  EXPECT_EQ(frames.back().clip, "");
  EXPECT_TRUE(toast().queue.empty());
}

TEST_F(NotificationTest, TheToastStartsCollapsedAndStaysShutWithNothingQueued) {
  OpenMenu();
  EXPECT_EQ(visible().transform().localScale(), (Vec3{0, 0, 1}));
  engine->StepFrames(300);
  EXPECT_FALSE(clips().IsPlaying());
  EXPECT_EQ(Label(toast().content), "");
  // A message queued later opens at once.
  toast().Append("late");
  engine->Step();
  EXPECT_EQ(Label(toast().content), "late");
  EXPECT_TRUE(clips().IsPlaying(Notification::kOpenClip));
}

}  // namespace
}  // namespace pf::test
