// Trigger contacts between boxes and circles in the headless runtime: exact shapes with rotation
// and scale, one enter per touch, switched-off colliders, delivery order, and a scene that handlers
// cannot change while the frame's contacts are being delivered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/physics/Collider2D.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/Physics2D.h"
#include "platform/headless/HeadlessBackend.h"

namespace pf {
namespace {

std::vector<std::string>* g_log = nullptr;

// Logs "<own object><-<other collider's object>" for every contact it receives.
class Recorder : public Behaviour<Recorder> {
 public:
  std::function<void(Recorder&, Collider2D&)> onEnter;

 protected:
  void OnTriggerEnter(Collider2D& other) override {
    if (g_log) g_log->push_back(name() + "<-" + other.name());
    if (onEnter) onEnter(*this, other);
  }
};

class ContactsTest : public ::testing::Test {
 public:
  void SetUp() override {
    g_log = &log;
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f));
  }
  void TearDown() override {
    engine.reset();
    g_log = nullptr;
  }
  GameObject& Box(const std::string& name, Vec2 at, Vec2 size = {1, 1}, float degrees = 0) {
    auto& o = engine->CreateObject(name);
    o.transform().SetLocalPosition(at);
    o.transform().SetLocalEulerAngles({0, 0, degrees});
    o.AddComponent<BoxCollider2D>(size);
    o.AddComponent<Recorder>();
    return o;
  }
  GameObject& Circle(const std::string& name, Vec2 at, float radius) {
    auto& o = engine->CreateObject(name);
    o.transform().SetLocalPosition(at);
    o.AddComponent<CircleCollider2D>(radius);
    o.AddComponent<Recorder>();
    return o;
  }
  std::vector<std::string> Step() {
    log.clear();
    engine->Step();
    return log;
  }

  std::vector<std::string> log;
  std::unique_ptr<Engine> engine;
};

using Log_ = std::vector<std::string>;

TEST_F(ContactsTest, ShapesTouchExactlyWithRotationAndScale) {
  struct Case {
    const char* what;
    std::function<void(ContactsTest&)> build;
    bool touch;
    std::vector<std::string> exactly = {};  // when given: the whole frame's deliveries
  };
  const std::vector<Case> cases = {
      {"boxes 1.1 apart", [](ContactsTest& t) { t.Box("a", {0, 0}); t.Box("b", {1.1f, 0}); }, false},
      {"boxes with touching edges", [](ContactsTest& t) { t.Box("a", {0, 0}); t.Box("b", {1.0f, 0}); }, true},
      {"box turned 45 degrees reaches 1.1", [](ContactsTest& t) { t.Box("a", {0, 0}, {1, 1}, 45); t.Box("b", {1.1f, 0}); }, true},
      // The bounding boxes overlap, the diamond's edge does not reach the corner.
      {"diamond and box corner", [](ContactsTest& t) { t.Box("a", {0, 0}, {1, 1}, 45); t.Box("b", {1.05f, 1.05f}); }, false},
      {"long thin boxes crossed", [](ContactsTest& t) { t.Box("a", {0, 0}, {4, 0.1f}, 30); t.Box("b", {0, 0}, {4, 0.1f}, -60); }, true},
      {"long thin boxes parallel", [](ContactsTest& t) { t.Box("a", {0, 0}, {4, 0.1f}, 30); t.Box("b", {-0.1f, 0.2f}, {4, 0.1f}, 30); }, false},
      {"circle off the box corner", [](ContactsTest& t) { t.Box("a", {0, 0}); t.Circle("c", {1.0f, 1.0f}, 0.5f); }, false},
      {"circle on the box side", [](ContactsTest& t) { t.Box("a", {0, 0}); t.Circle("c", {0.95f, 0.2f}, 0.5f); }, true},
      {"circle near a diamond's tip", [](ContactsTest& t) { t.Box("a", {0, 0}, {1, 1}, 45); t.Circle("c", {1.1f, 0}, 0.5f); }, true},
      {"circles apart", [](ContactsTest& t) { t.Circle("c", {0, 0}, 0.5f); t.Circle("d", {1.01f, 0}, 0.5f); }, false},
      {"circles touching", [](ContactsTest& t) { t.Circle("c", {0, 0}, 0.5f); t.Circle("d", {0.99f, 0}, 0.5f); }, true},
      {"box under a scaled and turned parent",
       [](ContactsTest& t) {
         auto& parent = t.engine->CreateObject("parent");
         parent.transform().SetLocalScale({3, 1, 1});
         parent.transform().SetLocalEulerAngles({0, 0, 90});  // the long side now points up
         auto& child = parent.CreateChild("a");
         child.AddComponent<BoxCollider2D>(Vec2{1, 1});
         child.AddComponent<Recorder>();
         t.Box("b", {0, 1.9f}, {1, 1});   // reached: the child spans y -1.5 .. 1.5
         t.Box("c", {1.1f, 0}, {1, 1});   // not reached: the child is only 1 wide in x
       },
       true,
       {"a<-b", "b<-a"}},
      {"circle grows with its scale",
       [](ContactsTest& t) {
         t.Circle("c", {0, 0}, 0.5f).transform().SetLocalScale({1, 2, 1});
         t.Circle("d", {1.4f, 0}, 0.5f);
       },
       true},
      {"box scaled to nothing", [](ContactsTest& t) { t.Box("a", {0, 0}).transform().SetLocalScale({0, 0, 0}); t.Box("b", {0, 0}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f));
    c.build(*this);
    Log_ got = Step();
    EXPECT_EQ(!got.empty(), c.touch);
    if (!c.exactly.empty()) {
      EXPECT_EQ(got, c.exactly);
    } else if (c.touch) {
      EXPECT_EQ(got.size(), 2u);
    }
  }
}

TEST_F(ContactsTest, EntersOncePerTouchAndAgainAfterSeparating) {
  auto& a = Box("a", {-3, 0});
  Box("b", {0, 0});
  EXPECT_TRUE(Step().empty());
  a.transform().SetLocalPosition({-0.5f, 0});
  EXPECT_EQ(Step(), (Log_{"a<-b", "b<-a"}));
  for (int i = 0; i < 5; ++i) {
    a.transform().SetLocalPosition({-0.5f + 0.1f * static_cast<float>(i), 0});  // moving while touching
    EXPECT_TRUE(Step().empty()) << "frame " << i;
  }
  EXPECT_EQ(Physics2D::Get().contactCount(), 1);
  a.transform().SetLocalPosition({-3, 0});
  EXPECT_TRUE(Step().empty());
  EXPECT_EQ(Physics2D::Get().contactCount(), 0);
  a.transform().SetLocalPosition({0.2f, 0});
  EXPECT_EQ(Step(), (Log_{"a<-b", "b<-a"}));
}

TEST_F(ContactsTest, SwitchedOffCollidersTouchNothingAndEnterAgainWhenSwitchedOn) {
  auto& a = Box("a", {0, 0});
  auto& b = Box("b", {0.5f, 0});
  auto* colA = a.GetComponent<BoxCollider2D>();
  colA->SetEnabled(false);
  EXPECT_TRUE(Step().empty());
  EXPECT_EQ(Physics2D::Get().colliderCount(), 1);

  colA->SetEnabled(true);
  EXPECT_EQ(Step(), (Log_{"b<-a", "a<-b"}));  // b was enabled first now
  EXPECT_TRUE(Step().empty());

  // Off and on again between two contact phases, while touching: a new touch.
  colA->SetEnabled(false);
  colA->SetEnabled(true);
  EXPECT_EQ(Step().size(), 2u);

  // The same through the object's active flag.
  b.SetActive(false);
  EXPECT_TRUE(Step().empty());
  b.SetActive(true);
  EXPECT_EQ(Step(), (Log_{"a<-b", "b<-a"}));
}

TEST_F(ContactsTest, SolidPairsAndCollidersOfOneObjectNeverReport) {
  auto& a = Box("a", {0, 0});
  a.AddComponent<CircleCollider2D>(0.5f);  // a second shape on the same object
  auto& b = Box("b", {0.5f, 0});
  a.GetComponent<BoxCollider2D>()->isTrigger = false;
  a.GetComponent<CircleCollider2D>()->isTrigger = false;
  b.GetComponent<BoxCollider2D>()->isTrigger = false;
  EXPECT_TRUE(Step().empty());
  b.GetComponent<BoxCollider2D>()->isTrigger = true;
  // One enter per pair of colliders: a's box and a's circle both touch b.
  EXPECT_EQ(Step(), (Log_{"a<-b", "b<-a", "a<-b", "b<-a"}));
}

TEST_F(ContactsTest, DeliversInEnablingOrderAfterCollectingAndHandlersCannotChangeTheFrame) {
  auto& a = Box("a", {0, 0});
  Box("b", {0.2f, 0});
  auto& c = Box("c", {-0.2f, 0});
  // a's first contact throws c far away and makes a new collider right on top of a.
  bool spawned = false;
  a.GetComponent<Recorder>()->onEnter = [&](Recorder&, Collider2D&) {
    c.transform().SetLocalPosition({50, 50});
    if (!spawned) {
      spawned = true;
      Box("d", {0, 0});
    }
  };
  // Pairs by enabling order: (a,b), (a,c), (b,c); each first to the earlier collider's object.
  EXPECT_EQ(Step(), (Log_{"a<-b", "b<-a", "a<-c", "c<-a", "b<-c", "c<-b"}));
  // d was made during delivery: it enters in the next frame; c has gone.
  EXPECT_EQ(Step(), (Log_{"a<-d", "d<-a", "b<-d", "d<-b"}));
  EXPECT_EQ(Physics2D::Get().contactCount(), 3);
}

TEST_F(ContactsTest, ColliderSwitchedOffByAnEarlierHandlerMissesItsPendingContacts) {
  auto& a = Box("a", {0, 0});
  Box("b", {0.2f, 0});
  auto& c = Box("c", {-0.2f, 0});
  a.GetComponent<Recorder>()->onEnter = [&](Recorder&, Collider2D& other) {
    if (other.name() == "b") c.GetComponent<BoxCollider2D>()->SetEnabled(false);
  };
  EXPECT_EQ(Step(), (Log_{"a<-b", "b<-a"}));
  // A handler that throws is logged; the other side still hears of the contact.
  Log::ClearLines();
  a.GetComponent<Recorder>()->onEnter = [](Recorder&, Collider2D&) { throw std::runtime_error("boom"); };
  c.GetComponent<BoxCollider2D>()->SetEnabled(true);
  EXPECT_EQ(Step(), (Log_{"a<-c", "c<-a", "b<-c", "c<-b"}));
  EXPECT_TRUE(Log::Contains("contact handler of \"a\" failed: boom", true));

  // A handler that switches off its own side's partner ends the pair's delivery there: the
  // player that reaches the goal and vanishes is not reported to the goal.
  auto& player = Box("player", {10, 0});
  auto& goal = Box("goal", {10.2f, 0});
  player.GetComponent<Recorder>()->onEnter = [](Recorder& self, Collider2D&) { self.gameObject().SetActive(false); };
  (void)goal;
  EXPECT_EQ(Step(), (Log_{"player<-goal"}));
}

TEST_F(ContactsTest, BroadPhaseFindsExactlyThePairsABruteForceFinds) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-6, 6), size(0.1f, 1.2f), angle(0, 360);
  std::vector<Collider2D*> all;
  for (int i = 0; i < 250; ++i) {
    std::string name = "o" + std::to_string(i);
    if (i % 3 == 0) all.push_back(Circle(name, {pos(rng), pos(rng)}, size(rng) * 0.5f).GetComponent<Collider2D>());
    else all.push_back(Box(name, {pos(rng), pos(rng)}, {size(rng), size(rng)}, angle(rng)).GetComponent<Collider2D>());
  }
  int expected = 0;
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) expected += all[i]->Overlaps(*all[j]) ? 1 : 0;
  ASSERT_GT(expected, 50);  // a dense field, so the sweep has work to do
  Log_ got = Step();
  EXPECT_EQ(static_cast<int>(got.size()), 2 * expected);
  EXPECT_EQ(Physics2D::Get().contactCount(), expected);
  EXPECT_TRUE(Step().empty());
}

TEST_F(ContactsTest, QueriesSeeOnlyCollidersTakingPart) {
  auto& a = Box("a", {0, 0});
  Circle("c", {3, 0}, 0.5f);
  auto& off = Box("off", {0.2f, 0});
  off.SetActive(false);
  auto hits = Physics2D::Get().OverlapCircle({0.4f, 0}, 0.2f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->name(), "a");
  EXPECT_TRUE(a.GetComponent<Collider2D>()->OverlapPoint({0.49f, 0.49f}));
  EXPECT_FALSE(a.GetComponent<Collider2D>()->OverlapPoint({0.51f, 0}));
}

}  // namespace
}  // namespace pf
