#include "beatmap/GeneratorBackend.h"

#include <condition_variable>
#include <mutex>

namespace pf {
namespace {

struct Signal {
  std::mutex mutex;
  std::condition_variable cv;
  bool raised = false;
};

Signal& TheSignal() {
  static Signal s;
  return s;
}

}  // namespace

void GeneratorBackend::Wake() {
  auto& s = TheSignal();
  {
    std::lock_guard lock(s.mutex);
    s.raised = true;
  }
  s.cv.notify_all();
}

void GeneratorBackend::EndFrame(int) {
  auto& s = TheSignal();
  std::unique_lock lock(s.mutex);
  s.cv.wait_for(lock, idle_, [&] { return s.raised; });
  s.raised = false;
}

}  // namespace pf
