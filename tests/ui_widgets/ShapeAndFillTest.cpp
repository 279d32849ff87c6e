// Tessellated shapes cover the area they should, and a filled image shows the part its fill
// amount asks for, from the side or angle it starts at.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/draw/Shape.h"
#include "platform/ui/Image.h"

namespace pf {
namespace {

constexpr float kPi = 3.14159265f;
const Rgba8 kWhite{255, 255, 255, 255};

float Area(const Shape& s, Rect2D box, float feather = 0) {
  Mesh2D m;
  TessellateOptions o;
  o.pixelsPerUnit = 100;
  o.feather = feather;
  Tessellate(s, box, kWhite, m, o);
  return m.CoveredArea();
}

Rect2D Bounds(const Mesh2D& m) {
  Rect2D b{1e9f, 1e9f, -1e9f, -1e9f};
  for (auto& v : m.vertices) {
    b.xMin = std::min(b.xMin, v.pos.x);
    b.yMin = std::min(b.yMin, v.pos.y);
    b.xMax = std::max(b.xMax, v.pos.x);
    b.yMax = std::max(b.yMax, v.pos.y);
  }
  return b;
}

Vec2 Centroid(const Mesh2D& m) {
  Vec2 c;
  float total = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    Vec2 p = m.vertices[static_cast<size_t>(m.indices[i])].pos, q = m.vertices[static_cast<size_t>(m.indices[i + 1])].pos,
         r = m.vertices[static_cast<size_t>(m.indices[i + 2])].pos;
    float a = std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    c += (p + q + r) * (a / 3);
    total += a;
  }
  return total > 0 ? c * (1 / total) : c;
}

TEST(ShapeTest, ShapesCoverTheirAreas) {
  Rect2D box{-1, -0.5f, 1, 0.5f};  // 2 x 1
  Shape rounded = Shape::Of(ShapeKind::RoundedRectangle);
  rounded.cornerRadius = 0.25f;
  Shape ring = Shape::Of(ShapeKind::Ring);
  ring.thickness = 0.5f;
  Shape hexagon = Shape::Of(ShapeKind::Polygon);
  Shape ell = Shape::Of(ShapeKind::Polygon);  // a concave L from explicit corners
  ell.vertices = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  Shape star = Shape::Of(ShapeKind::Star);
  star.points = 4;
  star.innerRadius = 0.5f;
  Shape line = Shape::Of(ShapeKind::Line);
  line.vertices = {{0, 0}, {3, 0}, {3, 2}};
  line.thickness = 0.2f;
  struct Case {
    const char* name;
    Shape shape;
    Rect2D box;
    float area;
    float tol;
  } cases[] = {
      {"rectangle", Shape::Of(ShapeKind::Rectangle), box, 2, 1e-4f},
      {"rounded", rounded, box, 2 - (4 - kPi) * 0.0625f, 2e-3f},
      {"circle", Shape::Of(ShapeKind::Circle), {-1, -1, 1, 1}, kPi, 5e-3f},
      {"ellipse", Shape::Of(ShapeKind::Circle), box, kPi * 0.5f, 3e-3f},
      {"ring", ring, {-1, -1, 1, 1}, kPi * 0.75f, 5e-3f},
      {"triangle", Shape::Of(ShapeKind::Triangle), box, 1, 1e-4f},
      {"hexagon", hexagon, {-1, -1, 1, 1}, 1.5f * std::sqrt(3.0f), 1e-3f},
      {"concave polygon", ell, box, 3, 1e-4f},
      // Four tips at radius 1 and four inner corners at 0.5: eight triangles of area 0.5*1*0.5*sin 45°.
      {"star", star, {-1, -1, 1, 1}, 8 * 0.5f * 0.5f * std::sin(kPi / 4), 1e-3f},
      // Miter joins: the outer corner adds and the inner one removes the same 0.1 x 0.1.
      {"polyline", line, box, 5 * 0.2f, 1e-3f},
      {"empty box", Shape::Of(ShapeKind::Circle), {0, 0, 0, 1}, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Area(c.shape, c.box), c.area, c.tol) << c.name;
    // The anti-aliasing fringe straddles the outline: the opaque area stays about the same.
    EXPECT_NEAR(Area(c.shape, c.box, 0.02f), c.area, c.tol + 0.02f) << c.name << " feathered";
  }
}

TEST(ImageFillTest, FillAmountShowsThePartItAsksFor) {
  Rect2D rect{0, 0, 200, 100};
  struct Case {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    Rect2D bounds;  // of what is drawn
    Vec2 centroid;
  } cases[] = {
      {Image::FillMethod::Horizontal, 0, true, 0.25f, {0, 0, 50, 100}, {25, 50}},
      {Image::FillMethod::Horizontal, 1, true, 0.25f, {150, 0, 200, 100}, {175, 50}},
      {Image::FillMethod::Vertical, 0, true, 0.3f, {0, 0, 200, 30}, {100, 15}},
      {Image::FillMethod::Vertical, 1, true, 0.3f, {0, 70, 200, 100}, {100, 85}},
      // A quarter turn clockwise from the top covers the upper right quarter.
      {Image::FillMethod::Radial360, 2, true, 0.25f, {100, 50, 200, 100}, {150, 75}},
      {Image::FillMethod::Radial360, 2, false, 0.25f, {0, 50, 100, 100}, {50, 75}},
      {Image::FillMethod::Radial360, 0, true, 0.5f, {0, 0, 100, 100}, {50, 50}},
  };
  for (const auto& c : cases) {
    Image img;
    img.Filled(c.method, c.origin, c.amount);
    img.fillClockwise = c.clockwise;
    Mesh2D m;
    img.BuildMesh(rect, kWhite, m);
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.method) << " origin " << c.origin << " amount " << c.amount);
    EXPECT_NEAR(m.CoveredArea(), 20000 * c.amount, 1);
    Rect2D b = Bounds(m);
    EXPECT_NEAR(b.xMin, c.bounds.xMin, 1e-2f);
    EXPECT_NEAR(b.yMin, c.bounds.yMin, 1e-2f);
    EXPECT_NEAR(b.xMax, c.bounds.xMax, 1e-2f);
    EXPECT_NEAR(b.yMax, c.bounds.yMax, 1e-2f);
    Vec2 ct = Centroid(m);
    EXPECT_NEAR(ct.x, c.centroid.x, 0.5f);
    EXPECT_NEAR(ct.y, c.centroid.y, 0.5f);
  }
}

TEST(ImageFillTest, RadialFillOfACircleSweepsItsArea) {
  Image clock;
  clock.shape.kind = ShapeKind::Circle;
  clock.Filled(Image::FillMethod::Radial360, 2);
  for (float amount : {0.1f, 0.37f, 0.5f, 0.8f, 0.999f}) {
    clock.SetFillAmount(amount);
    Mesh2D m;
    TessellateOptions o;
    o.pixelsPerUnit = 1;
    clock.BuildMesh({-100, -100, 100, 100}, kWhite, m, o);
    EXPECT_NEAR(m.CoveredArea() / (kPi * 10000), amount, 4e-3f) << amount;
  }
}

TEST(ImageFillTest, FillAmountIsClampedAndOnlyFilledImagesAreCut) {
  Image img;
  struct Case {
    float in, stored;
  } cases[] = {{-1, 0}, {0.5f, 0.5f}, {3, 1}, {NAN, 0}, {INFINITY, 1}};
  for (auto c : cases) {
    img.SetFillAmount(c.in);
    EXPECT_EQ(img.fillAmount(), c.stored) << c.in;
  }
  img.SetFillAmount(0.5f);
  Mesh2D simple;
  img.BuildMesh({0, 0, 10, 10}, kWhite, simple);
  EXPECT_NEAR(simple.CoveredArea(), 100, 1e-3f);  // Simple images ignore the fill
  img.type = Image::Type::Filled;
  img.SetFillAmount(0);
  Mesh2D none;
  img.BuildMesh({0, 0, 10, 10}, kWhite, none);
  EXPECT_TRUE(none.empty());
}

TEST(ImageFillTest, ImagesInsideShapesGetTextureCoordinatesAcrossTheRectangle) {
  Image img;
  img.image = "picture.png";
  img.Filled(Image::FillMethod::Horizontal, 0, 0.5f);
  Mesh2D m;
  img.BuildMesh({0, 0, 200, 100}, kWhite, m);
  for (auto& v : m.vertices) {
    EXPECT_NEAR(v.uv.x, v.pos.x / 200, 1e-5f);
    EXPECT_NEAR(v.uv.y, 1 - v.pos.y / 100, 1e-5f);  // images run top to bottom
    EXPECT_LE(v.uv.x, 0.5f + 1e-5f);
  }
}

}  // namespace
}  // namespace pf
