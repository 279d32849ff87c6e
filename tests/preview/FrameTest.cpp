// The preview's frame step: spawning due commands in level order, the screen shake half a second
// after a frame with a beam, a spear or a box, and obstacles coming back to the preview's pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "gameplay/GameManager.h"
#include "preview/PartsFixture.h"

namespace pf::test {
namespace {

int FreeSlots(const GameObject& slots) {
  int n = 0;
  for (auto& c : slots.children()) n += c->activeSelf() ? 1 : 0;
  return n;
}

TEST(PreviewFrame, ShakesOnceAFrameHalfASecondAfterBeamsSpearsAndBoxes) {
  PreviewWorld world;
  const std::vector<std::string> kinds = {"saw", "beam", "spear", "box", "am", "m s", "beams", "Box", "flower"};
  Parts parts;
  world.Load([&](Scene& s) { parts = BuildParts(s, kinds, 4); });
  PartsPreview& p = *parts.preview;

  struct Due {
    float time;
    const char* type;
    bool shakes;  // "beam spear box" holds the type
  };
  const std::vector<Due> level = {
      {0.105f, "saw", false},  {0.305f, "beam", true},   {0.505f, "spear", true},  {0.705f, "box", true},
      {0.905f, "am", true},    {1.105f, "m s", true},    {1.305f, "beams", false}, {1.505f, "Box", false},
      {1.705f, "flower", false},
      // Three due in one frame.
      {2.001f, "beam", true},  {2.002f, "spear", true},  {2.003f, "box", true},
      {3.0f, "flower", false},
  };
  std::vector<Command> cmds;
  for (const auto& d : level) cmds.push_back({d.time, 0.5f, std::string(d.type)});
  p.mission = Mission({}, cmds);
  p.audioSources[0]->SetClip(SongClip());
  p.source = p.audioSources[0];
  p.totalTime = p.source->clip()->length();
  p.Begin(0);

  std::map<int, int64_t> spawnFrame;
  std::vector<int> order;
  bool shakerOnBeforeFirst = false;
  for (int f = 0; f < 400; ++f) {
    world.Frames(1);
    const int64_t frame = world.engine->frameCount();
    for (auto& [index, type] : Spawns()) {
      if (spawnFrame.count(index)) continue;
      spawnFrame[index] = frame;
      order.push_back(index);
      EXPECT_EQ(type, level[static_cast<size_t>(index)].type);
    }
    if (spawnFrame.count(1) && frame < spawnFrame[1] + 50 && parts.shaker->enabled()) shakerOnBeforeFirst = true;
    if (spawnFrame.count(1) && frame == spawnFrame[1] + 50) {
      EXPECT_TRUE(parts.shaker->enabled()) << "the shake runs in the frame its call comes";
    }
  }
  ASSERT_EQ(spawnFrame.size(), level.size());
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "spawned in level order";
  EXPECT_EQ(spawnFrame[9], spawnFrame[10]);
  EXPECT_EQ(spawnFrame[10], spawnFrame[11]);
  EXPECT_FALSE(shakerOnBeforeFirst);

  std::set<int64_t> expected;
  for (size_t i = 0; i < level.size(); ++i)
    if (level[i].shakes) expected.insert(spawnFrame[static_cast<int>(i)] + 50);  // 0.5 s of 10 ms frames
  EXPECT_EQ(p.shakeFrames, std::vector<int64_t>(expected.begin(), expected.end()));
  // The level is exhausted: the bar shows nothing left and the frame step is off.
  EXPECT_FALSE(p.enabled());
}

TEST(PreviewFrame, FinishedObstaclesReturnToThePreviewsPools) {
  PreviewWorld world;
  Parts parts;
  world.Load([&](Scene& s) { parts = BuildParts(s, {"saw"}, 2, 20.0f); });
  PartsPreview& p = *parts.preview;
  ASSERT_EQ(GameManager::instance, nullptr) << "no controller in the preview's scene";
  Pattern& pool = p.patterns[0];
  pool.Init();
  GameObject* saw = pool.SpawnNearest({});
  ASSERT_NE(saw, nullptr);
  EXPECT_EQ(FreeSlots(*parts.slots[0]), 1);

  world.Frames(10);  // at 20 units a second it passes the floor at y = -1 within 6 frames
  EXPECT_FALSE(saw->activeSelf());
  EXPECT_EQ(pool.available.size(), 1u) << "the act's end handed it back to the preview";
  EXPECT_EQ(FreeSlots(*parts.slots[0]), 2);
  EXPECT_EQ(pool.SpawnNearest({}), saw) << "and it is used again";
  EXPECT_TRUE(pool.available.empty());
}

}  // namespace
}  // namespace pf::test
