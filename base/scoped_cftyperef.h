#pragma once

#include <utility>

#include "base/reffed_ptr.h"

namespace krvcore {
namespace base {

// Holder of one retain of a platform counted handle (an image, a colour space, a font, a
// drawing context, ...). Ref is the handle type, whose value-initialised form is the null
// handle; Traits says how the platform counts it:
//
//   struct Traits {
//     static void Retain(Ref handle);   // adds one retain
//     static void Release(Ref handle);  // drops one; the last one frees the object
//   };
//
// Construction from a handle adopts the retain the caller owns. A holder is not thread-safe.
template <class Ref, class Traits>
class scoped_cftyperef {
 public:
  using element_type = Ref;

  scoped_cftyperef() = default;
  explicit scoped_cftyperef(Ref object) : object_(object) {}
  scoped_cftyperef(Ref object, RefTakingMode mode) {
    if (mode == kTakeNewRef && object != Ref()) Traits::Retain(object);
    object_ = object;
  }
  scoped_cftyperef(const scoped_cftyperef& other) : object_(other.object_) {
    if (object_ != Ref()) Traits::Retain(object_);
  }
  // Moves leave the retains as a copy followed by destroying the source would.
  scoped_cftyperef(scoped_cftyperef&& other) noexcept
      : object_(std::exchange(other.object_, Ref())) {}

  ~scoped_cftyperef() {
    if (object_ != Ref()) Traits::Release(object_);
  }

  scoped_cftyperef& operator=(const scoped_cftyperef& other) {
    reset(other.object_, kTakeNewRef);
    return *this;
  }
  scoped_cftyperef& operator=(scoped_cftyperef&& other) noexcept {
    if (this != &other) {
      Ref old = std::exchange(object_, std::exchange(other.object_, Ref()));
      // Both held the same handle: the moved-in retain replaces ours, so one must go.
      if (old != Ref()) Traits::Release(old);
    }
    return *this;
  }

  // Adopts object. Handing back the held handle gives up the caller's surplus retain at once.
  void reset(Ref object = Ref()) {
    if (object != object_) {
      Ref old = std::exchange(object_, object);
      if (old != Ref()) Traits::Release(old);
    } else if (object != Ref()) {
      Traits::Release(object);
    }
  }

  // With kTakeNewRef the holder retains object for itself (nothing when it already holds it);
  // the retain comes before the old handle is released, so object may be kept alive only by
  // the old one. kAdoptRef is the one-argument form.
  void reset(Ref object, RefTakingMode mode) {
    if (mode == kAdoptRef) {
      reset(object);
      return;
    }
    if (object == object_) return;
    if (object != Ref()) Traits::Retain(object);
    Ref old = std::exchange(object_, object);
    if (old != Ref()) Traits::Release(old);
  }

  // Gives the held retain to the caller without releasing it.
  [[nodiscard]] Ref release() { return std::exchange(object_, Ref()); }

  void swap(scoped_cftyperef& other) noexcept { std::swap(object_, other.object_); }

  // Reading the handle leaves its retain count alone.
  Ref get() const { return object_; }
  explicit operator bool() const { return object_ != Ref(); }

  bool operator==(const scoped_cftyperef& other) const { return object_ == other.object_; }

 private:
  Ref object_ = Ref();
};

}  // namespace base
}  // namespace krvcore
