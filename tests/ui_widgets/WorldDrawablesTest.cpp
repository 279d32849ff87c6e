// World drawables without a window: particle effects simulated with the frame step and the
// seeded generator, sprites following their objects, and the list the painter draws from.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/draw/ParticleSystem.h"
#include "platform/draw/Sprite.h"
#include "platform/draw/TextMesh.h"
#include "platform/headless/HeadlessBackend.h"

namespace pf {
namespace {

class WorldDrawablesTest : public ::testing::Test {
 protected:
  void SetUp() override { engine = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(0.01f)); }
  void TearDown() override { engine.reset(); }

  ParticleSystem& Burst(Vec3 at) {
    GameObject& o = engine->CreateObject("damage");
    o.transform().SetPosition(at);
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.burst = 30;
    ps.lifetime = {0.3f, 0.6f};
    ps.speed = {1, 3};
    ps.gravity = 4;
    return ps;
  }
  std::unique_ptr<Engine> engine;
};

std::vector<float> Snapshot(const ParticleSystem& ps) {
  std::vector<float> v;
  for (auto& p : ps.particles()) {
    v.push_back(p.position.x);
    v.push_back(p.position.y);
    v.push_back(p.age);
  }
  return v;
}

TEST_F(WorldDrawablesTest, ABurstFliesFromWhereItWasPlayedAndDiesOut) {
  auto& ps = Burst({1, 2, 0});
  EXPECT_FALSE(ps.isPlaying());
  Random::Seed(7);
  ps.Play();
  ASSERT_EQ(ps.particles().size(), 30u);
  EXPECT_TRUE(ps.isPlaying());
  for (auto& p : ps.particles()) {
    EXPECT_EQ(p.position, (Vec2{1, 2}));
    float v = p.velocity.magnitude();
    EXPECT_GE(v, 1 - 1e-4f);
    EXPECT_LE(v, 3 + 1e-4f);
  }
  // The particles stay in the world when the object moves on.
  ps.transform().SetPosition({-5, 0, 0});
  float vy0 = 0;
  for (auto& p : ps.particles()) vy0 += p.velocity.y;
  engine->StepFrames(20);
  float vy1 = 0;
  for (auto& p : ps.particles()) {
    vy1 += p.velocity.y;
    // At most 3 units/s for 0.2 s, plus what gravity added (g t^2 / 2, a little more per step).
    EXPECT_LT((p.position - Vec2{1, 2}).magnitude(), 3 * 0.2f + 0.09f);
    EXPECT_GT(ps.ColorAt(p).a, 0);
    EXPECT_LT(ps.ColorAt(p).a, 1);  // fading over its life
  }
  EXPECT_LT(vy1 / static_cast<float>(ps.particles().size()), vy0 / 30 - 4 * 0.2f + 1e-3f);  // gravity pulls down
  engine->StepFrames(41);  // 0.61 s in all: past the longest life
  EXPECT_TRUE(ps.particles().empty());
  EXPECT_FALSE(ps.isPlaying());
}

TEST_F(WorldDrawablesTest, ASeededRunRepeatsExactly) {
  auto run = [&](uint32_t seed) {
    auto& ps = Burst({0, 0, 0});
    ps.rate = 50;
    ps.duration = 0.3f;
    ps.emitRadius = 0.2f;
    ps.spread = 90;
    Random::Seed(seed);
    ps.Play();
    std::vector<float> trace;
    for (int i = 0; i < 40; ++i) {
      engine->Step();
      auto s = Snapshot(ps);
      trace.insert(trace.end(), s.begin(), s.end());
    }
    ps.gameObject().SetActive(false);
    return trace;
  };
  auto a = run(42), b = run(42), c = run(43);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(WorldDrawablesTest, EmissionLastsItsDurationAndAConeAimsAlongTheObjectsUp) {
  auto& ps = Burst({0, 0, 0});
  ps.burst = 0;
  ps.rate = 100;
  ps.duration = 0.5f;
  ps.lifetime = {5, 5};
  ps.spread = 20;
  ps.gravity = 0;
  ps.transform().SetEulerAngles({0, 0, -90});  // up now points along +x
  Random::Seed(1);
  ps.Play();
  engine->StepFrames(80);
  EXPECT_FALSE(ps.isEmitting());
  EXPECT_NEAR(static_cast<float>(ps.particles().size()), 50, 1);
  for (auto& p : ps.particles()) {
    float angle = std::atan2(p.velocity.y, p.velocity.x) * kRad2Deg;
    EXPECT_LE(std::fabs(angle), 10 + 1e-3f);
  }
  // A copy of a playing effect (a template copy) starts empty; deactivating clears it.
  GameObject& copy = engine->Instantiate(ps.gameObject());
  EXPECT_TRUE(copy.GetComponent<ParticleSystem>()->particles().empty());
  EXPECT_EQ(copy.GetComponent<ParticleSystem>()->rate, 100);
  ps.gameObject().SetActive(false);
  EXPECT_FALSE(ps.isPlaying());
}

TEST_F(WorldDrawablesTest, SpritesFollowTheirObjectsAndFlipTheirPicture) {
  GameObject& parent = engine->CreateObject("parent");
  parent.transform().SetPosition({1, 0, 0});
  parent.transform().SetEulerAngles({0, 0, 90});
  parent.transform().SetLocalScale({2, 2, 1});
  GameObject& child = engine->CreateObject("child", &parent);
  child.transform().SetLocalPosition({0.5f, 0, 0});
  auto& s = child.AddComponent<Sprite>(ShapeKind::Triangle, Vec2{1, 1}, Color{1, 0, 0, 1});
  Affine2D m = s.worldPlacement();
  Vec2 o = m.Apply({0, 0});
  EXPECT_NEAR(o.x, 1, 1e-5f);  // 0.5 along the parent's x, which points up, scaled by 2
  EXPECT_NEAR(o.y, 1, 1e-5f);
  Vec2 tip = m.Apply({0, 0.5f});  // the triangle's tip points along local +y: world -x
  EXPECT_NEAR(tip.x, 0, 1e-5f);
  EXPECT_NEAR(tip.y, 1, 1e-5f);

  s.shape.kind = ShapeKind::Polygon;
  s.shape.vertices = {{0, 0}, {1, 0}, {0, 1}};
  s.image = "picture.png";
  Mesh2D plain, flipped;
  s.BuildLocalMesh(plain);
  s.flipX = true;
  s.BuildLocalMesh(flipped);
  ASSERT_EQ(plain.vertices.size(), flipped.vertices.size());
  for (size_t i = 0; i < plain.vertices.size(); ++i) {
    EXPECT_EQ(flipped.vertices[i].pos.x, -plain.vertices[i].pos.x);
    EXPECT_EQ(flipped.vertices[i].uv, plain.vertices[i].uv);  // the picture is mirrored with it
  }
}

TEST_F(WorldDrawablesTest, ThePainterListHoldsEnabledRenderersOfActiveObjects) {
  auto listed = [](const WorldRenderer& r) {
    const auto& all = WorldRenderer::Active();
    return std::count(all.begin(), all.end(), &r);
  };
  GameObject& item = engine->CreateObject("item");
  auto& sprite = item.AddComponent<Sprite>();
  auto& glyph = item.AddComponent<TextMesh>("?");
  glyph.sortingOrder = sprite.sortingOrder + 1;
  EXPECT_EQ(listed(sprite), 1);
  EXPECT_EQ(listed(glyph), 1);
  sprite.SetEnabled(false);
  EXPECT_EQ(listed(sprite), 0);
  sprite.SetEnabled(true);
  item.SetActive(false);
  EXPECT_EQ(listed(sprite), 0);
  EXPECT_EQ(listed(glyph), 0);
  item.SetActive(true);
  GameObject& copy = engine->Instantiate(item);
  auto* copySprite = copy.GetComponent<Sprite>();
  auto* copyGlyph = copy.GetComponent<TextMesh>();
  EXPECT_EQ(listed(*copySprite), 1);
  EXPECT_EQ(copyGlyph->sortingOrder, 1);
  EXPECT_EQ(copyGlyph->text(), "?");
  size_t before = WorldRenderer::Active().size();
  engine->Destroy(&copy);
  engine->Step();
  EXPECT_EQ(WorldRenderer::Active().size(), before - 2);
}

}  // namespace
}  // namespace pf
