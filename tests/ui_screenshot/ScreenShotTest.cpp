// The capture tool: Return saves numbered pictures into the persistent data folder, one tool per
// process across scene loads. The backend here records its captures (the real capture to JPEG is
// checked in a window by the sdl_window tests).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/TestSupport.h"
#include "ui/ScreenShot.h"

namespace pf {
namespace {

class CapturingBackend : public HeadlessBackend {
 public:
  bool CaptureScreen(const std::string& path, int scale) override {
    captured.push_back(path);
    scales.push_back(scale);
    if (!works) return false;
    test::WriteFile(path, "picture");
    return true;
  }
  std::vector<std::string> captured;
  std::vector<int> scales;
  bool works = true;
};

class ScreenShotTest : public ::testing::Test {
 protected:
  ScreenShotTest() {
    auto b = std::make_unique<CapturingBackend>();
    backend = b.get();
    engine = std::make_unique<Engine>(std::move(b));
    // Both scenes bring a capture tool along, as the play scene does.
    for (const char* name : {"A", "B"})
      engine->RegisterScene(name, [](Scene& s) {
        s.CreateObject("content");
        s.CreateObject("ScreenShot").AddComponent<ScreenShot>();
      });
    engine->LoadSceneNow("A");
    engine->Step();
    Log::ClearLines();
  }
  ~ScreenShotTest() override { engine.reset(); }

  void Press(Key key) {
    backend->PressKey(key);
    engine->Step();
  }

  test::ScopedSaveFolder save;
  std::unique_ptr<Engine> engine;
  CapturingBackend* backend = nullptr;
};

TEST_F(ScreenShotTest, EachReturnSavesTheNextNumberedPictureInTheDataFolder) {
  Press(Key::Return);
  Press(Key::Space);  // other keys take nothing
  engine->StepFrames(3);
  Press(Key::Return);
  Press(Key::Return);
  ASSERT_EQ(backend->captured.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string path = Paths::Combine(save.path(), std::to_string(i) + ".jpg");
    EXPECT_EQ(backend->captured[static_cast<size_t>(i)], path);
    EXPECT_TRUE(Paths::Exists(path));
    EXPECT_TRUE(Log::Contains(path)) << "each path goes to the log";
  }
  EXPECT_EQ(ScreenShot::instance->id, 3);
}

TEST_F(ScreenShotTest, TheFirstToolOutlivesSceneLoadsAndKeepsCounting) {
  ScreenShot* first = ScreenShot::instance;
  ASSERT_NE(first, nullptr);
  Press(Key::Return);
  engine->LoadScene("B");
  engine->StepFrames(2);
  // The copy that came with the new scene removed itself; the first one goes on.
  EXPECT_EQ(ScreenShot::instance, first);
  EXPECT_EQ(engine->FindObjectsOfType<ScreenShot>(true).size(), 1u);
  EXPECT_NE(engine->Find("content"), nullptr);
  Press(Key::Return);
  ASSERT_EQ(backend->captured.size(), 2u) << "one picture a press, not one a tool";
  EXPECT_EQ(backend->captured[1], Paths::Combine(save.path(), "1.jpg"));
}

TEST_F(ScreenShotTest, AFailedCaptureIsLoggedAndTheNumberingGoesOn) {
  backend->works = false;
  Press(Key::Return);
  EXPECT_TRUE(Log::Contains("could not be captured", true));
  backend->works = true;
  ScreenShot::instance->scale = 2;
  Press(Key::Return);
  ASSERT_EQ(backend->captured.size(), 2u);
  EXPECT_EQ(backend->scales, (std::vector<int>{1, 2}));
  EXPECT_EQ(backend->captured[1], Paths::Combine(save.path(), "1.jpg"));
  EXPECT_TRUE(Paths::Exists(backend->captured[1]));
}

}  // namespace
}  // namespace pf
