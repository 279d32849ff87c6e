#pragma once
// Multi-frame routines as C++20 coroutines.
//
// A Task is lazy: it starts when a component starts it as a routine or when another task awaits
// it. The engine resumes a routine once per frame, or when its wait is over:
//   co_await NextFrame{};            resume on the next frame
//   co_await WaitSeconds{0.5f};      resume on the first frame at least 0.5 s later
//   co_await WaitUntil{pred};        resume once pred() is true (at once if it already is)
//   co_await WaitWhile{pred};        resume once pred() is false (at once if it already is)
//   auto x = co_await Child(args);   run a nested task to its end (it starts at once)
// Destroying a task destroys its frame and its nested tasks, so locals' destructors run.
// Pass arguments by value; never use a capturing lambda as a coroutine.
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "platform/RoutineFrames.h"

namespace pf {

namespace detail {

enum class WaitKind { Start, Frame, Seconds, Until, While, Nested };

struct PromiseBase {
  WaitKind kind = WaitKind::Start;
  double until = 0;
  std::function<bool()> cond;
  PromiseBase* child = nullptr;
  std::coroutine_handle<> childHandle;
  std::exception_ptr error;

  static void* operator new(std::size_t bytes) { return RoutineFrames::Allocate(bytes); }
  static void operator delete(void* frame, std::size_t bytes) noexcept { RoutineFrames::Free(frame, bytes); }
};

// The clock waits are measured against (the engine's time in seconds).
double Now();

// Advances a suspended task; true when it has run to its end.
inline bool Step(std::coroutine_handle<> h, PromiseBase& p) {
  switch (p.kind) {
    case WaitKind::Start:
    case WaitKind::Frame:
      break;
    case WaitKind::Seconds:
      if (Now() + 1e-6 < p.until) return false;
      break;
    case WaitKind::Until:
      if (!p.cond()) return false;
      break;
    case WaitKind::While:
      if (p.cond()) return false;
      break;
    case WaitKind::Nested:
      if (!Step(p.childHandle, *p.child)) return false;
      break;
  }
  p.kind = WaitKind::Frame;
  p.cond = nullptr;
  h.resume();
  return h.done();
}

template <class T>
struct ValueHolder {
  std::optional<T> value;
  void return_value(T v) { value = std::move(v); }
  T take() { return std::move(*value); }
};
template <>
struct ValueHolder<void> {
  void return_void() {}
  void take() {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::PromiseBase, detail::ValueHolder<T> {
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() { this->error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle handle() const { return h_; }
  detail::PromiseBase& promise() const { return h_.promise(); }
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

  struct Awaiter {
    Task task;
    bool await_ready() const noexcept { return !task.valid(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> parent) {
      auto& pp = parent.promise();
      pp.kind = detail::WaitKind::Nested;
      pp.child = &task.h_.promise();
      pp.childHandle = task.h_;
      return !detail::Step(task.h_, task.h_.promise());  // the nested task starts at once
    }
    T await_resume() {
      if (!task.valid()) {
        if constexpr (std::is_void_v<T>) return;
        else return T{};
      }
      if (task.h_.promise().error) std::rethrow_exception(task.h_.promise().error);
      return task.h_.promise().take();
    }
  };
  Awaiter operator co_await() && { return Awaiter{std::move(*this)}; }

 private:
  Handle h_;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const { h.promise().kind = detail::WaitKind::Frame; }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    h.promise().kind = detail::WaitKind::Seconds;
    h.promise().until = detail::Now() + static_cast<double>(seconds);
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().kind = detail::WaitKind::Until;
    h.promise().cond = std::move(pred);
  }
  void await_resume() const noexcept {}
};

struct WaitWhile {
  std::function<bool()> pred;
  bool await_ready() const { return !pred(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().kind = detail::WaitKind::While;
    h.promise().cond = std::move(pred);
  }
  void await_resume() const noexcept {}
};

}  // namespace pf
