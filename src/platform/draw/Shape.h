#pragma once
// Vector shapes that sprites, UI images and particles are drawn as, and their tessellation into
// triangles. Every shape fills a box; the painter maps the box onto the screen.
#include <vector>

#include "platform/Math.h"
#include "platform/draw/Mesh2D.h"

namespace pf {

// Heart: a heart filling the box, its point at the bottom (health icons).
enum class ShapeKind { Rectangle, RoundedRectangle, Circle, Ring, Triangle, Polygon, Star, Line, Heart };

struct Shape {
  ShapeKind kind = ShapeKind::Rectangle;
  float cornerRadius = 0.1f;   // RoundedRectangle: radius in local units (clamped to the box)
  float thickness = 0.25f;     // Ring: fraction of the radius; Line: width in local units
  int sides = 6;               // Polygon without vertices: a regular polygon, first corner on top
  int points = 5;              // Star: number of tips, the first on top
  float innerRadius = 0.45f;   // Star: inner radius as a fraction of the outer one
  std::vector<Vec2> vertices;  // Polygon outline or Line points, local units (box not used)
  bool closed = false;         // Line: joins the last point back to the first

  static Shape Of(ShapeKind kind) {
    Shape s;
    s.kind = kind;
    return s;
  }
};

struct TessellateOptions {
  // Screen pixels per local unit: picks the number of segments of curves (0: a fixed default).
  float pixelsPerUnit = 0;
  // Width in local units of a fringe whose alpha falls to 0, anti-aliasing the outline.
  float feather = 0;
};

// Appends the shape filling `box` to `out`, in one colour. Texture coordinates are left at 0;
// map them with Mesh2D::MapUVs.
void Tessellate(const Shape& shape, const Rect2D& box, Rgba8 color, Mesh2D& out,
                const TessellateOptions& options = {});

// Fills a simple polygon (either winding) with an optional feathered edge.
void FillPolygon(const Vec2* points, int count, Rgba8 color, float feather, Mesh2D& out);

}  // namespace pf
