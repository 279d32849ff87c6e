#pragma once
// Common part of everything drawn in the world (sprites, 3D text, particles): a sorting order and
// membership in the list the painter draws from. Members are the enabled renderers of active
// objects; a copy of a renderer starts outside the list until the engine enables it.
#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/draw/Mesh2D.h"

namespace pf {

class Component;

class WorldRenderer {
 public:
  enum class Kind { Sprite, TextMesh, Particles };

  // Higher orders are drawn later (on top). Ties: farther z first, then the order of enabling.
  int sortingOrder = 0;

  WorldRenderer() = default;
  WorldRenderer(const WorldRenderer& o) : sortingOrder(o.sortingOrder) {}
  WorldRenderer& operator=(const WorldRenderer&) = delete;
  virtual ~WorldRenderer();

  virtual Kind kind() const = 0;
  virtual Component& component() = 0;
  uint64_t enableSequence() const { return sequence_; }

  // The renderers to draw this frame, in no particular order.
  static const std::vector<WorldRenderer*>& Active();

  // Places the object's local plane on the world plane: the images of its local x and y axes and
  // of its origin (rotation about any axis and scale included, the view looks along z).
  static Affine2D WorldPlacement(const Component& c);

 protected:
  void Register();
  void Unregister();

 private:
  uint64_t sequence_ = 0;
  bool listed_ = false;
};

}  // namespace pf
