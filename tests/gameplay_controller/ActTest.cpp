// Obstacle acts: each one's motion and the condition on which it returns to its pool.
#include <gtest/gtest.h>

#include <cmath>

#include "World.h"
#include "gameplay/ActPattern.h"
#include "gameplay/Bullet.h"
#include "gameplay/Firework.h"
#include "platform/anim/ClipPlayer.h"

namespace pf {
namespace {

using test::MakeSlots;

// 1/64 s frames: positions add up exactly in binary, so frame counts are exact.
constexpr float kStep = 1.0f / 64;

class ActTest : public ::testing::Test {
 protected:
  ActTest() : world(1280, 720, 11) { world.backend->SetStep(kStep); }

  // A scene with a controller and one pool of `kind`; `dress` adds the act to the template.
  void Build(const std::string& kind, Vec3 slotAt, const std::function<void(GameObject&)>& dress) {
    world.Load([&](Scene& s) {
      GameObject& t = s.CreateObject(kind);
      dress(t);
      if (!t.GetComponent<PoolObject>()) t.AddComponent<PoolObject>();
      t.SetActive(false);
      tmpl = &t;
      slots = &MakeSlots(s, "slots", {slotAt});
      auto& gm = s.CreateObject("controller").AddComponent<GameManager>();
      gm.patterns.push_back(test::MakePool(t, *slots));
    });
    world.Frames(1);  // a frame has run, so activations see a real time step
    GameManager::instance->patterns[0].Init();
  }
  GameObject& Spawn() {
    GameObject* o = GameManager::instance->patterns[0].SpawnNearest(slots->GetChild(0)->transform().position());
    EXPECT_NE(o, nullptr);
    return *o;
  }
  bool Returned(const GameObject& o) const {
    return !o.activeSelf() && slots->GetChild(0)->activeSelf() &&
           GameManager::instance->patterns[0].available.size() == 1;
  }
  // Frames until `o` is back in its pool (-1: not within `limit`).
  int FramesToReturn(const GameObject& o, int limit = 2000) {
    for (int i = 0; i <= limit; ++i) {
      if (Returned(o)) return i;
      world.Frames(1);
    }
    return -1;
  }
  static ActPattern& Act(GameObject& t, int type, Vec3 speed = {}, Vec3 rotation = {}) {
    auto& a = t.AddComponent<ActPattern>();
    a.type = type;
    a.speed = speed;
    a.rotation = rotation;
    return a;
  }
  static ClipPlayer& Clip(GameObject& t, float length) {
    auto& c = t.AddComponent<ClipPlayer>();
    c.AddClip(pf::Clip("warn", length));
    return c;
  }

  test::World world;
  GameObject* tmpl = nullptr;
  GameObject* slots = nullptr;
};

TEST_F(ActTest, SawFallsAndSpinsUntilItsYIsNoLongerAboveTheFloorWhateverItsOddType) {
  for (int type : {0, 6, -1}) {
    Build("saw", {0.5f, 0}, [&](GameObject& t) { Act(t, type, {0, -1, 0}, {0, 0, 90}); });
    GameObject& saw = Spawn();
    // The first move happens during the activation: 64 moves of 1/64 reach exactly -1, and the
    // check on the next frame returns it.
    EXPECT_FLOAT_EQ(saw.transform().position().y, -kStep);
    world.Frames(32);
    EXPECT_FLOAT_EQ(saw.transform().position().x, 0.5f);
    EXPECT_NEAR(saw.transform().eulerAngles().z, 33 * 90 * kStep, 1e-2) << "spins about its own axis";
    EXPECT_EQ(FramesToReturn(saw), 32) << "type " << type;
    EXPECT_FLOAT_EQ(saw.transform().position().y, -1);
  }
}

TEST_F(ActTest, SawPlacedOnTheFloorReturnsDuringItsOwnActivation) {
  Build("saw", {0, -1}, [&](GameObject& t) { Act(t, 0, {0, -1, 0}); });
  GameObject& saw = Spawn();
  EXPECT_TRUE(Returned(saw));
  EXPECT_EQ(GameManager::instance->score, 10);
}

TEST_F(ActTest, SawChainWaitsAFrameJoinsItsGroupSpinsOnlyItsLinksAndLeavesOnReturn) {
  Build("sawchain", {0, 0}, [&](GameObject& t) {
    Act(t, 5, {0, -2, 0}, {0, 0, 64});
    for (int i = 0; i < 3; ++i) t.CreateChild("link").transform().SetLocalPosition({0.2f * static_cast<float>(i - 1), 0});
  });
  GameObject& chain = Spawn();
  EXPECT_TRUE(PatternGroup::sawChains.empty());
  EXPECT_FLOAT_EQ(chain.transform().position().y, 0) << "no move on the activation frame";
  world.Frames(1);
  ASSERT_EQ(PatternGroup::sawChains.size(), 1u);
  EXPECT_EQ(PatternGroup::sawChains[0].get(), &chain);
  world.Frames(3);  // the joining frame moves too: four moves by now
  EXPECT_FLOAT_EQ(chain.transform().position().y, -4 * 2 * kStep);
  EXPECT_NEAR(chain.GetChild(0)->transform().localEulerAngles().z, 4.0f, 1e-3);
  EXPECT_NEAR(chain.transform().eulerAngles().z, 0, 1e-4);
  EXPECT_EQ(FramesToReturn(chain), 29);  // 32 moves in all reach -1
  EXPECT_TRUE(PatternGroup::sawChains.empty());
}

TEST_F(ActTest, WormsCrawlToTheMirrorPointFromEitherSideWithTheWholeVelocityFlipped) {
  struct Case {
    float x;
    float endX;
    float dy;  // y change per second
  };
  for (Case c : {Case{-1, 1, 0.5f}, Case{1, -1, -0.5f}}) {
    Build("worm", {c.x, 0}, [&](GameObject& t) { Act(t, 4, {2, 0.5f, 0}); });
    GameObject& worm = Spawn();
    world.Frames(1);
    ASSERT_EQ(PatternGroup::worms.size(), 1u);
    // 2 units at 2 units/s: 64 moves, the check after the last one returns it.
    int frames = FramesToReturn(worm);
    EXPECT_EQ(frames, 64) << c.x;
    EXPECT_FLOAT_EQ(worm.transform().position().x, c.endX);
    EXPECT_FLOAT_EQ(worm.transform().position().y, c.dy);
    EXPECT_TRUE(PatternGroup::worms.empty());
  }
}

TEST_F(ActTest, WormAtTheCentreJoinsLeavesAndReturnsOnItsSecondFrame) {
  Build("worm", {0, 0.3f}, [&](GameObject& t) { Act(t, 4, {2, 0, 0}); });
  GameObject& worm = Spawn();
  EXPECT_FALSE(Returned(worm));
  world.Frames(1);
  EXPECT_TRUE(Returned(worm));
  EXPECT_TRUE(PatternGroup::worms.empty());
}

TEST_F(ActTest, BoxLivesExactlyAsLongAsItsClipAtARandomScaleWithoutTheSlotsRotation) {
  Build("box", {0.3f, 0.2f}, [&](GameObject& t) {
    Clip(t, 0.5f);  // before the act, so it already plays when the act looks
    Act(t, 2).scale = {0.5f, 0.75f, 0};
  });
  slots->GetChild(0)->transform().SetEulerAngles({0, 0, 40});
  GameObject& box = Spawn();
  float s = box.transform().localScale().x;
  EXPECT_GE(s, 0.5f);
  EXPECT_LE(s, 0.75f);
  EXPECT_EQ(box.transform().localScale(), (Vec3{s, s, s}));
  EXPECT_NEAR(box.transform().eulerAngles().z, 0, 1e-4);
  EXPECT_EQ(FramesToReturn(box), 32);  // 0.5 s of 1/64 s frames
}

TEST_F(ActTest, BoxWhoseClipIsNotPlayingReturnsAtOnce) {
  Build("box", {0, 0}, [&](GameObject& t) {
    Act(t, 2).scale = {1, 1, 0};
    Clip(t, 0.5f);  // after the act: it starts too late to be seen
  });
  EXPECT_TRUE(Returned(Spawn()));
  Build("box", {0, 0}, [&](GameObject& t) { Act(t, 2).scale = {1, 1, 0}; });
  EXPECT_TRUE(Returned(Spawn())) << "no clip player at all";
}

TEST_F(ActTest, FlowerWithoutChildrenReturnsAtOnce) {
  Build("flower", {0, 0}, [&](GameObject& t) { Act(t, 3, {1, 1, 0.5f}, {270, 270, 0}); });
  EXPECT_TRUE(Returned(Spawn()));
}

TEST_F(ActTest, FlowerReleasesPetalsFromTheLastChildAndReturnsWhenEveryPetalIsGone) {
  // Petals straight down; the first at 4 units/s, the others slower by the random draw.
  Build("flower", {0, 0}, [&](GameObject& t) {
    Act(t, 3, {1, 4, 0.25f}, {270, 270, 0});
    for (int i = 0; i < 3; ++i) t.CreateChild("petal");
  });
  GameObject& flower = Spawn();
  auto released = [&] {
    int n = 0;
    for (auto& p : flower.children()) n += p->activeSelf() ? 1 : 0;
    return n;
  };
  EXPECT_EQ(released(), 0);
  // The activation counts the first 1/64 s; the timer goes below 0 at the 17th.
  world.Frames(15);
  EXPECT_EQ(released(), 0);
  world.Frames(1);
  EXPECT_EQ(released(), 1);
  EXPECT_TRUE(flower.GetChild(2)->activeSelf()) << "last child first";
  world.Frames(16);
  EXPECT_EQ(released(), 1);
  world.Frames(1);
  EXPECT_EQ(released(), 2);
  EXPECT_TRUE(flower.GetChild(1)->activeSelf());
  world.Frames(17);
  EXPECT_EQ(released(), 3);
  // Straight down from the flower, each at its own speed in [1, 4].
  for (auto& p : flower.children()) EXPECT_NEAR(p->transform().position().x, 0, 1e-5);
  int frames = FramesToReturn(flower);
  ASSERT_GT(frames, 0);
  // The slowest petal decides: every petal is now at its last place above -1.03.
  for (auto& p : flower.children()) {
    EXPECT_GE(p->transform().position().y, -1.03f);
    EXPECT_LT(p->transform().position().y, -1.03f + 4 * kStep);
  }
}

TEST_F(ActTest, FlowerWithoutAReleaseIntervalSendsOnePetalPerFrame) {
  Build("flower", {0, 0}, [&](GameObject& t) {
    Act(t, 3, {1, 1, 0}, {0, 90, 0});
    for (int i = 0; i < 4; ++i) t.CreateChild("petal");
  });
  GameObject& flower = Spawn();
  // The activation frame already releases one.
  for (int k = 1; k <= 4; ++k) {
    int n = 0;
    for (auto& p : flower.children()) n += p->activeSelf() ? 1 : 0;
    EXPECT_EQ(n, k);
    world.Frames(1);
  }
}

TEST_F(ActTest, FlowerPetalDirectionsStayOnTheShorterArcBetweenTheTwoEnds) {
  // From 350 to 10 degrees the shorter arc passes through 0: every petal heads right.
  Build("flower", {0, 0}, [&](GameObject& t) {
    Act(t, 3, {1, 1, 0}, {350, 10, 0});
    for (int i = 0; i < 8; ++i) t.CreateChild("petal");
  });
  GameObject& flower = Spawn();
  world.Frames(20);
  for (auto& p : flower.children()) {
    Vec3 at = p->transform().position();
    EXPECT_GT(at.x, 0);
    EXPECT_LE(std::fabs(at.y), at.x * std::tan(10 * kDeg2Rad) + 1e-4f);
  }
}

TEST_F(ActTest, SpearWaitsForItsClipAndFallsStraightOnEitherSide) {
  int flipped = 0;
  for (int i = 0; i < 12; ++i) {
    Build("spear", {0.6f, 0.5f}, [&](GameObject& t) {
      Clip(t, 0.25f);
      Act(t, 1, {0, -4, 0}).offset = {0.2f, 0, 0};
    });
    GameObject& spear = Spawn();
    world.Frames(1);
    float x = spear.transform().position().x;
    EXPECT_GE(std::fabs(x), 0.6f - 1e-5f);
    EXPECT_LE(std::fabs(x), 0.8f + 1e-5f);
    bool flip = x < 0;
    flipped += flip ? 1 : 0;
    EXPECT_NEAR(spear.transform().eulerAngles().z, flip ? 180 : 0, 1e-3);
    world.Frames(14);
    EXPECT_FLOAT_EQ(spear.transform().position().y, 0.5f) << "still warning";
    int frames = FramesToReturn(spear);
    EXPECT_EQ(frames, 1 + 24) << "the rest of the clip, then 1.5 units at 4 units/s";
    EXPECT_FLOAT_EQ(spear.transform().position().x, x) << "the velocity is not mirrored";
  }
  EXPECT_GT(flipped, 0);
  EXPECT_LT(flipped, 12);
}

class ShellTest : public ActTest {
 protected:
  void BuildShell(float flight, float burst) {
    Build("firework", {0.5f, 0.6f}, [&](GameObject& t) {
      t.AddComponent<Bullet>().durarion = flight;
      t.AddComponent<PoolObject>();
      auto& fw = t.AddComponent<Firework>();
      fw.count = 4;
      fw.max = burst;
      fw.SetEnabled(false);
      t.CreateChild("spark");
    });
  }
};

TEST_F(ShellTest, ShellEasesIntoItsSlotFromOneUnitAboveGrowingThenBursts) {
  BuildShell(0.5f, 0.25f);
  GameObject& shell = Spawn();
  EXPECT_EQ(shell.transform().localScale(), (Vec3{0, 0, 0}));
  world.Frames(1);
  // First flight step: t = 1/32, k = (1 - t)^2.
  float t = kStep / 0.5f;
  EXPECT_NEAR(shell.transform().position().y, 0.6f + (1 - t) * (1 - t), 1e-5);
  EXPECT_NEAR(shell.transform().localScale().x, 1.3f + t * t, 1e-5);
  world.Frames(31);
  EXPECT_NEAR(shell.transform().position().y, 0.6f, 1e-5);
  EXPECT_NEAR(shell.transform().localScale().x, 2.3f, 1e-4);
  auto* burst = shell.GetComponent<Firework>();
  EXPECT_FALSE(burst->enabled());
  world.Frames(1);
  EXPECT_TRUE(burst->enabled());
  EXPECT_EQ(shell.transform().localScale(), (Vec3{1, 1, 1}));
  // The ring grows to 0.25 and then hands the shell back.
  int frames = FramesToReturn(shell);
  EXPECT_EQ(frames, 17);
  EXPECT_FALSE(burst->enabled());
}

TEST_F(ShellTest, ShellWithoutFlightTimeBurstsAtItsSlotAfterOneFrameAtScaleZero) {
  BuildShell(0, 1);
  GameObject& shell = Spawn();
  EXPECT_EQ(shell.transform().localScale(), (Vec3{0, 0, 0}));
  world.Frames(1);
  EXPECT_TRUE(shell.GetComponent<Firework>()->enabled());
  EXPECT_EQ(shell.transform().position(), (Vec3{0.5f, 0.6f}));
  EXPECT_EQ(shell.transform().localScale(), (Vec3{1, 1, 1}));
}

}  // namespace
}  // namespace pf
