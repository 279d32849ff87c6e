// How the preview turns a level into obstacles: strength classes, the lift of quiet beats, the
// pool offset at jump points, spawn times, where playback begins, and a mashup's offsets.
#include <gtest/gtest.h>

#include <stdexcept>

#include "preview/PartsFixture.h"

namespace pf::test {
namespace {

const std::vector<std::string> kSix = {"k0", "k1", "k2", "k3", "k4", "k5"};

class Kinds : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load([this](Scene& s) { parts = BuildParts(s, kSix); });
  }
  // The kinds given to a level of these rates and jump points.
  std::vector<std::string> Assign(const std::vector<float>& rates, std::vector<int32_t> jumps = {}, float start = 0) {
    p().mission = Level(rates, std::move(jumps));
    p().AssignKinds(start);
    std::vector<std::string> kinds;
    for (const auto& c : p().mission.Commands()) kinds.push_back(c.type.value_or("?"));
    return kinds;
  }
  PartsPreview& p() { return *parts.preview; }

  PreviewWorld world;
  Parts parts;
};

using Kinds_ = std::vector<std::string>;

TEST_F(Kinds, ClassesByRateWithBothBoundsInTheMiddle) {
  EXPECT_EQ(Assign({0.29f, 0.3f, 0.5f, 0.7f, 0.71f}), (Kinds_{"k0", "k1", "k1", "k1", "k2"}));
}

TEST_F(Kinds, QuietBeatsAmongBusyNeighboursAreLifted) {
  struct Case {
    std::vector<float> rates;
    Kinds_ kinds;
    const char* why;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0.1f, 0.5f, 0.1f}, {"k1", "k1", "k1", "k1", "k0"}, "three busy neighbours: 0.6 > 0.4"},
      {{0.5f, 0.5f, 0.1f, 0.1f, 0.1f}, {"k1", "k1", "k0", "k0", "k0"}, "two: 0.4 is not above 0.4"},
      {{0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {"k2", "k0", "k0", "k0", "k0"}, "one strong one: 0.4 again"},
      {{0.9f, 0.5f, 0.1f, 0.1f, 0.1f}, {"k2", "k1", "k1", "k0", "k0"}, "a strong and a busy one: 0.6"},
      // Beat 2 is lifted; beat 3 counts it as quiet, so its neighbours sum to 2, not 3.
      {{0.9f, 0.5f, 0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f},
       {"k2", "k1", "k1", "k0", "k0", "k1", "k1", "k1"},
       "lifted beats do not lift their neighbours"},
      // The first two and the last two have not two neighbours on each side.
      {{0.1f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.1f, 0.1f},
       {"k0", "k0", "k2", "k2", "k2", "k2", "k0", "k0"},
       "the first two and last two are never lifted"},
      {{0.9f, 0.9f, 0.9f, 0.1f, 0.9f, 0.9f, 0.9f}, {"k2", "k2", "k2", "k1", "k2", "k2", "k2"}, "lifted to 1, not 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Assign(c.rates), c.kinds) << c.why;
}

TEST_F(Kinds, SixPoolsWithAStepOfThreeAlternateAtEveryJumpPoint) {
  const std::vector<float> quiet(12, 0.1f), strong(12, 0.9f);
  const std::vector<int32_t> jumps{3, 6, 9};
  EXPECT_EQ(Assign(quiet, jumps), (Kinds_{"k0", "k0", "k0", "k3", "k3", "k3", "k0", "k0", "k0", "k3", "k3", "k3"}));
  EXPECT_EQ(Assign(strong, jumps), (Kinds_{"k2", "k2", "k2", "k5", "k5", "k5", "k2", "k2", "k2", "k5", "k5", "k5"}));
  // Each command's new time is its beat minus its pool's lead time (pool i: 0.1 * (i + 1)).
  const auto& cmds = p().mission.Commands();
  EXPECT_FLOAT_EQ(cmds[0].time, 1 - 0.3f);
  EXPECT_FLOAT_EQ(cmds[3].time, 4 - 0.6f);
  EXPECT_FLOAT_EQ(cmds[0].rate, 0.9f);
}

TEST_F(Kinds, AnOffsetBeyondThePoolsFailsThePreparation) {
  p().patternConfig.z = 5;  // 0, then 5: a busy beat after the first jump point would need pool 6
  EXPECT_EQ(Assign({0.1f, 0.1f, 0.1f, 0.1f}, {2}), (Kinds_{"k0", "k0", "k5", "k5"}));
  EXPECT_THROW(Assign({0.1f, 0.1f, 0.5f, 0.1f}, {2}), std::out_of_range);
}

TEST_F(Kinds, PlaybackBeginsAtTheLastCommandBeforeTheStart) {
  // Quiet beats at 1, 2, 3, ... go to k0 (lead time 0.1): spawn times 0.9, 1.9, 2.9, ...
  const std::vector<float> quiet(6, 0.1f);
  struct Case {
    float start;
    int cursor;
  };
  const Case cases[] = {{0, 0}, {0.9f, 0}, {0.91f, 0}, {1.9f, 0}, {1.95f, 1}, {4.0f, 3}, {100, 5}};
  for (const auto& c : cases) {
    Assign(quiet, {}, c.start);
    EXPECT_EQ(p().mission.GetId(), c.cursor) << "start " << c.start;
    EXPECT_EQ(PlayerIndex(p()), 0);
    EXPECT_EQ(p().deltaTime, 0);
  }
}

TEST_F(Kinds, FromTheVeryStartNoCommandIsPassedOver) {
  // Beats at 0.05 and 0.08 with a lead time of 0.1 spawn before 0.
  p().mission = Mission({}, {{0.05f, 0.1f, {}}, {0.08f, 0.1f, {}}, {1.0f, 0.1f, {}}});
  p().AssignKinds(0);
  EXPECT_EQ(p().mission.GetId(), 0);
  p().mission = Mission({}, {{0.05f, 0.1f, {}}, {0.08f, 0.1f, {}}, {1.0f, 0.1f, {}}});
  p().AssignKinds(0.001f);
  EXPECT_EQ(p().mission.GetId(), 1) << "a start after them begins at the last of them";
}

// After the mashup example: A has beats at 1, 2.95, 3, 4 ... 10 with jump points 3 and 7, B beats
// at 0.5 ... 11.5 with jump points 4 and 9. The mix: A's first three, B 4.5-8.5, A 8-10; break0 =
// 3.5 (B's entry), break1 = 7 (A's). Quiet beats go to k0 (lead 0.1), then k3 (0.4), then k0
// again; A's beat at 3 is strong: k2 (0.3).
TEST_F(Kinds, AMashupsOffsetAtEachJumpPointKeepsTheWholeTimeRunning) {
  std::vector<Command> a = {{1, 0.1f, {}}, {2.95f, 0.1f, {}}, {3, 0.9f, {}}}, b;
  for (int i = 3; i < 10; ++i) a.push_back({static_cast<float>(i + 1), 0.1f, std::nullopt});
  for (int i = 0; i < 12; ++i) b.push_back({static_cast<float>(i) + 0.5f, 0.1f, std::nullopt});
  float total = 10;
  auto mix = [&] { return Mission::Mix(Mission({3, 7}, a), Mission({4, 9}, b), total); };
  p().mission = mix();
  p().secondName = "b";
  ASSERT_EQ(p().mission.JumpIndex(), (std::vector<int32_t>{3, 8}));

  p().AssignKinds(0);
  const auto& at = p().placements();
  ASSERT_EQ(at.size(), 11u);
  // A's beat at 3 spawns at 2.7, but only after the one at 2.95 (spawn 2.85) in level order: the
  // switch comes when A is at 2.85, where B enters at 3.5. At the second switch B is at 8.1
  // (8.5 - 0.4) and A enters at 7.
  const float s1 = 2.85f - 3.5f, s2 = s1 + 8.1f - 7;
  const int players[11] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0};
  const float offsets[11] = {0, 0, 0, s1, s1, s1, s1, s1, s2, s2, s2};
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(at[i].player, players[i]) << i;
    EXPECT_NEAR(at[i].offset, offsets[i], 1e-5f) << i;
  }
  // B's first spawn (4.1 on B's clock, 0.6 after its entry) comes 0.6 after the switch at 2.85;
  // A's first one back (7.9, 0.9 after its entry) 0.9 after the second switch at 7.45.
  EXPECT_NEAR(at[3].spawn, 2.85f + 0.6f, 1e-5f);
  EXPECT_NEAR(at[8].spawn, 7.45f + 0.9f, 1e-5f);

  struct Case {
    float start;
    int cursor, player;
    float delta, position;  // the player's position: start - delta
  };
  const Case cases[] = {
      {2.8f, 2, 0, 0, 2.8f},    // before the beat at 2.95 spawns, after the one at 3: level order
      {5.0f, 4, 1, s1, 5.65f},  // in B's middle section: B at 5.65
      {9.0f, 8, 0, s2, 8.55f},  // in A's closing section: A at 8.55
  };
  for (const auto& c : cases) {
    p().mission = mix();
    p().AssignKinds(c.start);
    EXPECT_EQ(p().mission.GetId(), c.cursor) << "start " << c.start;
    EXPECT_EQ(PlayerIndex(p()), c.player) << "start " << c.start;
    EXPECT_NEAR(p().deltaTime, c.delta, 1e-5f) << "start " << c.start;
    EXPECT_NEAR(c.start - p().deltaTime, c.position, 1e-5f) << "start " << c.start;
  }
}

}  // namespace
}  // namespace pf::test
