#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "base/reference_counted.h"

namespace krvcore {
namespace base {

// How a holder treats the pointer it is given: take a reference of its own, or adopt the one the
// caller owns (the form used right after creating an object, whose count starts at 1).
enum RefTakingMode { kTakeNewRef = 0, kAdoptRef = 1 };

// Holder of one reference of a counted engine object. A holder is not itself thread-safe;
// distinct holders of one object may live on different threads.
template <class T>
class reffed_ptr {
 public:
  using element_type = T;

  reffed_ptr() = default;
  reffed_ptr(std::nullptr_t) {}  // NOLINT: an empty holder reads naturally as null.
  reffed_ptr(T* p, RefTakingMode mode) { reset(p, mode); }

  reffed_ptr(const reffed_ptr& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) ptr_->Ref();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  reffed_ptr(const reffed_ptr<U>& other) : ptr_(other.get()) {  // NOLINT: upcast like a pointer.
    if (ptr_ != nullptr) ptr_->Ref();
  }
  // Moves leave the counts as a copy followed by destroying the source would.
  reffed_ptr(reffed_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  reffed_ptr(reffed_ptr<U>&& other) noexcept : ptr_(other.release()) {}  // NOLINT

  ~reffed_ptr() {
    if (ptr_ != nullptr) ptr_->Unref();
  }

  reffed_ptr& operator=(const reffed_ptr& other) {
    Assign(other.ptr_);
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  reffed_ptr& operator=(const reffed_ptr<U>& other) {
    Assign(other.get());
    return *this;
  }
  reffed_ptr& operator=(reffed_ptr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
      // Same object in both holders: the moved-in reference replaces ours, one must go.
      if (old != nullptr) old->Unref();
    }
    return *this;
  }
  reffed_ptr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // Holds p. When p is already held, an adopted reference is surplus and dropped at once, and
  // a new reference is not taken. The new reference is taken before the old object is released,
  // so p may be kept alive only by the old object.
  void reset(T* p = nullptr, RefTakingMode mode = kTakeNewRef) {
    if (p != ptr_) {
      if (mode == kTakeNewRef && p != nullptr) p->Ref();
      T* old = std::exchange(ptr_, p);
      if (old != nullptr) old->Unref();
    } else if (mode == kAdoptRef && p != nullptr) {
      p->Unref();
    }
  }

  // Gives up the held reference to the caller without releasing it.
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  template <class U>
  bool operator==(const reffed_ptr<U>& other) const {
    return ptr_ == other.get();
  }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
  // Ordered by address, so holders serve as keys of ordered sets and sort tuples.
  template <class U>
  std::strong_ordering operator<=>(const reffed_ptr<U>& other) const {
    return std::compare_three_way()(static_cast<const void*>(ptr_),
                                    static_cast<const void*>(other.get()));
  }

 private:
  void Assign(T* p) {
    if (p == ptr_) return;
    if (p != nullptr) p->Ref();
    T* old = std::exchange(ptr_, p);
    if (old != nullptr) old->Unref();
  }

  T* ptr_ = nullptr;
};

// Adopts the creator's reference of a freshly made object: MakeReffed<Foo>(args...).
template <class T, class... Args>
reffed_ptr<T> MakeReffed(Args&&... args) {
  return reffed_ptr<T>(new T(std::forward<Args>(args)...), kAdoptRef);
}

}  // namespace base
}  // namespace krvcore

template <class T>
struct std::hash<krvcore::base::reffed_ptr<T>> {
  size_t operator()(const krvcore::base::reffed_ptr<T>& p) const noexcept {
    return std::hash<const void*>()(p.get());
  }
};
