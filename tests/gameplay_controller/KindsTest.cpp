// Kinds and spawn times: intensities from the beats' strengths, obstacle sets per section.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "World.h"

namespace pf {
namespace {

// The pool name of model m and intensity v, and its lead time.
std::string Kind(int m, int v) { return "m" + std::to_string(m) + "v" + std::to_string(v); }
float Delay(int m, int v) { return 0.1f * static_cast<float>(m * 3 + v + 1); }

class KindsTest : public ::testing::Test {
 protected:
  KindsTest() {
    world.Load([&](Scene& s) {
      auto& gm = s.CreateObject("controller").AddComponent<GameManager>();
      gm.patternConfig = {1, 3, 3};
      gm.rateThreshold = {0.4f, 0.3f, 0.7f};
      for (int m = 0; m < 3; ++m)
        for (int v = 0; v < 3; ++v)
          gm.patterns.push_back(test::MakePool(test::MakeTemplate(s, Kind(m, v)), s.CreateObject("slots"), Delay(m, v)));
    });
    gm = GameManager::instance;
  }
  // A seed whose first draw of a start in 0 ... 6 is `s`.
  static uint32_t SeedFor(int s) {
    for (uint32_t seed = 1;; ++seed) {
      Random::Seed(seed);
      if (Random::Range(0, 7) == s) return seed;
    }
  }
  static Mission Level(const std::vector<float>& rates, std::vector<int32_t> jumps = {}) {
    std::vector<Command> cmds;
    for (size_t i = 0; i < rates.size(); ++i) cmds.push_back(Command{10.0f + static_cast<float>(i), rates[i], {}});
    return Mission(std::move(jumps), std::move(cmds));
  }
  int ModelOf(const Command& c) const { return c.type->at(1) - '0'; }
  int IntensityOf(const Command& c) const { return c.type->at(3) - '0'; }

  test::World world;
  GameManager* gm = nullptr;
  const std::array<int32_t, 9> models{0, 1, 2, 0, 1, 0, 2, 1, 0};
};

TEST_F(KindsTest, RatesGiveIntensitiesAndQuietBeatsAreLiftedOnlyByFourBusyNeighbours) {
  Random::Seed(SeedFor(0));
  // Index 5 (rate 0.1) has neighbours of intensities 1, 1, 0, 1: 0.2 * 3 = 0.6 > 0.4, lifted.
  // Index 6 sees 1, 0, 1, 0 (its neighbour 5 as first found, not as lifted): 0.4 is not above.
  // Index 1 has no two neighbours on its left and index 8 none on its right: both stay quiet.
  Mission level = Level({0.2f, 0.1f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.5f, 0.1f, 0.9f});
  gm->AssignKinds(level);
  const auto& c = level.Commands();
  std::vector<int> got;
  for (auto& cmd : c) got.push_back(IntensityOf(cmd));
  EXPECT_EQ(got, (std::vector<int>{0, 0, 1, 1, 1, 1, 0, 1, 0, 2}));
  // Strength boundaries: exactly the thresholds stay in the middle.
  Mission edges = Level({0.3f, 0.7f, 0.29f, 0.71f, 0.5f});
  gm->AssignKinds(edges);
  EXPECT_EQ(IntensityOf(edges.Commands()[0]), 1);
  EXPECT_EQ(IntensityOf(edges.Commands()[1]), 1);
  EXPECT_EQ(IntensityOf(edges.Commands()[3]), 2);
}

TEST_F(KindsTest, EachSectionTakesTheNextModelFromItsFirstCommandOn) {
  Random::Seed(SeedFor(2));
  std::vector<float> rates(120, 0.5f);
  Mission level = Level(rates, {40, 80});
  gm->AssignKinds(level);
  const auto& c = level.Commands();
  for (int i = 0; i < 120; ++i) {
    int want = models[static_cast<size_t>(i < 40 ? 2 : (i < 80 ? 3 : 4))];
    ASSERT_EQ(ModelOf(c[static_cast<size_t>(i)]), want) << "command " << i;
  }
}

TEST_F(KindsTest, AStartOfThreeSkipsTheWindowThatRepeatsAModel) {
  Random::Seed(SeedFor(3));
  Mission level = Level({0.5f, 0.5f, 0.5f}, {1, 2});
  gm->AssignKinds(level);
  const auto& c = level.Commands();
  EXPECT_EQ(ModelOf(c[0]), models[4]);
  EXPECT_EQ(ModelOf(c[1]), models[5]);
  EXPECT_EQ(ModelOf(c[2]), models[6]);
}

TEST_F(KindsTest, EveryStartIsDrawnAndFourIsTwiceAsLikely) {
  Random::Seed(99);
  std::map<int, int> starts;
  for (int k = 0; k < 6000; ++k) {
    Mission level = Level({0.5f, 0.5f, 0.5f}, {1, 2});
    gm->AssignKinds(level);
    // The three sections' models identify the start: every window of three is different.
    const auto& c = level.Commands();
    int key = ModelOf(c[0]) * 100 + ModelOf(c[1]) * 10 + ModelOf(c[2]);
    ++starts[key];
  }
  // Windows for s = 0, 1, 2, 4, 5, 6 (3 moved on to 4).
  std::map<int, int> expected{{12, 1}, {120, 1}, {201, 1}, {102, 2}, {21, 1}, {210, 1}};
  ASSERT_EQ(starts.size(), expected.size());
  for (auto [key, weight] : expected) EXPECT_NEAR(starts[key], 6000 / 7 * weight, 150) << key;
}

TEST_F(KindsTest, SpawnTimesAreBeatTimesLessTheKindsLeadTimeInUnchangedOrder) {
  Random::Seed(SeedFor(0));
  Mission level(std::vector<int32_t>{}, std::vector<Command>{{1.0f, 0.8f, {}}, {1.05f, 0.1f, {}}, {1.1f, 0.5f, {}}});
  gm->AssignKinds(level);
  const auto& c = level.Commands();
  EXPECT_EQ(*c[0].type, Kind(0, 2));
  EXPECT_FLOAT_EQ(c[0].time, 1.0f - Delay(0, 2));
  EXPECT_FLOAT_EQ(c[1].time, 1.05f - Delay(0, 0));
  EXPECT_FLOAT_EQ(c[2].time, 1.1f - Delay(0, 1));
  EXPECT_FLOAT_EQ(c[0].rate, 0.8f);
  EXPECT_LT(c[2].time, c[1].time) << "order kept although the third now comes before the second";
}

TEST_F(KindsTest, MoreJumpPointsThanSectionsAllowIsAnIndexError) {
  std::vector<int32_t> jumps;
  for (int i = 1; i < 12; ++i) jumps.push_back(i);
  Mission level = Level(std::vector<float>(12, 0.5f), jumps);
  EXPECT_THROW(gm->AssignKinds(level), std::out_of_range);
  gm->patterns.resize(5);  // fewer pools than a model row needs
  Random::Seed(SeedFor(2));
  Mission strong = Level({0.9f});
  EXPECT_THROW(gm->AssignKinds(strong), std::out_of_range);
}

}  // namespace
}  // namespace pf
