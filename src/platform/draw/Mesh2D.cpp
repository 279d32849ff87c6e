/*
 * Works on 2D triangle meshes with 8-bit vertex colours: transforms and tints them, maps texture
 * coordinates, measures covered area and clips by a line. Colours are widened to floats for
 * arithmetic and rounded back with clamping. Triangles are index triples, so whatever adds
 * vertices to a mesh that may already hold some must offset its indices by the old vertex count.
 */
#include "platform/draw/Mesh2D.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {
// Rounds to nearest instead of truncating, so an 8-bit value turned into a float and back is
// unchanged.
uint8_t To8(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

Vertex2D Mix(const Vertex2D& p, const Vertex2D& q, float t) {
  auto mix8 = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
  };
  Vertex2D v;
  v.pos = p.pos + (q.pos - p.pos) * t;
  v.uv = p.uv + (q.uv - p.uv) * t;
  v.r = mix8(p.r, q.r);
  v.g = mix8(p.g, q.g);
  v.b = mix8(p.b, q.b);
  v.a = mix8(p.a, q.a);
  return v;
}
}  // namespace

Rgba8 ToRgba8(Color c) { return {To8(c.r), To8(c.g), To8(c.b), To8(c.a)}; }
Color ToColor(Rgba8 c) {
  return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
          static_cast<float>(c.a) / 255.0f};
}

// The product applies `o` first, then this: a scale by 2 times a move by 3 moves by 6.
Affine2D Affine2D::operator*(const Affine2D& o) const {
  return {a * o.a + c * o.b,         b * o.a + d * o.b,         a * o.c + c * o.d,
          b * o.c + d * o.d,         a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

bool Affine2D::Invert(Affine2D& out) const {
  float det = determinant();
  // A nearly flat transform has no usable inverse; `out` is then left untouched.
  if (std::fabs(det) < 1e-12f) return false;
  float id = 1.0f / det;
  out.a = d * id;
  out.b = -b * id;
  out.c = -c * id;
  out.d = a * id;
  // Uses the inverse just computed in `out`, so the translation must come after the other four.
  // `out` has to be a different object, as its fields are written while this one's are still read.
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

float Affine2D::meanScale() const {
  return 0.5f * (std::sqrt(a * a + b * b) + std::sqrt(c * c + d * d));
}

Rect2D Rect2D::Intersect(const Rect2D& o) const {
  Rect2D r{std::max(xMin, o.xMin), std::max(yMin, o.yMin), std::min(xMax, o.xMax), std::min(yMax, o.yMax)};
  // Rectangles that do not meet give an empty one, not a negative size: 0..2 and 5..8 give 5..5.
  if (r.xMax < r.xMin) r.xMax = r.xMin;
  if (r.yMax < r.yMin) r.yMax = r.yMin;
  return r;
}

void Mesh2D::Append(const Mesh2D& other) {
  int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (int i : other.indices) indices.push_back(base + i);
}

void Mesh2D::Transform(const Affine2D& m) {
  for (auto& v : vertices) v.pos = m.Apply(v.pos);
}

void Mesh2D::Modulate(Color c) {
  for (auto& v : vertices) {
    v.r = To8(static_cast<float>(v.r) / 255.0f * c.r);
    v.g = To8(static_cast<float>(v.g) / 255.0f * c.g);
    v.b = To8(static_cast<float>(v.b) / 255.0f * c.b);
    v.a = To8(static_cast<float>(v.a) / 255.0f * c.a);
  }
}

float Mesh2D::CoveredArea() const {
  float sum = 0;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const auto& p = vertices[static_cast<size_t>(indices[i])];
    const auto& q = vertices[static_cast<size_t>(indices[i + 1])];
    const auto& r = vertices[static_cast<size_t>(indices[i + 2])];
    // Half the absolute cross product, so winding does not matter. Overlapping triangles each
    // count in full.
    float area = std::fabs((q.pos.x - p.pos.x) * (r.pos.y - p.pos.y) - (r.pos.x - p.pos.x) * (q.pos.y - p.pos.y)) * 0.5f;
    float alpha = (static_cast<float>(p.a) + static_cast<float>(q.a) + static_cast<float>(r.a)) / (3.0f * 255.0f);
    sum += area * alpha;
  }
  return sum;
}

void Mesh2D::MapUVs(const Rect2D& r, size_t first) {
  float w = r.width(), h = r.height();
  // Starting at `first` leaves the coordinates of earlier vertices alone.
  for (size_t i = first; i < vertices.size(); ++i) {
    auto& v = vertices[i];
    // Clamped: the anti-aliasing fringe lies just outside the box, and coordinates past the
    // edge would make renderers wrap the texture.
    v.uv = {w > 0 ? Clamp01((v.pos.x - r.xMin) / w) : 0, h > 0 ? Clamp01((r.yMax - v.pos.y) / h) : 0};
  }
}

// Keeps the side where n · pos >= offset and appends it to `out`, which is not cleared. `out` must
// be another mesh, because tri points into the vertices of `in`.
void ClipByHalfPlane(const Mesh2D& in, Vec2 n, float offset, Mesh2D& out) {
  auto side = [&](const Vertex2D& v) { return n.x * v.pos.x + n.y * v.pos.y - offset; };
  for (size_t i = 0; i + 2 < in.indices.size(); i += 3) {
    const Vertex2D* tri[3] = {&in.vertices[static_cast<size_t>(in.indices[i])],
                              &in.vertices[static_cast<size_t>(in.indices[i + 1])],
                              &in.vertices[static_cast<size_t>(in.indices[i + 2])]};
    float s[3] = {side(*tri[0]), side(*tri[1]), side(*tri[2])};
    if (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) {
      int base = static_cast<int>(out.vertices.size());
      for (auto* v : tri) out.vertices.push_back(*v);
      out.AddTriangle(base, base + 1, base + 2);
      continue;
    }
    if (s[0] < 0 && s[1] < 0 && s[2] < 0) continue;
    // A triangle cut by a line leaves at most a quadrilateral.
    Vertex2D poly[4];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      int j = (k + 1) % 3;
      if (s[k] >= 0) poly[count++] = *tri[k];
      // The signs differ, so the divisor is not zero. Distances 3 and -1 give t = 0.75, three
      // quarters of the way to the vertex outside.
      if ((s[k] >= 0) != (s[j] >= 0)) poly[count++] = Mix(*tri[k], *tri[j], s[k] / (s[k] - s[j]));
    }
    int base = static_cast<int>(out.vertices.size());
    for (int k = 0; k < count; ++k) out.vertices.push_back(poly[k]);
    // A fan from the first point: three points give one triangle, four give two. The points follow
    // the original order, so the winding is kept.
    for (int k = 1; k + 1 < count; ++k) out.AddTriangle(base, base + k, base + k + 1);
  }
}

}  // namespace pf
