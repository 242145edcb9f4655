#pragma once

#include <cstdint>
#include <string>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"

namespace krvcore {
namespace renderer {

class EntityRenderer;

// The unit of per-frame logic. Each frame the renderer lets every behaviour compute, then lets
// those that asked for it commit. A blocking behaviour hides every later behaviour with the same
// id for that frame; a one-shot behaviour leaves the renderer at the end of the frame in which
// it was met. Every bool answer means "something changed, draw a frame".
class Behavior : public base::ReferenceCounted {
 public:
  // Ids are compared by address, like passes.
  using ID = const char*;

  static constexpr uint32_t kBlocking = 1;
  static constexpr uint32_t kOneShot = 2;

  Behavior();
  Behavior(ID id, int32_t priority, uint32_t flags);

  virtual bool Initialize(EntityRenderer* renderer);
  virtual bool Cleanup(EntityRenderer* renderer);
  // Work that only reads the scene; false skips this frame's commit.
  virtual bool Compute(EntityRenderer* renderer);
  // The only step that may change entities in bins or renderer settings.
  virtual bool Commit(EntityRenderer* renderer) = 0;
  virtual std::string StringValue() const = 0;

  ID id() const { return id_; }
  int32_t priority() const { return priority_; }
  uint32_t flags() const { return flags_; }
  bool is_blocking() const { return (flags_ & kBlocking) != 0; }
  bool is_one_shot() const { return (flags_ & kOneShot) != 0; }

  // The order of the renderer's list: strictly higher priority first.
  static bool HasHigherPriority(const base::reffed_ptr<Behavior>& a,
                                const base::reffed_ptr<Behavior>& b);

 protected:
  ~Behavior() override = default;

 private:
  ID id_;
  int32_t priority_;
  uint32_t flags_;
};

extern const char kDefaultBehaviorID[];

// Stands just before the behaviour it was built from (same id, one priority higher, blocking
// only) and keeps it, and everything later with that id, from running while it is present.
class BlockingBehavior : public Behavior {
 public:
  explicit BlockingBehavior(const Behavior& blocked);
  bool Commit(EntityRenderer* renderer) override;
  std::string StringValue() const override;

 protected:
  ~BlockingBehavior() override = default;
};

}  // namespace renderer
}  // namespace krvcore
