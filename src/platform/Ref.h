#pragma once
// A reference to a scene object or component that reads as null once its target is destroyed,
// so process-wide lists, routines and delayed calls never dangle across scene changes.
#include <memory>

namespace pf {

// Held by every object and component; destroyed with it.
struct LifeToken {
  std::shared_ptr<int> token = std::make_shared<int>(0);
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { reset(target); }
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.ptr_), life_(other.life_) {}

  void reset(T* target = nullptr) {
    ptr_ = target;
    life_ = target ? std::weak_ptr<int>(target->lifeToken()) : std::weak_ptr<int>();
  }
  T* get() const { return ptr_ && !life_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  std::weak_ptr<int> life_;
};

}  // namespace pf
