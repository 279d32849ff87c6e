#pragma once
// A thread whose owner asks, once per frame, whether it is still alive.
#include <atomic>
#include <functional>
#include <thread>

namespace pf {

class BackgroundThread {
 public:
  explicit BackgroundThread(std::function<void()> body) : body_(std::move(body)) {}
  ~BackgroundThread() {
    if (thread_.joinable()) thread_.join();
  }
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  void Start();
  // True from Start until the body has returned. Once false, everything the body wrote is
  // visible to the caller.
  bool IsAlive() const { return alive_.load(std::memory_order_acquire); }

 private:
  std::function<void()> body_;
  std::atomic<bool> alive_{false};
  std::thread thread_;
};

}  // namespace pf
