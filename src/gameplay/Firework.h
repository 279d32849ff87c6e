#pragma once
// The burst of a landed firework shell: a ring of sparks that grows by one local unit per second
// and, once past `max`, hands the shell back to its pool. The object's first child is the spark
// template; the sparks are copies of it made when the component is created.
#include <cstdint>

#include "platform/Component.h"

namespace pf {

class Firework : public Behaviour<Firework> {
 public:
  int32_t count = 8;  // number of sparks
  float max = 1;      // radius at which the burst ends
  float radius = 0;   // current radius of the ring

  // Places child i (0 … count, the template included) on the ring of radius r.
  void Spread(float r);

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void ShowSparks(bool on);
};

}  // namespace pf
