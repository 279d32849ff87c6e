// Obstacle pools: slot choice, sequential cursors, the firework filter, copies and reuse.
#include <gtest/gtest.h>

#include "World.h"
#include "platform/Log.h"

namespace pf {
namespace {

using test::FreeSlots;
using test::IndexOf;
using test::MakePool;
using test::MakeSlots;
using test::MakeTemplate;

// Ends its act the moment it is activated, as a saw placed below the floor does.
class InstantReturn : public Behaviour<InstantReturn> {
 protected:
  void OnEnable() override { GetComponent<PoolObject>()->Return(); }
};

class PoolTest : public ::testing::Test {
 protected:
  // A controller holding one pool of `kind` with slots at `at`.
  Pattern& Build(const std::string& kind, const std::vector<Vec3>& at) {
    world.Load([&](Scene& s) {
      tmpl = &MakeTemplate(s, kind);
      slots = &MakeSlots(s, "slots", at);
      auto& gm = s.CreateObject("controller").AddComponent<GameManager>();
      gm.patterns.push_back(MakePool(*tmpl, *slots));
    });
    Pattern& p = GameManager::instance->patterns[0];
    p.Init();
    return p;
  }
  int Spawn(Pattern& p, Vec3 target = {}) {
    GameObject* o = p.SpawnNearest(target);
    return o ? IndexOf(*slots, o->GetComponent<PoolObject>()->holder.get()) : -1;
  }

  test::World world;
  GameObject* tmpl = nullptr;
  GameObject* slots = nullptr;
};

const std::vector<Vec3> kFour{{-1, 0}, {0, 0}, {1, 0}, {2, 0}};

TEST_F(PoolTest, SequentialPoolCyclesThroughFreeSlotsAndWraps) {
  Pattern& p = Build("worm", kFour);
  ASSERT_EQ(p.id, 0);
  std::vector<GameObject*> out;
  for (int i = 0; i < 4; ++i) {
    out.push_back(p.SpawnNearest({5, 5}));  // the target plays no part
    EXPECT_EQ(IndexOf(*slots, out.back()->GetComponent<PoolObject>()->holder.get()), i);
  }
  EXPECT_EQ(p.id, 0);
  p.Return(*out[1]->GetComponent<PoolObject>());
  EXPECT_EQ(Spawn(p), 1);
  EXPECT_EQ(p.id, 2);

  // Only slot 1 free with the cursor at 2: the search wraps past the last slot.
  p.Return(*out[1]->GetComponent<PoolObject>());
  out[1]->SetActive(false);
  EXPECT_EQ(Spawn(p), 1);
  EXPECT_EQ(p.id, 2);

  // All taken: one look at every slot, "full slot", the cursor stays.
  p.id = 0;
  Log::ClearLines();
  EXPECT_EQ(p.SpawnNearest({}), nullptr);
  EXPECT_EQ(p.id, 0);
  EXPECT_TRUE(Log::Contains("full slot", true));
}

TEST_F(PoolTest, NearestPoolTakesTheClosestFreeSlotEarlierOnTiesAndNothingOutOfReach) {
  Pattern& p = Build("saw", {{40, 0}, {0, 2}, {0, -2}, {2, 0}, {0.5f, 0.5f}});
  EXPECT_EQ(p.id, -1);
  EXPECT_EQ(Spawn(p, {0.4f, 0.4f}), 4);
  // Slots 1, 2 and 3 are all at squared distance 4 from the origin: child order decides.
  EXPECT_EQ(Spawn(p, {}), 1);
  EXPECT_EQ(Spawn(p, {}), 2);
  EXPECT_EQ(Spawn(p, {}), 3);
  // Only slot 0 is left, 40 units away (squared 1600): never chosen.
  Log::ClearLines();
  EXPECT_EQ(Spawn(p, {}), -1);
  EXPECT_TRUE(Log::Contains("full slot", true));
  EXPECT_EQ(FreeSlots(*slots), 1);
}

TEST_F(PoolTest, FireworksOnlyTakeSlotsInTheUpperScreen) {
  world.backend->SetScreenSize(1920, 1080);  // x limit 0.8 * 1920 / 1080 = 1.4222
  Pattern& p = Build("firework", {{1.5f, 0.5f}, {0, 0.39f}, {-1.4f, 0.4f}, {1.42f, 0.9f}});
  EXPECT_EQ(p.id, -1);
  EXPECT_EQ(Spawn(p, {1.5f, 0.5f}), 3);  // slot 0 would be nearest, but lies past the edge
  EXPECT_EQ(Spawn(p, {0, 0.39f}), 2);    // slot 1 lies too low
  EXPECT_EQ(Spawn(p, {}), -1);

  // The same layout for another kind ignores the filter.
  Pattern& other = GameManager::instance->patterns.emplace_back(MakePool(*tmpl, *slots));
  tmpl->SetName("fireworks");
  other.Init();
  EXPECT_EQ(Spawn(other, {1.5f, 0.5f}), 0);
}

TEST_F(PoolTest, CopiesBearTheKindsNameAndAreReusedInReturnOrder) {
  Pattern& p = Build("saw", kFour);
  slots->GetChild(2)->transform().SetEulerAngles({0, 0, 90});
  GameObject* a = p.SpawnNearest({1, 0});
  GameObject* b = p.SpawnNearest({1, 0});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, tmpl);
  EXPECT_EQ(a->name(), "saw");
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(tmpl->activeSelf());
  EXPECT_EQ(a->transform().position(), (Vec3{1, 0}));
  EXPECT_NEAR(a->transform().eulerAngles().z, 90, 1e-3);

  // Returned through the controller: the copy joins `available`, its slot is free, the pass
  // is scored.
  b->GetComponent<PoolObject>()->Return();
  a->GetComponent<PoolObject>()->Return();
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(p.available.size(), 2u);
  EXPECT_EQ(FreeSlots(*slots), 4);
  EXPECT_EQ(GameManager::instance->score, 2 * 10);

  // Reuse is first in, first out, and makes no new copy.
  size_t roots = world.engine->scene().roots().size();
  EXPECT_EQ(p.SpawnNearest({}), b);
  EXPECT_EQ(p.SpawnNearest({}), a);
  EXPECT_EQ(world.engine->scene().roots().size(), roots);
  EXPECT_EQ(p.SpawnNearest({})->name(), "saw");  // a third one out at once: a new copy
  EXPECT_EQ(world.engine->scene().roots().size(), roots + 1);

  // Init frees every slot but recalls nothing.
  p.Init();
  EXPECT_EQ(FreeSlots(*slots), 4);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(p.available.empty());
}

TEST_F(PoolTest, AnActThatEndsDuringItsOwnActivationLeavesItsSlotFree) {
  Pattern& p = Build("saw", kFour);
  tmpl->AddComponent<InstantReturn>();
  for (int i = 0; i < 6; ++i) {
    GameObject* o = p.SpawnNearest({});
    ASSERT_NE(o, nullptr) << "spawn " << i;
    EXPECT_FALSE(o->activeSelf());
  }
  EXPECT_EQ(FreeSlots(*slots), 4);
  EXPECT_EQ(p.available.size(), 1u);  // one copy, reused every time
  EXPECT_EQ(GameManager::instance->score, 6 * 10);
}

TEST(PoolModeTest, ModeFollowsTheTemplatesName) {
  struct Case {
    const char* kind;
    int id;
  };
  for (Case c : {Case{"worm", 0}, Case{"beam", 0}, Case{"beam worm", 0}, Case{"m w", 0}, Case{"saw", -1},
                 Case{"firework", -1}, Case{"worms", -1}}) {
    Pattern p;
    test::World w;
    w.Load([&](Scene& s) {
      GameObject& t = MakeTemplate(s, c.kind);
      p = MakePool(t, MakeSlots(s, "slots", kFour));
    });
    p.Init();
    EXPECT_EQ(p.id, c.id) << c.kind;
  }
}

}  // namespace
}  // namespace pf
