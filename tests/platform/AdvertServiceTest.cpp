// The local test advert service driven frame by frame in the headless runtime.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/services/LocalAdvertService.h"
#include "platform/Settings.h"
#include "platform/services/TestAdvert.h"
#include "platform/headless/HeadlessBackend.h"

namespace pf {
namespace {

struct Recorder : AdvertListener {
  std::vector<std::string> events;
  bool removeSelfOnFinish = false;
  void OnAdvertReady(const std::string& p) override { events.push_back("ready " + p); }
  void OnAdvertError(const std::string& m) override { events.push_back("error"); }
  void OnAdvertStart(const std::string& p) override { events.push_back("start " + p); }
  void OnAdvertFinish(const std::string& p, AdvertResult r) override {
    events.push_back(std::string("finish ") + p + " " + ToString(r) + " @" +
                     std::to_string(Engine::Get().frameCount()));
    if (removeSelfOnFinish) AdvertService::Get().RemoveListener(this);
  }
};

class AdvertServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::ClearAll();
    AdvertService::Install(std::make_unique<LocalAdvertService>());
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f));
    engine->RegisterScene("A", [](Scene& s) { s.CreateObject("a"); });
    engine->RegisterScene("B", [](Scene& s) { s.CreateObject("b"); });
    engine->LoadSceneNow("A");
    AdvertService::Get().AddListener(&rec);
  }
  void TearDown() override {
    AdvertService::Get().RemoveListener(&rec);
    engine.reset();
    AdvertService::Install(nullptr);
    Settings::ClearAll();
  }
  LocalAdvertService& ads() { return static_cast<LocalAdvertService&>(AdvertService::Get()); }
  std::unique_ptr<Engine> engine;
  Recorder rec;
};

TEST_F(AdvertServiceTest, WatchedAdvertFinishesAtItsEndAndSurvivesASceneChange) {
  ads().Initialize("game-1", true);
  engine->Step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready rewardedVideo", "ready interstitial"}));
  rec.events.clear();
  ads().Show("rewardedVideo");
  ASSERT_NE(ads().showing(), nullptr);
  EXPECT_FALSE(ads().IsReady("interstitial"));
  engine->LoadScene("B");
  engine->StepFrames(700);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start rewardedVideo", "finish rewardedVideo finished @601"}));
  EXPECT_EQ(ads().showing(), nullptr);
  EXPECT_EQ(engine->Find("Advert"), nullptr);
}

TEST_F(AdvertServiceTest, SkipIsOnlyPossibleAfterTheSkipDelay) {
  Settings::Set("ads_auto", "none");
  ads().Initialize("game-1", true);
  ads().Show("interstitial");
  engine->StepFrames(100);
  ads().showing()->Skip();  // 1 s in: too early
  ads().showing()->Close();
  engine->StepFrames(250);
  ASSERT_NE(ads().showing(), nullptr);
  EXPECT_TRUE(ads().showing()->canSkip());
  EXPECT_EQ(ads().showing()->secondsLeft(), 3);
  ads().showing()->Skip();
  engine->Step();
  EXPECT_EQ(rec.events.back(), "finish interstitial skipped @350");
}

TEST_F(AdvertServiceTest, NoFillAndUninitialisedServiceReportErrorThenFailedAtTheStartOfTheNextFrame) {
  ads().Show("rewardedVideo");
  engine->Step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error", "finish rewardedVideo failed @0"}));
  rec.events.clear();
  Settings::Set("ads_mode", "fail");
  ads().Initialize("game-1", true);
  EXPECT_FALSE(ads().IsReady("rewardedVideo"));
  ads().Show("rewardedVideo");
  EXPECT_EQ(ads().showing(), nullptr);
  engine->Step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error", "finish rewardedVideo failed @1"}));
}

TEST_F(AdvertServiceTest, AReplacedServiceTellsNothingAfterItIsGone) {
  ads().Initialize("game-1", true);
  ads().Show("rewardedVideo");  // ready and start notices are now waiting for the next frame
  AdvertService::Install(std::make_unique<LocalAdvertService>());
  engine->Step();
  EXPECT_TRUE(rec.events.empty());
  engine->StepFrames(700);  // the old advert ends without its service
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(AdvertServiceTest, ListenersMayRemoveThemselvesWhileBeingToldAndDestroyedOnesAreForgotten) {
  Settings::Set("ads_auto", "skip");
  ads().Initialize("game-1", true);
  Recorder second;
  second.removeSelfOnFinish = true;
  AdvertService::Get().AddListener(&second);
  { Recorder gone; AdvertService::Get().AddListener(&gone); }
  EXPECT_EQ(AdvertService::Get().listenerCount(), 2);
  ads().Show("rewardedVideo");
  engine->StepFrames(400);
  EXPECT_EQ(second.events.back(), "finish rewardedVideo skipped @300");
  EXPECT_EQ(rec.events.back(), "finish rewardedVideo skipped @300");
  EXPECT_EQ(AdvertService::Get().listenerCount(), 1);
}

}  // namespace
}  // namespace pf
