#pragma once
// A list of callbacks told in subscription order. Subscribing returns a token; the callback stays
// subscribed while the token lives, so a component that keeps its token as a member is removed
// when it is destroyed and nothing dangles across scene changes. Tokens may outlive the signal.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pf {

template <class... Args>
class Signal {
  struct Entry {
    uint64_t id;
    std::function<void(Args...)> fn;
    bool alive = true;
  };
  struct State {
    std::vector<std::shared_ptr<Entry>> entries;
    uint64_t nextId = 1;
  };

 public:
  // Unsubscribes on destruction or reset(). A copy is empty: a component copied from a template
  // subscribes on its own when it is created, never through the original's token.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& o) noexcept : state_(std::move(o.state_)), id_(std::exchange(o.id_, 0)) {}
    Subscription& operator=(Subscription&& o) noexcept {
      if (this != &o) {
        reset();
        state_ = std::move(o.state_);
        id_ = std::exchange(o.id_, 0);
      }
      return *this;
    }
    Subscription(const Subscription&) {}
    Subscription& operator=(const Subscription& o) {
      if (this != &o) reset();
      return *this;
    }
    ~Subscription() { reset(); }

    void reset() {
      if (auto s = state_.lock()) {
        auto& v = s->entries;
        for (auto it = v.begin(); it != v.end(); ++it) {
          if ((*it)->id == id_) {
            (*it)->alive = false;  // a call in progress skips it from now on
            v.erase(it);
            break;
          }
        }
      }
      state_.reset();
      id_ = 0;
    }
    bool active() const { return id_ != 0 && !state_.expired(); }

   private:
    friend class Signal;
    Subscription(std::weak_ptr<State> s, uint64_t id) : state_(std::move(s)), id_(id) {}
    std::weak_ptr<State> state_;
    uint64_t id_ = 0;
  };

  Signal() = default;
  // A copied object gets no subscribers: they subscribed to the original.
  Signal(const Signal&) : Signal() {}
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription Subscribe(std::function<void(Args...)> fn) {
    auto e = std::make_shared<Entry>(Entry{state_->nextId++, std::move(fn)});
    state_->entries.push_back(e);
    return Subscription(state_, e->id);
  }

  // Calls every subscriber in order. A callback may subscribe or unsubscribe others: those
  // added during the call wait for the next one, those removed are skipped.
  void operator()(Args... args) const {
    auto snapshot = state_->entries;
    for (auto& e : snapshot)
      if (e->alive) e->fn(args...);
  }

  size_t size() const { return state_->entries.size(); }
  bool empty() const { return state_->entries.empty(); }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pf
