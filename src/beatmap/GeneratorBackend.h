#pragma once
// The headless runtime of the generator: fixed frame steps like the tests' backend, but a frame
// ends by sleeping until a background thread has news (or a short while has passed), so that the
// main thread's once-per-frame polling costs no processor time.
#include <chrono>

#include "platform/headless/HeadlessBackend.h"

namespace pf {

class GeneratorBackend : public HeadlessBackend {
 public:
  explicit GeneratorBackend(std::chrono::milliseconds idle = std::chrono::milliseconds(2)) : idle_(idle) {}
  void EndFrame(int targetFrameRate) override;

  // Any thread: ends the current frame's wait early.
  static void Wake();

 private:
  std::chrono::milliseconds idle_;
};

}  // namespace pf
