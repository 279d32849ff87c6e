#pragma once
// Tracks runs of equal events that follow each other within `interval` seconds. It keeps the
// run's type and start but computes no combo count yet: Process always answers 0.
#include <cstdint>

#include "platform/Component.h"

namespace pf {

class ComboDetector : public Behaviour<ComboDetector> {
 public:
  int32_t maxStep = 0;  // not read yet
  float interval = 0;   // seconds
  int32_t _type = -1;
  float _time = 0;

  int32_t Process(int32_t type, float time);
};

}  // namespace pf
