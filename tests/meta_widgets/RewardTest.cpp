// The reward animation: the whole pending reward in one payout, the fan of coin sprites and their
// flight, the coins reaching the balance, the quests and the save file only at the end, and a
// payout cut short by a scene change.
#include <cmath>

#include "WidgetFixture.h"

namespace pf::test {
namespace {

constexpr float kPi = 3.1415927f;

class RewardTest : public WidgetFixture {
 protected:
  Reward& reward() { return *w.reward; }
  int ShownSprites() {
    int n = 0;
    for (auto& c : reward().coins) n += c && c->activeSelf();
    return n;
  }
  Vec3 Local(const Ref<GameObject>& o) { return o->transform().localPosition(); }
  // Steps until the payout under way has hidden its sprites.
  bool WaitPayoutEnd() {
    return engine->StepUntil([this] { return ShownSprites() == 0; }, 1000);
  }
  // Starts the next process on the same save file.
  void Restart() {
    engine.reset();
    ResetProcess();
    SongConfig::instance = SongConfig::Parse(SongConfig::PackagedText());
    StartEngine();
  }
};

TEST_F(RewardTest, ThreeCoinsFlyThreeSpritesAndReachTheBalanceAtTheEnd) {
  Quest& earn = Draw(0, 1, 0);  // earn 20 coins
  wallet().AddPendingReward(3);
  OpenMenu();
  ASSERT_EQ(reward().coins.size(), 10u);
  EXPECT_EQ(wallet().pendingReward, 0) << "the payout takes the whole pending reward at once";
  EXPECT_EQ(ShownSprites(), 3);
  EXPECT_EQ(Local(reward().coins[0]), Local(reward().begin));
  engine->StepFrames(5);
  EXPECT_EQ(Label(w.notification->content), Format("NOTIF_EARN", "3"));

  // Through the delay, the fan-out and the flight the balance stays where it was.
  const Vec3 p = Local(reward().begin), e = Local(reward().end);
  while (Local(reward().coins[0]) == p) {
    EXPECT_EQ(wallet().coin, 50);
    engine->Step();
  }
  const int fanFrames = static_cast<int>(std::ceil(reward().duration1 / 0.01f));
  float widest[3] = {0, 0, 0};
  Vec3 atWidest[3];
  for (int f = 0; f < fanFrames; ++f) {
    for (int i = 0; i < 3; ++i) {
      const Vec3 q = Local(reward().coins[i]);
      const float d = (q - p).magnitude();
      if (d > widest[i]) widest[i] = d, atWidest[i] = q;
    }
    EXPECT_EQ(wallet().coin, 50);
    engine->Step();
  }
  // The fan: sprite i on the arc of radius `range` at angle (wideness*pi/c)*(i - c/2).
  for (int i = 0; i < 3; ++i) {
    const float theta = (reward().wideness * kPi / 3) * (static_cast<float>(i) - 1.5f);
    const Vec3 d = p + Vec3{std::sin(theta), std::cos(theta), 0} * reward().range;
    EXPECT_NEAR(widest[i], reward().range, reward().range * 0.03f) << i;
    EXPECT_LT((atWidest[i] - d).magnitude(), reward().range * 0.05f) << i;
  }
  bool middleLed = false;
  Vec3 last[3];
  while (ShownSprites() > 0) {
    EXPECT_EQ(wallet().coin, 50);
    for (int i = 0; i < 3; ++i) last[i] = Local(reward().coins[i]);
    if ((last[1] - e).magnitude() + 20 < (last[0] - e).magnitude()) middleLed = true;
    engine->Step();
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_LT((last[i] - e).magnitude(), 0.25f * (p - e).magnitude()) << "sprite " << i << " ends near the coin display";
  EXPECT_TRUE(middleLed) << "the middle of the fan leads the flight";

  EXPECT_EQ(wallet().coin, 53);
  EXPECT_EQ(earn.current, 3);
  EXPECT_EQ(Label(w.coin->coin), "53");
  Restart();
  EXPECT_EQ(KeyValueStore::Get().GetInt("coin", -1), 53);
  EXPECT_EQ(wallet().coin, 53);
}

TEST_F(RewardTest, MoreCoinsThanSpritesFlyEverySpriteOnceAndPayTheFullAmount) {
  Quest& earn = Draw(0, 1, 0);
  wallet().AddPendingReward(25);
  OpenMenu();
  EXPECT_EQ(ShownSprites(), 10);
  ASSERT_TRUE(engine->StepUntil([this] { return wallet().coin != 50; }, 1000));
  EXPECT_EQ(wallet().coin, 75);
  EXPECT_EQ(earn.current, 25);
  EXPECT_FALSE(earn.IsActive());
  // The completed quest's reward (2 coins) is the next payout, which starts at once.
  EXPECT_EQ(wallet().pendingReward, 0);
  EXPECT_EQ(ShownSprites(), 2);
  ASSERT_TRUE(WaitPayoutEnd());
  EXPECT_EQ(wallet().coin, 77);
}

TEST_F(RewardTest, RewardsGatheredWithoutAnAnimationArePaidAsOneWithOneMessage) {
  engine->LoadSceneNow("Empty");
  engine->Step();
  Draw(0, 0, 0);  // collect 20 letters: reward 2
  wallet().AddPendingReward(3);  // a rank's coins
  QuestSystem::Get().COLLECT(20);
  EXPECT_EQ(wallet().pendingReward, 5);

  OpenMenu();
  EXPECT_EQ(wallet().pendingReward, 0);
  EXPECT_EQ(ShownSprites(), 5);
  std::vector<std::string> shown;
  while (ShownSprites() > 0) {
    const std::string text = Label(w.notification->content);
    if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
    engine->Step();
  }
  EXPECT_EQ(wallet().coin, 55);
  EXPECT_EQ(shown, std::vector<std::string>{Format("NOTIF_EARN", "5")});
  EXPECT_TRUE(w.notification->queue.empty());
}

TEST_F(RewardTest, OnlyTheFirstPayoutWaitsTheDelay) {
  // Frames from the start of a payout to the first motion of a sprite.
  auto framesToMotion = [this] {
    const Vec3 p = Local(reward().begin);
    int frames = 0;
    while (Local(reward().coins[0]) == p && frames < 500) {
      engine->Step();
      ++frames;
    }
    return frames;
  };
  const float delay = 0.6f;
  wallet().AddPendingReward(2);
  OpenMenu();
  EXPECT_LT(reward().delay, delay) << "the delay counts down in place from the first frame";
  // The delay, then the first fan-out frame, which still shows the sprites at the start.
  EXPECT_NEAR(framesToMotion(), delay / 0.01f, 2.5);
  ASSERT_TRUE(WaitPayoutEnd());
  EXPECT_LE(reward().delay, 0);

  wallet().AddPendingReward(2);
  engine->Step();
  EXPECT_EQ(ShownSprites(), 2);
  EXPECT_LE(framesToMotion(), 2);
  ASSERT_TRUE(WaitPayoutEnd());
  EXPECT_EQ(wallet().coin, 54);
}

TEST_F(RewardTest, APayoutCutShortByASceneChangeIsCreditedAtOnceAndSurvivesARestart) {
  Quest& earn = Draw(0, 1, 0);
  wallet().AddPendingReward(7);
  OpenMenu();
  engine->StepFrames(90);  // past the delay, in the fan-out
  ASSERT_EQ(ShownSprites(), 7);
  EXPECT_EQ(wallet().coin, 50);
  EXPECT_EQ(wallet().pendingReward, 0);

  engine->LoadScene("Empty");
  engine->Step();
  EXPECT_EQ(engine->sceneName(), "Empty");
  EXPECT_EQ(wallet().coin, 57);
  EXPECT_EQ(earn.current, 7);
  EXPECT_TRUE(Log::Contains("payout of 7 coins cut short"));

  Restart();
  EXPECT_EQ(wallet().coin, 57);
  EXPECT_EQ(KeyValueStore::Get().GetInt("coin", -1), 57);
}

TEST_F(RewardTest, SwitchedOffMidFlightItCreditsTheCoinsAndWhenBackItPaysAgain) {
  wallet().AddPendingReward(4);
  OpenMenu();
  engine->StepFrames(150);
  ASSERT_GT(ShownSprites(), 0);
  reward().gameObject().SetActive(false);
  EXPECT_EQ(wallet().coin, 54);
  engine->StepFrames(10);
  reward().gameObject().SetActive(true);
  wallet().AddPendingReward(1);
  engine->Step();
  EXPECT_EQ(ShownSprites(), 1);
  ASSERT_TRUE(WaitPayoutEnd());
  EXPECT_EQ(wallet().coin, 55);
}

}  // namespace
}  // namespace pf::test
