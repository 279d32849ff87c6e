#pragma once
// The main camera's view of the world plane. The painter centres the screen on the camera's world
// position (x, y), so whatever moves the camera's object, or a parent of it, moves the whole view
// while the interface stays put: the play scene hangs its camera under the object that shakes.
// Without an enabled camera the view is centred on the origin.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Camera : public Behaviour<Camera> {
 public:
  Camera() = default;
  Camera(const Camera& o) : Behaviour(o) {}
  ~Camera() override;

  // The camera enabled last among those that are enabled; nullptr when there is none.
  static Camera* main();
  // The world point at the centre of the screen.
  Vec2 viewCenter() const;
  // The world point at the centre of the screen under the main camera (the origin without one).
  static Vec2 MainViewCenter();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace pf
