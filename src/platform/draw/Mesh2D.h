#pragma once
// Triangle meshes in the plane, the affine maps that place them, and clipping by half-planes.
// Shapes, fills and text are built as meshes in local units; the painter maps them to pixels.
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace pf {

// Same layout as the renderer's vertex (position, 8-bit colour, texture coordinate).
struct Vertex2D {
  Vec2 pos;
  uint8_t r = 255, g = 255, b = 255, a = 255;
  Vec2 uv;
};

struct Rgba8 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};
Rgba8 ToRgba8(Color c);
Color ToColor(Rgba8 c);

// p' = (a x + c y + tx, b x + d y + ty)
struct Affine2D {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // (this * o)(p) = this(o(p))
  Affine2D operator*(const Affine2D& o) const;
  float determinant() const { return a * d - b * c; }
  // False when the map is singular (an object scaled to zero).
  bool Invert(Affine2D& out) const;
  static Affine2D Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine2D Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  // Images of the unit axes and the origin.
  static Affine2D FromAxes(Vec2 xAxis, Vec2 yAxis, Vec2 origin) {
    return {xAxis.x, xAxis.y, yAxis.x, yAxis.y, origin.x, origin.y};
  }
  // Length of a local unit on screen, averaged over the two axes.
  float meanScale() const;
};

struct Rect2D {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  float width() const { return xMax - xMin; }
  float height() const { return yMax - yMin; }
  Vec2 center() const { return {(xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f}; }
  bool Contains(Vec2 p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
  bool empty() const { return xMax <= xMin || yMax <= yMin; }
  Rect2D Intersect(const Rect2D& o) const;
};

class Mesh2D {
 public:
  std::vector<Vertex2D> vertices;
  std::vector<int> indices;

  void Clear() {
    vertices.clear();
    indices.clear();
  }
  bool empty() const { return indices.empty(); }
  int AddVertex(Vec2 p, Rgba8 c, Vec2 uv = {}) {
    vertices.push_back({p, c.r, c.g, c.b, c.a, uv});
    return static_cast<int>(vertices.size()) - 1;
  }
  void AddTriangle(int i0, int i1, int i2) {
    indices.push_back(i0);
    indices.push_back(i1);
    indices.push_back(i2);
  }
  void AddQuad(int i0, int i1, int i2, int i3) {
    AddTriangle(i0, i1, i2);
    AddTriangle(i0, i2, i3);
  }
  // Appends another mesh (vertex indices shifted).
  void Append(const Mesh2D& other);
  void Transform(const Affine2D& m);
  // Multiplies every vertex colour (alpha included).
  void Modulate(Color c);
  // Sum of the triangles' areas weighted by vertex alpha (opaque area); tests use it.
  float CoveredArea() const;
  // UVs from positions of the vertices from `first` on: the rectangle r maps onto [0,1]^2, v
  // growing downwards as images do; points outside r take the nearest edge's coordinates.
  void MapUVs(const Rect2D& r, size_t first = 0);
};

// Keeps the part of `in` where Dot(n, p) >= offset, appending the pieces to `out` (attributes
// interpolated along cut edges).
void ClipByHalfPlane(const Mesh2D& in, Vec2 n, float offset, Mesh2D& out);

}  // namespace pf
