// The animation state machine: parameters, transitions (from a state, from any state, after the
// clip ends), blending on a float, and its clips played on the object's clip player.
#include <gtest/gtest.h>

#include <memory>

#include "platform/anim/Animator.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/headless/HeadlessBackend.h"

namespace pf {
namespace {

std::shared_ptr<const AnimatorController> RunController() {
  using Op = AnimatorCondition::Op;
  auto c = std::make_shared<AnimatorController>();
  c->bools = {{"Run", false}, {"Hurt", false}};
  c->floats = {{"Blend", 0}};
  c->states = {
      {"Idle", "idle", "", {}},
      {"Run", "", "Blend", {{0, "run_up"}, {1.f / 3, "run_down"}, {2.f / 3, "run_right"}, {1, "run_left"}}},
      {"Hit", "hit", "", {}},
  };
  c->transitions = {
      {"", "Hit", {{"Hurt", Op::IsTrue, 0}}, false},
      {"Idle", "Run", {{"Run", Op::IsTrue, 0}}, false},
      {"Run", "Idle", {{"Run", Op::IsFalse, 0}}, false},
      {"Hit", "Idle", {{"Hurt", Op::IsFalse, 0}}, true},
  };
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f));
    Log::ClearLines();
    obj = &engine->CreateObject("runner");
    obj->SetActive(false);
    player = &obj->AddComponent<ClipPlayer>();
    player->playAutomatically = false;
    player->AddClip(Clip("idle", 1.0f, true));
    player->AddClip(Clip("run_up", 0.4f, true));
    player->AddClip(Clip("run_down", 0.4f, true));
    player->AddClip(Clip("run_right", 0.8f, true));
    player->AddClip(Clip("run_left", 0.8f, true));
    player->AddClip(Clip("hit", 0.2f));
    anim = &obj->AddComponent<Animator>(RunController());
    obj->SetActive(true);
  }
  void TearDown() override { engine.reset(); }
  std::unique_ptr<Engine> engine;
  GameObject* obj = nullptr;
  ClipPlayer* player = nullptr;
  Animator* anim = nullptr;
};

TEST_F(AnimatorTest, ParametersChooseTheStateAndItsClip) {
  EXPECT_EQ(anim->state(), "Idle");
  EXPECT_TRUE(player->IsPlaying("idle"));
  EXPECT_FALSE(anim->GetBool("Run"));

  anim->SetBool("Run", true);
  EXPECT_TRUE(anim->GetBool("Run"));
  EXPECT_EQ(anim->state(), "Idle");  // taken at the late step of the next frame
  engine->Step();
  EXPECT_EQ(anim->state(), "Run");
  EXPECT_TRUE(player->IsPlaying("run_up"));

  // The blend picks the nearest motion and carries on at the same point of the clip.
  engine->StepFrames(10);
  anim->SetFloat("Blend", 2.f / 3);
  EXPECT_FLOAT_EQ(anim->GetFloat("Blend"), 2.f / 3);
  engine->Step();
  EXPECT_EQ(anim->state(), "Run");
  EXPECT_TRUE(player->IsPlaying("run_right"));
  EXPECT_NEAR(player->time(), 0.22f, 1e-4f);  // 0.11 of 0.4 is 0.22 of 0.8
  anim->SetFloat("Blend", 0.9f);
  engine->Step();
  EXPECT_TRUE(player->IsPlaying("run_left"));

  anim->SetBool("Run", false);
  engine->Step();
  EXPECT_EQ(anim->state(), "Idle");
  EXPECT_TRUE(player->IsPlaying("idle"));
}

TEST_F(AnimatorTest, AnyStateTransitionAndWaitingForTheClipToEnd) {
  anim->SetBool("Run", true);
  engine->Step();
  anim->SetBool("Hurt", true);
  engine->Step();
  EXPECT_EQ(anim->state(), "Hit");
  engine->StepFrames(5);
  EXPECT_NEAR(player->time(), 0.05f, 1e-5f);  // not re-entered every frame
  anim->SetBool("Hurt", false);
  // Hit goes back to Idle only once its clip has ended: 0.2 s after it started.
  engine->StepFrames(14);
  EXPECT_EQ(anim->state(), "Hit");
  engine->Step();
  EXPECT_EQ(anim->state(), "Idle");
}

TEST_F(AnimatorTest, UndeclaredParametersAreReportedAndCopiesKeepTheirValues) {
  anim->SetBool("Jump", true);
  EXPECT_TRUE(Log::Contains("animator on \"runner\" has no bool parameter \"Jump\"", true));
  EXPECT_FALSE(anim->GetBool("Jump"));
  anim->SetFloat("Run", 1);
  EXPECT_TRUE(Log::Contains("has no float parameter \"Run\"", true));

  anim->SetFloat("Blend", 1);
  GameObject& copy = engine->Instantiate(*obj);
  auto* a2 = copy.GetComponent<Animator>();
  EXPECT_FLOAT_EQ(a2->GetFloat("Blend"), 1);
  EXPECT_EQ(a2->controller(), anim->controller());
  a2->SetBool("Run", true);
  engine->Step();
  EXPECT_EQ(a2->state(), "Run");
  EXPECT_TRUE(copy.GetComponent<ClipPlayer>()->IsPlaying("run_left"));
  EXPECT_EQ(anim->state(), "Idle");
}

}  // namespace
}  // namespace pf
