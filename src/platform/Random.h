#pragma once
// The one source of randomness; tests seed it to make runs repeatable.
#include <cstdint>
#include <random>

#include "platform/Math.h"

namespace pf {

class Random {
 public:
  static void Seed(uint32_t seed);
  // Uniform in [0, 1], both ends included.
  static float value();
  // Uniform float in [min, max], both ends included.
  static float Range(float min, float max);
  // Uniform int in [min, max); returns min when max <= min.
  static int Range(int min, int max);
  // Uniform point inside the unit disc.
  static Vec2 insideUnitCircle();
  static std::mt19937& Engine();
};

}  // namespace pf
