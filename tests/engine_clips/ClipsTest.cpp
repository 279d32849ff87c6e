// Clip players against the fixed headless step: lengths and the default clip, frame-exact
// IsPlaying, events once at their time, the animated properties (collider flags included), and
// what happens on activation, deactivation and template copies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/physics/Collider2D.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/Physics2D.h"
#include "platform/anim/Tintable.h"
#include "platform/headless/HeadlessBackend.h"

namespace pf {
namespace {

class Paint : public Behaviour<Paint>, public Tintable {
 public:
  Color color{1, 1, 1, 1};
  Color tint() const override { return color; }
  void SetTint(Color c) override { color = c; }
};

// Answers the methods in `known`, noting the frame of each call.
class Receiver : public Behaviour<Receiver> {
 public:
  std::vector<std::string> known{"Idle", "Finish", "Tick", "Start"};
  std::vector<std::pair<std::string, int64_t>> calls;
  std::function<void(const std::string&)> then;
  bool CallMethod(std::string_view m) override {
    if (std::find(known.begin(), known.end(), m) == known.end()) return false;
    calls.emplace_back(std::string(m), Engine::Get().frameCount());
    if (then) then(std::string(m));
    return true;
  }
};

// Notes, on every frame step and on enabling, whether the object's clip player is playing.
class Watcher : public Behaviour<Watcher> {
 public:
  std::vector<int64_t> playingFrames;
  bool playingOnEnable = false;

 protected:
  void OnEnable() override { playingOnEnable = GetComponent<ClipPlayer>()->IsPlaying(); }
  void OnFrame() override {
    if (GetComponent<ClipPlayer>()->IsPlaying()) playingFrames.push_back(Engine::Get().frameCount());
  }
};

class Waiter : public Behaviour<Waiter> {
 public:
  int64_t* out = nullptr;
  Task<> Wait() {
    co_await WaitSeconds{0.5f};
    *out = Engine::Get().frameCount();
  }
};

class Contact : public Behaviour<Contact> {
 public:
  std::vector<int64_t> frames;

 protected:
  void OnTriggerEnter(Collider2D&) override { frames.push_back(Engine::Get().frameCount()); }
};

class ClipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f));
    Log::ClearLines();
  }
  void TearDown() override { engine.reset(); }
  std::unique_ptr<Engine> engine;
};

TEST_F(ClipsTest, NamedClipsWithLengthsAndADefault) {
  auto& o = engine->CreateObject("goal");
  auto& p = o.AddComponent<ClipPlayer>();
  p.playAutomatically = false;
  p.AddClip(Clip("appear", 0.4f));
  p.AddClip(Clip("finishIdle", 1.0f, true));
  p.AddClip(Clip("finish", 0.6f));
  EXPECT_EQ(p.defaultClip(), "appear");
  EXPECT_FLOAT_EQ(p.ClipLength("finish"), 0.6f);
  EXPECT_THROW(p.ClipLength("nope"), std::out_of_range);
  EXPECT_FALSE(p.IsPlaying());

  EXPECT_TRUE(p.Play());
  EXPECT_TRUE(p.IsPlaying("appear"));
  EXPECT_FALSE(p.IsPlaying("finish"));
  EXPECT_TRUE(p.Play("finish"));  // one clip at a time
  EXPECT_EQ(p.currentClip(), "finish");
  EXPECT_FALSE(p.Play("nope"));
  EXPECT_TRUE(Log::Contains("no clip \"nope\" on \"goal\"", true));
  EXPECT_TRUE(p.IsPlaying("finish"));
  p.Stop();
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(p.currentClip(), "");

  // A replaced clip keeps its name; the default can be chosen.
  p.AddClip(Clip("finish", 0.9f), true);
  EXPECT_EQ(p.clipCount(), 3);
  EXPECT_FLOAT_EQ(p.ClipLength("finish"), 0.9f);
  EXPECT_EQ(p.defaultClip(), "finish");

  // An inactive player plays nothing.
  o.SetActive(false);
  EXPECT_FALSE(p.Play("appear"));
  EXPECT_FALSE(p.IsPlaying());
}

TEST_F(ClipsTest, IsPlayingIsFrameExactAndMatchesAWaitOfTheSameLength) {
  auto& o = engine->CreateObject("box");
  auto& p = o.AddComponent<ClipPlayer>();
  p.playAutomatically = false;
  p.AddClip(Clip("pulse", 0.5f));
  auto& w = o.AddComponent<Watcher>();
  engine->Step();  // frame 1
  p.Play("pulse");
  int64_t waitEnded = -1;
  auto& waiter = o.AddComponent<Waiter>();
  waiter.out = &waitEnded;
  waiter.StartRoutine(waiter.Wait());
  engine->StepFrames(60);
  ASSERT_FALSE(w.playingFrames.empty());
  EXPECT_EQ(w.playingFrames.front(), 2);
  EXPECT_EQ(w.playingFrames.back(), 50);  // played at frame 1: 0.5 s later is frame 51
  EXPECT_EQ(w.playingFrames.size(), 49u);
  EXPECT_EQ(waitEnded, 51);

  // Scaled game time stretches the clip; a paused game holds it.
  p.Play("pulse");
  engine->SetTimeScale(0);
  engine->StepFrames(100);
  EXPECT_TRUE(p.IsPlaying());
  EXPECT_FLOAT_EQ(p.time(), 0);
  engine->SetTimeScale(0.5f);
  engine->StepFrames(99);
  EXPECT_TRUE(p.IsPlaying());
  engine->Step();
  EXPECT_FALSE(p.IsPlaying());
}

TEST_F(ClipsTest, EventsFireOnceAtTheirTimeAndEveryPassOfALoop) {
  auto& o = engine->CreateObject("item");
  auto& r = o.AddComponent<Receiver>();
  auto& p = o.AddComponent<ClipPlayer>();
  p.playAutomatically = false;
  p.AddClip(Clip("item_appear", 0.3f).Event(0.3f, "Finish").Event(0, "Start").Event(0.1f, "Idle"));
  p.AddClip(Clip("spin", 0.2f, true).Event(0.1f, "Tick"));
  p.Play("item_appear");  // at frame 0
  engine->StepFrames(50);
  using Calls = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(r.calls, (Calls{{"Start", 1}, {"Idle", 10}, {"Finish", 30}}));
  EXPECT_FALSE(p.IsPlaying());

  r.calls.clear();
  p.Play("spin");  // at frame 50
  engine->StepFrames(100);
  EXPECT_EQ(r.calls, (Calls{{"Tick", 60}, {"Tick", 80}, {"Tick", 100}, {"Tick", 120}, {"Tick", 140}}));
  EXPECT_TRUE(p.IsPlaying("spin"));

  // A long frame crosses the event more than once: it fires each time round.
  r.calls.clear();
  static_cast<HeadlessBackend&>(engine->backend()).SetStep(0.45f);
  engine->Step();
  EXPECT_EQ(r.calls.size(), 2u);

  // An event nobody answers is logged.
  static_cast<HeadlessBackend&>(engine->backend()).SetStep(0.01f);
  p.AddClip(Clip("bad", 0.05f).Event(0.02f, "Nobody"));
  p.Play("bad");
  engine->StepFrames(5);
  EXPECT_TRUE(Log::Contains("clip event \"Nobody\" of \"bad\" found no receiver on \"item\"", true));
}

TEST_F(ClipsTest, AnEventThatPlaysAnotherClipEndsTheFirstOne) {
  // The goal: its appearing clip calls Idle, which starts the idle loop; the rest of the
  // appearing clip's events do not fire.
  auto& o = engine->CreateObject("goal");
  auto& r = o.AddComponent<Receiver>();
  auto& p = o.AddComponent<ClipPlayer>();
  p.playAutomatically = false;
  p.AddClip(Clip("appear", 0.2f).Event(0.1f, "Idle").Event(0.2f, "Finish"));
  p.AddClip(Clip("finishIdle", 0.5f, true).Position("", {{0, {0, 0, 0}}, {0.5f, {1, 0, 0}}}));
  r.then = [&](const std::string& m) {
    if (m == "Idle") p.Play("finishIdle");
  };
  p.Play("appear");
  engine->StepFrames(10);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_TRUE(p.IsPlaying("finishIdle"));
  EXPECT_FLOAT_EQ(p.time(), 0);  // it starts advancing with the next frame
  engine->StepFrames(30);
  EXPECT_EQ(r.calls.size(), 1u);
  EXPECT_NEAR(o.transform().localPosition().x, 0.6f, 1e-4f);
}

TEST_F(ClipsTest, AClipStartedByAnotherPlayersEventWaitsForTheNextFrame) {
  auto& first = engine->CreateObject("first");
  auto& r = first.AddComponent<Receiver>();
  auto& p1 = first.AddComponent<ClipPlayer>();
  p1.playAutomatically = false;
  p1.AddClip(Clip("go", 0.5f).Event(0.1f, "Start"));
  auto& second = engine->CreateObject("second");
  auto& p2 = second.AddComponent<ClipPlayer>();
  p2.playAutomatically = false;
  p2.AddClip(Clip("follow", 0.5f));
  r.then = [&](const std::string&) { p2.Play("follow"); };
  p1.Play("go");
  engine->StepFrames(10);  // the event fires in frame 10, while the clips are being advanced
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_TRUE(p2.IsPlaying("follow"));
  EXPECT_FLOAT_EQ(p2.time(), 0);
  engine->Step();
  EXPECT_NEAR(p2.time(), 0.01f, 1e-6f);
}

TEST_F(ClipsTest, AnEventMayBringUpTheFirstColliderAndAudioPlayerOfTheRun) {
  // Their subsystems are made on first use, here from inside the frame's clip phase.
  auto& o = engine->CreateObject("intro");
  auto& r = o.AddComponent<Receiver>();
  auto& p = o.AddComponent<ClipPlayer>();
  p.AddClip(Clip("show", 0.2f).Event(0.05f, "Start"));
  p.Play("show");
  AudioSource* song = nullptr;
  r.then = [&](const std::string&) {
    auto& s = engine->CreateObject("song");
    song = &s.AddComponent<AudioSource>(std::make_shared<const AudioClip>("a", 1, 100, std::vector<float>(100)));
    song->Play();
    s.AddComponent<CircleCollider2D>(1.0f);
    engine->CreateObject("other").AddComponent<CircleCollider2D>(1.0f);
  };
  engine->StepFrames(5);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->time(), 0.0f);
  engine->StepFrames(10);
  EXPECT_NEAR(song->time(), 0.1f, 1e-6f);
  EXPECT_EQ(Physics2D::Get().contactCount(), 1);
  EXPECT_TRUE(p.IsPlaying());
}

TEST_F(ClipsTest, TracksAnimatePlacementTintAlphaAndFlagsOfTheObjectAndItsChildren) {
  auto& o = engine->CreateObject("beam");
  auto& warn = o.CreateChild("warn");
  auto& line = warn.CreateChild("line");
  auto& paint = line.AddComponent<Paint>();
  auto& self = o.AddComponent<Paint>();
  auto& p = o.AddComponent<ClipPlayer>();
  p.playAutomatically = false;
  p.AddClip(Clip("show", 1.0f)
                .Position("", {{0, {0, 0, 0}}, {1, {2, -4, 0}}})
                .Scale("warn", {{0, {0, 0, 0}}, {0.5f, {1, 2, 1}}})
                .RotationZ("warn/line", {{0, 0}, {1, 360}})
                .Tint("warn/line", {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0}}})
                .Alpha("", {{0, 1}, {1, 0.5f}})
                .Active("warn", {{0, true}, {0.75f, false}}));
  self.color = {0.2f, 0.3f, 0.4f, 1};
  p.Play("show");
  // The first pose is shown at once.
  EXPECT_EQ(warn.transform().localScale(), (Vec3{0, 0, 0}));
  EXPECT_EQ(paint.color, (Color{1, 0, 0, 1}));
  engine->StepFrames(25);
  EXPECT_NEAR(o.transform().localPosition().x, 0.5f, 1e-5f);
  EXPECT_NEAR(o.transform().localPosition().y, -1.0f, 1e-5f);
  EXPECT_NEAR(warn.transform().localScale().y, 1.0f, 1e-5f);
  EXPECT_NEAR(line.transform().localEulerAngles().z, 90.0f, 1e-3f);
  EXPECT_NEAR(paint.color.r, 0.75f, 1e-5f);
  EXPECT_NEAR(paint.color.b, 0.25f, 1e-5f);
  EXPECT_NEAR(self.color.a, 0.875f, 1e-5f);
  EXPECT_FLOAT_EQ(self.color.r, 0.2f);  // alpha only
  EXPECT_TRUE(warn.activeSelf());
  engine->StepFrames(50);
  EXPECT_FALSE(warn.activeSelf());
  EXPECT_NEAR(warn.transform().localScale().x, 1.0f, 1e-6f);  // held after the last key
  engine->StepFrames(25);
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(o.transform().localPosition(), (Vec3{2, -4, 0}));  // the final pose exactly

  // A path that does not exist is logged and the other tracks still play.
  p.AddClip(Clip("broken", 0.1f).Scale("nothing/here", {{0, {1, 1, 1}}}).Position("", {{0, {7, 7, 0}}}));
  p.Play("broken");
  EXPECT_TRUE(Log::Contains("clip \"broken\" on \"beam\": no object \"nothing/here\"", true));
  EXPECT_EQ(o.transform().localPosition(), (Vec3{7, 7, 0}));
}

TEST_F(ClipsTest, AColliderTrackMakesAnObstacleHarmlessUntilItsWarningIsOver) {
  auto& player = engine->CreateObject("player");
  player.AddComponent<BoxCollider2D>(Vec2{0.3f, 0.3f});
  auto& hits = player.AddComponent<Contact>();

  // Built inactive, like a pooled template, then switched on over the player.
  auto& spear = engine->CreateObject("spear");
  spear.SetActive(false);
  auto& body = spear.CreateChild("body");
  body.AddComponent<BoxCollider2D>(Vec2{0.2f, 1.0f});
  auto& p = spear.AddComponent<ClipPlayer>();
  p.AddClip(Clip("warn", 0.5f).ColliderEnabled("body", {{0, false}, {0.2f, true}}));
  engine->Step();
  spear.SetActive(true);  // during frame 1's aftermath: the clip shows its first pose at once
  EXPECT_TRUE(p.IsPlaying("warn"));
  EXPECT_FALSE(body.GetComponent<BoxCollider2D>()->enabled());
  engine->StepFrames(30);
  ASSERT_EQ(hits.frames.size(), 1u);
  EXPECT_EQ(hits.frames[0], 21);  // 0.2 s after frame 1: enabled before that frame's contacts

  // Switched off and on again (reused from the pool): the warning runs again, a new contact.
  spear.SetActive(false);
  spear.SetActive(true);
  EXPECT_FALSE(body.GetComponent<BoxCollider2D>()->enabled());
  engine->StepFrames(30);
  ASSERT_EQ(hits.frames.size(), 2u);
  EXPECT_EQ(hits.frames[1], 51);
}

TEST_F(ClipsTest, ActivationPlaysTheDefaultClipBeforeLaterComponentsLookAndDeactivationStopsIt) {
  GameObject& tmpl = engine->CreateObject("box");
  tmpl.SetActive(false);
  auto& p = tmpl.AddComponent<ClipPlayer>();
  p.AddClip(Clip("swell", 0.3f).Scale("", {{0, {0, 0, 0}}, {0.3f, {2, 2, 2}}}));
  tmpl.AddComponent<Watcher>();

  GameObject& a = engine->Instantiate(tmpl);
  GameObject& b = engine->Instantiate(tmpl);
  auto* pa = a.GetComponent<ClipPlayer>();
  auto* pb = b.GetComponent<ClipPlayer>();
  EXPECT_FALSE(pa->IsPlaying());  // copies of an inactive template stay inactive
  a.SetActive(true);
  EXPECT_TRUE(a.GetComponent<Watcher>()->playingOnEnable);
  EXPECT_TRUE(pa->IsPlaying("swell"));
  engine->StepFrames(15);
  b.SetActive(true);
  engine->StepFrames(15);
  // Shared clips, separate playback.
  EXPECT_FALSE(pa->IsPlaying());
  EXPECT_TRUE(pb->IsPlaying());
  EXPECT_NEAR(b.transform().localScale().x, 1.0f, 1e-5f);
  EXPECT_EQ(pa->GetClip("swell"), pb->GetClip("swell"));

  b.SetActive(false);
  EXPECT_FALSE(pb->IsPlaying());
  pb->SetEnabled(false);
  b.SetActive(true);
  EXPECT_FALSE(pb->IsPlaying());  // a disabled player does not play
  pb->SetEnabled(true);
  EXPECT_TRUE(pb->IsPlaying("swell"));
}

}  // namespace
}  // namespace pf
