#include "platform/draw/Sprite.h"

namespace pf {

Rect2D Sprite::localBox() const {
  return {offset.x - size.x * 0.5f, offset.y - size.y * 0.5f, offset.x + size.x * 0.5f, offset.y + size.y * 0.5f};
}

void Sprite::BuildLocalMesh(Mesh2D& out, const TessellateOptions& options) const {
  size_t first = out.vertices.size();
  Rect2D box = localBox();
  Tessellate(shape, box, ToRgba8(color), out, options);
  // Mapped before flipping, so that a flip mirrors the picture too.
  if (!image.empty()) out.MapUVs(box, first);
  if (flipX || flipY) {
    for (size_t i = first; i < out.vertices.size(); ++i) {
      auto& p = out.vertices[i].pos;
      if (flipX) p.x = -p.x;
      if (flipY) p.y = -p.y;
    }
  }
}

}  // namespace pf
