// The letter item and its countdown, the goal's seals, the firework burst, the screen shaker and
// the combo detector.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerWorld.h"
#include "gameplay/ComboDetector.h"
#include "gameplay/Countdown.h"
#include "gameplay/Firework.h"
#include "gameplay/PoolObject.h"
#include "gameplay/ScreenShaker.h"
#include "platform/draw/TextMesh.h"

namespace pf {
namespace {

class EffectsTest : public ::testing::Test {
 protected:
  test::PlayerWorld w;
};

// Seconds, as frames of 10 ms.
int Frames(float seconds) { return static_cast<int>(std::lround(seconds / 0.01f)); }

TEST_F(EffectsTest, UncollectedItemIsHiddenForTheCountdownThenShownForItsDuration) {
  w.Load();
  Item& item = *w.item;
  auto& collider = *item.GetComponent<CircleCollider2D>();
  item.gameObject().SetActive(true);  // the controller does this when the level starts
  ASSERT_FALSE(item.enabled());
  ASSERT_TRUE(item.GetComponent<Countdown>()->enabled());

  // Hidden 10 s, shown 13 s, hidden 10 s, shown again: checked a little inside each phase.
  struct Phase {
    float until;
    bool shown;
  };
  const Phase phases[] = {{10, false}, {23, true}, {33, false}, {46, true}};
  float now = 0;
  Vec3 firstPlace;
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.until);
    w.Frames(Frames(p.until - now - 0.05f));
    EXPECT_EQ(item.enabled(), p.shown);
    EXPECT_EQ(collider.enabled(), p.shown);
    EXPECT_EQ(item.GetComponent<Countdown>()->enabled(), !p.shown);
    if (p.shown) {
      EXPECT_EQ(item.text->text(), "?");
      Vec3 at = item.transform().position();
      // Inside the ellipse of its bound.
      float e = (at.x / item.bound.x) * (at.x / item.bound.x) + (at.y / item.bound.y) * (at.y / item.bound.y);
      EXPECT_LE(e, 1.0001f);
      if (p.until < 30) {
        firstPlace = at;
      } else {
        EXPECT_NE(at, firstPlace);  // a new place each time
      }
    }
    w.Frames(Frames(0.1f));
    EXPECT_EQ(item.enabled(), !p.shown);
    now = p.until + 0.05f;
  }
}

TEST_F(EffectsTest, CollectingTakesARandomLetterAndStartsTheCountdown) {
  w.Load();
  Item& item = *w.item;
  item.gameObject().SetActive(true);
  item.SetEnabled(true);
  Quest& letters = *QuestSystem::Get().questpool[0];
  letters.current = 0;
  item.chars = "Q";
  item.Collect();
  EXPECT_EQ(item.text->text(), "Q");
  EXPECT_EQ(item.cached, "Q");
  EXPECT_FALSE(item.enabled());
  EXPECT_TRUE(item.GetComponent<Countdown>()->enabled());
  EXPECT_TRUE(w.Clips(item.gameObject()).IsPlaying(Item::kCollectClip));
  EXPECT_FALSE(item.GetComponent<CircleCollider2D>()->enabled());
  EXPECT_EQ(letters.current, 1);

  // Letters are drawn from the whole set, whatever the song.
  item.chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 200; ++i) item.Collect();
  std::string seen = item.cached;
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(EffectsTest, SwitchingTheItemOffStartsTheCountdownAndOnShowsItAtOnce) {
  w.Load();
  Item& item = *w.item;
  item.gameObject().SetActive(true);
  item.SetEnabled(true);
  w.Frames(5);
  Vec3 before = item.transform().position();
  item.gameObject().SetActive(false);
  EXPECT_TRUE(item.GetComponent<Countdown>()->enabled());
  item.gameObject().SetActive(true);
  EXPECT_TRUE(item.isActiveAndEnabled());
  EXPECT_NE(item.transform().position(), before);
  EXPECT_EQ(item.timer, 0);
  EXPECT_EQ(item.GetComponent<Countdown>()->timer, 0);
}

TEST_F(EffectsTest, ItemAndCountdownTakeTheirDurationsFromTheCatalogue) {
  SongConfig::instance->itemDuration = 2;
  SongConfig::instance->itemCountdown = 1;
  w.Load();
  Item& item = *w.item;
  item.gameObject().SetActive(true);
  w.Frames(Frames(1.05f));
  EXPECT_TRUE(item.enabled());
  w.Frames(Frames(2));
  EXPECT_FALSE(item.enabled());
  EXPECT_EQ(item.duration, 2);
  EXPECT_EQ(item.GetComponent<Countdown>()->duration, 1);
}

TEST_F(EffectsTest, GoalSealsTurnInOppositeDirections) {
  w.Load();
  Goal& goal = *w.goal;
  goal.Play([] {});
  w.Frames(50);
  float a = goal.seals[0]->transform().localEulerAngles().z;
  float b = goal.seals[1]->transform().localEulerAngles().z;
  float turned = goal.rotSpeed * 0.5f;
  EXPECT_NEAR(a, turned, 0.05f);
  EXPECT_NEAR(b, 360 - turned, 0.05f);
}

// A burst as a firework shell carries it: a pooled object whose first child is the spark.
GameObject& MakeBurst(Engine& engine, int count, float max) {
  GameObject& root = engine.CreateObject("firework");
  root.SetActive(false);
  root.AddComponent<PoolObject>();
  auto& burst = root.AddComponent<Firework>();
  burst.count = count;
  burst.max = max;
  burst.SetEnabled(false);
  GameObject& spark = engine.CreateObject("spark", &root);
  spark.AddComponent<CircleCollider2D>(0.04f);
  root.transform().SetPosition({0.5f, 0.5f, 0});
  return root;
}

TEST_F(EffectsTest, FireworkRingGrowsAndReturnsTheShellPastItsRadius) {
  w.Load();
  GameObject& root = MakeBurst(*w.engine, 4, 0.5f);
  root.SetActive(true);  // created: the sparks are copied
  ASSERT_EQ(root.childCount(), 5);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(root.GetChild(i)->name(), std::to_string(i));
    EXPECT_FALSE(root.GetChild(i)->activeSelf());
  }
  auto& burst = *root.GetComponent<Firework>();
  burst.SetEnabled(true);  // the shell has landed
  // The sparks show on the ring at once (radius 0: the burst's centre), not where their copies
  // were made, before any frame step has spread them.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(root.GetChild(i)->activeSelf());
    EXPECT_EQ(root.GetChild(i)->transform().position(), root.transform().position());
  }
  w.Frames(25);
  EXPECT_NEAR(burst.radius, 0.25f, 1e-4);
  // Spark 1 is a quarter turn clockwise from straight up; the template and spark 4 are straight up.
  Vec3 p1 = root.GetChild(1)->transform().localPosition();
  EXPECT_NEAR(p1.x, 0.25f, 1e-4);
  EXPECT_NEAR(p1.y, 0, 1e-4);
  Vec3 p4 = root.GetChild(4)->transform().localPosition();
  EXPECT_NEAR(p4.x, 0, 1e-4);
  EXPECT_NEAR(p4.y, 0.25f, 1e-4);
  EXPECT_EQ(root.GetChild(0)->transform().localPosition(), (Vec3{0, burst.radius, 0}));

  w.Frames(26);
  EXPECT_FALSE(root.activeSelf());  // back in its pool
  EXPECT_EQ(burst.radius, 0);
  EXPECT_FALSE(burst.enabled());
  EXPECT_FALSE(root.GetChild(1)->activeSelf());
  EXPECT_EQ(GameManager::instance->score, 10);  // counted as passed
}

TEST_F(EffectsTest, FireworkWithOneSparkPutsBothStraightUp) {
  w.Load();
  GameObject& root = MakeBurst(*w.engine, 1, 1);
  root.SetActive(true);
  auto& burst = *root.GetComponent<Firework>();
  burst.Spread(0.3f);
  for (int i = 0; i <= 1; ++i) {
    Vec3 p = root.GetChild(i)->transform().localPosition();
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0.3f, 1e-6);
  }
}

TEST_F(EffectsTest, ShakerJittersForItsDurationThenRestoresExactly) {
  w.Load();
  GameObject& camera = w.engine->CreateObject("camera");
  camera.transform().SetPosition({0.25f, -0.5f, -10});
  auto& shaker = AddShaker(camera);
  shaker.duration = 0.1f;
  shaker.amount = 0.05f;
  shaker.SetEnabled(true);
  const Vec3 rest = camera.transform().position();
  int moved = 0;
  for (int i = 0; i < 10; ++i) {
    w.Frames(1);
    Vec3 p = camera.transform().position();
    if (p != rest) ++moved;
    EXPECT_LE((p - rest).magnitude(), 0.05f + 1e-6f);
    if (i == 4) shaker.SetEnabled(true);  // already running: not restarted
  }
  EXPECT_GE(moved, 9);
  w.Frames(3);
  EXPECT_EQ(camera.transform().position(), rest);
  EXPECT_FALSE(shaker.enabled());
}

TEST_F(EffectsTest, ComboKeepsARunOfOneTypeWithinItsInterval) {
  ComboDetector combo;
  combo.interval = 0.5f;
  EXPECT_EQ(combo.Process(2, 1.0f), 0);
  EXPECT_EQ(combo._type, 2);
  EXPECT_EQ(combo._time, 1.0f);
  combo.Process(2, 1.5f);  // exactly the interval later: the same run
  EXPECT_EQ(combo._time, 1.0f);
  combo.Process(2, 1.5625f);
  EXPECT_EQ(combo._time, 1.5625f);
  combo.Process(3, 1.6f);
  EXPECT_EQ(combo._type, 3);
  EXPECT_EQ(combo._time, 1.6f);
}

}  // namespace
}  // namespace pf
