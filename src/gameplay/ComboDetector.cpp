#include "gameplay/ComboDetector.h"

namespace pf {

int32_t ComboDetector::Process(int32_t type, float time) {
  // A gap of exactly `interval` still belongs to the run.
  if (type != _type || time - _time > interval) {
    _time = time;
    _type = type;
  }
  return 0;
}

}  // namespace pf
