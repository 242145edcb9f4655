#pragma once

#include <atomic>
#include <cstdint>

namespace krvcore {
namespace base {

// Base of every shared engine object. An object starts with one reference that belongs to its
// creator, is handed around in reffed_ptr holders and deletes itself on whichever thread drops
// its last reference. Engine classes carry no run-time type information, so nothing here uses it.
class ReferenceCounted {
 public:
  ReferenceCounted() = default;
  ReferenceCounted(const ReferenceCounted&) = delete;
  ReferenceCounted& operator=(const ReferenceCounted&) = delete;

  // Adds a reference. The caller must already hold one, so the count cannot reach zero
  // concurrently and no ordering is needed.
  void Ref() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }

  // Drops a reference; returns true when this call deleted the object.
  bool Unref() const {
    // A sole owner releases without any read-modify-write: nobody else can hold a reference,
    // so nobody can race with the deletion.
    // The acquire load pairs with the release of every other holder's last fetch_sub, so their
    // use of the object happens before the delete below.
    const int32_t seen = ref_count_.load(std::memory_order_acquire);
    if (seen != 1) {
      if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0) return false;
    }
    ref_count_.store(0, std::memory_order_relaxed);
    delete this;
    return true;
  }

  // Whether the caller's reference is the only one.
  bool RefIsUnique() const {
    return ref_count_.load(std::memory_order_acquire) == 1;
  }

  // The current count, for debug text and tests; stale as soon as it is read when other
  // threads hold references.
  int32_t ref_count() const { return ref_count_.load(std::memory_order_relaxed); }

 protected:
  // Derived classes are destroyed only through Unref().
  virtual ~ReferenceCounted() = default;

 private:
  mutable std::atomic<int32_t> ref_count_{1};
};

}  // namespace base
}  // namespace krvcore
