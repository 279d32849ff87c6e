#include "beatmap/BackgroundThread.h"

#include "beatmap/GeneratorBackend.h"

namespace pf {

void BackgroundThread::Start() {
  alive_.store(true, std::memory_order_release);
  thread_ = std::thread([this] {
    body_();
    alive_.store(false, std::memory_order_release);
    GeneratorBackend::Wake();
  });
}

}  // namespace pf
