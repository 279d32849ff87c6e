// Sprites, particles and 3D text drawn into a real SDL window, checked from its pixels.
#include "DrawFixture.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/draw/ParticleSystem.h"
#include "platform/draw/Sprite.h"
#include "platform/draw/TextMesh.h"
#include "support/TestSupport.h"

namespace pf::test {
namespace {

using WorldDrawTest = DrawFixture;

TEST_F(WorldDrawTest, ShapesLandWhereTheirObjectsAreInTheirColours) {
  Frame empty = StepAndGrab();
  EXPECT_EQ(empty.CountDifferent(0, 0, empty.width, empty.height, Background(), 0), 0);

  GameObject& saw = engine->CreateObject("saw");
  saw.transform().SetPosition({-1, 0, 0});
  saw.AddComponent<Sprite>(ShapeKind::Circle, Vec2{0.6f, 0.6f}, Color{1, 0, 0, 1});
  GameObject& box = engine->CreateObject("box");
  box.transform().SetPosition({1, 0.5f, 0});
  box.transform().SetEulerAngles({0, 0, 45});
  box.AddComponent<Sprite>(ShapeKind::Rectangle, Vec2{0.4f, 0.4f}, Color{0, 1, 0, 1});
  GameObject& ring = engine->CreateObject("ring");
  ring.transform().SetPosition({0, -0.5f, 0});
  auto& r = ring.AddComponent<Sprite>(ShapeKind::Ring, Vec2{0.6f, 0.6f}, Color{0, 0, 1, 1});
  r.shape.thickness = 0.3f;
  Frame f = StepAndGrab();
  f.MaybeSave("world_shapes");

  struct Probe {
    float x, y;
    Rgb want;
  } probes[] = {
      {-1, 0, {255, 0, 0}},          {-1.25f, 0, {255, 0, 0}},  {-1.35f, 0, Background()},
      {1, 0.5f, {0, 255, 0}},        {1, 0.77f, {0, 255, 0}},   // a corner of the turned square points up
      {1.2f, 0.7f, Background()},    {0.26f, -0.5f, {0, 0, 255}}, {0, -0.5f, Background()},  // the ring's hole
  };
  for (auto& p : probes) {
    SDL_Point px = WorldPixel(p.x, p.y);
    EXPECT_LE(f.At(px.x, px.y).Distance(p.want), 12) << p.x << "," << p.y;
  }
  // A shape scaled to nothing, a transparent one and a disabled one draw nothing.
  saw.transform().SetLocalScale({0, 0, 1});
  box.GetComponent<Sprite>()->color.a = 0;
  r.SetEnabled(false);
  Frame none = StepAndGrab();
  EXPECT_EQ(none.CountDifferent(0, 0, none.width, none.height, Background(), 0), 0);
}

TEST_F(WorldDrawTest, HigherSortingOrderDrawsOnTopAndFlipMirrorsImages) {
  GameObject& a = engine->CreateObject("a");
  auto& red = a.AddComponent<Sprite>(ShapeKind::Rectangle, Vec2{0.5f, 0.5f}, Color{1, 0, 0, 1});
  GameObject& b = engine->CreateObject("b");
  b.transform().SetPosition({0.2f, 0, 0});
  auto& green = b.AddComponent<Sprite>(ShapeKind::Rectangle, Vec2{0.5f, 0.5f}, Color{0, 1, 0, 1});
  SDL_Point overlap = WorldPixel(0.1f, 0);
  red.sortingOrder = 2;
  EXPECT_LE(StepAndGrab().At(overlap.x, overlap.y).Distance({255, 0, 0}), 8);
  green.sortingOrder = 3;
  EXPECT_LE(StepAndGrab().At(overlap.x, overlap.y).Distance({0, 255, 0}), 8);
  // Same order: the one farther from the camera (larger z) goes below.
  green.sortingOrder = 2;
  b.transform().SetPosition({0.2f, 0, 1});
  EXPECT_LE(StepAndGrab().At(overlap.x, overlap.y).Distance({255, 0, 0}), 8);

  // An image file: left half yellow, right half magenta.
  TempDir dir;
  SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Rect left{0, 0, 32, 32}, right{32, 0, 32, 32};
  SDL_FillRect(img, &left, SDL_MapRGB(img->format, 255, 255, 0));
  SDL_FillRect(img, &right, SDL_MapRGB(img->format, 255, 0, 255));
  std::string path = dir.file("half.png");
  ASSERT_EQ(IMG_SavePNG(img, path.c_str()), 0);
  SDL_FreeSurface(img);
  a.SetActive(false);
  b.SetActive(false);
  GameObject& picture = engine->CreateObject("picture");
  auto& pic = picture.AddComponent<Sprite>(ShapeKind::Rectangle, Vec2{1, 0.5f}, Color::White());
  pic.image = path;
  SDL_Point l = WorldPixel(-0.3f, 0), rr = WorldPixel(0.3f, 0);
  Frame f = StepAndGrab();
  f.MaybeSave("world_image");
  EXPECT_LE(f.At(l.x, l.y).Distance({255, 255, 0}), 8);
  EXPECT_LE(f.At(rr.x, rr.y).Distance({255, 0, 255}), 8);
  pic.flipX = true;
  f = StepAndGrab();
  EXPECT_LE(f.At(l.x, l.y).Distance({255, 0, 255}), 8);
  EXPECT_LE(f.At(rr.x, rr.y).Distance({255, 255, 0}), 8);
  // The colour tints the picture.
  pic.color = {1, 0, 0, 1};
  f = StepAndGrab();
  EXPECT_LE(f.At(l.x, l.y).Distance({255, 0, 0}), 8);
  EXPECT_LE(f.At(rr.x, rr.y).Distance({255, 0, 0}), 8);
}

Frame LoadPicture(const std::string& path) {
  Frame f;
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) {
    ADD_FAILURE() << path << ": " << IMG_GetError();
    return f;
  }
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  f.width = shot->w;
  f.height = shot->h;
  for (int y = 0; y < shot->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch);
    f.pixels.insert(f.pixels.end(), row, row + shot->w);
  }
  SDL_FreeSurface(shot);
  return f;
}

TEST_F(WorldDrawTest, AScreenshotHoldsTheSceneAsDrawnAtItsSizeFactor) {
  GameObject& o = engine->CreateObject("o");
  o.transform().SetPosition({-1, 0, 0});
  o.AddComponent<Sprite>(ShapeKind::Circle, Vec2{0.5f, 0.5f}, Color{1, 0.5f, 0, 1});
  engine->Step();
  TempDir dir;
  SDL_Point c = WorldPixel(-1, 0), away = WorldPixel(1, 0);
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    std::string path = dir.file(std::to_string(scale) + ".jpg");
    ASSERT_TRUE(backend->CaptureScreen(path, scale));
    Frame f = LoadPicture(path);
    EXPECT_EQ(f.width, backend->screenWidth() * scale);
    EXPECT_EQ(f.height, backend->screenHeight() * scale);
    if (f.pixels.empty()) continue;
    EXPECT_LE(f.At(c.x * scale, c.y * scale).Distance({255, 128, 0}), 30);  // JPEG: near, not exact
    EXPECT_LE(f.At(away.x * scale, away.y * scale).Distance(Background()), 30);
  }
  // The window goes on drawing at its own size afterwards.
  EXPECT_LE(StepAndGrab().At(c.x, c.y).Distance({255, 128, 0}), 8);
  EXPECT_FALSE(backend->CaptureScreen(dir.file("missing/1.jpg"), 1));
  EXPECT_FALSE(backend->CaptureScreen(dir.file("none.jpg"), 0));
}

TEST_F(WorldDrawTest, AMissingImageIsLoggedOnceAndTheShapeStillShows) {
  Log::ClearLines();
  GameObject& o = engine->CreateObject("o");
  auto& s = o.AddComponent<Sprite>(ShapeKind::Circle, Vec2{0.5f, 0.5f}, Color{0, 1, 0, 1});
  s.image = "/nonexistent/picture.png";
  Frame f = StepAndGrab();
  engine->Step();
  SDL_Point c = WorldPixel(0, 0);
  EXPECT_LE(f.At(c.x, c.y).Distance({0, 255, 0}), 8);
  int errors = 0;
  for (auto& line : Log::Lines())
    if (line.error && line.text.find("/nonexistent/picture.png") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1);
}

TEST_F(WorldDrawTest, ParticlesAndWorldTextAreDrawn) {
  GameObject& burst = engine->CreateObject("damage");
  burst.transform().SetPosition({-1, 0, 0});
  auto& ps = burst.AddComponent<ParticleSystem>();
  ps.burst = 40;
  ps.startSize = {0.08f, 0.08f};
  ps.startColor = {1, 1, 0, 1};
  ps.endColor = {1, 0.5f, 0, 0.5f};
  ps.lifetime = {1, 1};
  Random::Seed(3);
  ps.Play();
  engine->StepFrames(10);

  GameObject& item = engine->CreateObject("item");
  item.transform().SetPosition({1, 0, 0});
  auto& glyph = item.AddComponent<TextMesh>("?", 0.4f, Color::White());
  Frame f = StepAndGrab();
  f.MaybeSave("world_particles_text");
  SDL_Point bc = WorldPixel(-1, 0);
  int r = static_cast<int>(0.3f * static_cast<float>(f.height) / 2);
  EXPECT_GT(f.CountDifferent(bc.x - r, bc.y - r, bc.x + r, bc.y + r, Background()), 200);
  SDL_Point tc = WorldPixel(1, 0);
  int half = static_cast<int>(0.2f * static_cast<float>(f.height) / 2);
  int inked = f.CountDifferent(tc.x - half, tc.y - half, tc.x + half, tc.y + half, Background());
  EXPECT_GT(inked, 100);
  // Centred on its object: about as much ink left as right of it.
  int leftInk = f.CountDifferent(tc.x - half, tc.y - half, tc.x, tc.y + half, Background());
  EXPECT_NEAR(static_cast<float>(leftInk) / static_cast<float>(inked), 0.5f, 0.15f);
  // Anchored by its lower left corner, the glyph moves up and right of the object.
  glyph.anchor = TextAnchor::LowerLeft;
  Frame g = StepAndGrab();
  EXPECT_EQ(g.CountDifferent(tc.x - half, tc.y + 2, tc.x - 2, tc.y + half, Background()), 0);
  EXPECT_GT(g.CountDifferent(tc.x, tc.y - 2 * half, tc.x + 2 * half, tc.y, Background()), 100);
}

}  // namespace
}  // namespace pf::test
