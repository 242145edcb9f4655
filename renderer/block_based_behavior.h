#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "renderer/behavior.h"

namespace krvcore {
namespace renderer {
namespace ios {

// The behaviour through which any thread posts work to the next frame's commit step. With the
// default flags it is a blocking one-shot, so of several posts with one id before a frame only
// the newest runs.
class BlockBasedBehavior : public Behavior {
 public:
  using Block = std::function<bool(EntityRenderer*)>;

  BlockBasedBehavior(ID id, int32_t priority, uint32_t flags, Block block);
  BlockBasedBehavior(ID id, Block block);
  BlockBasedBehavior(ID id, int32_t priority, Block block);

  // Runs the closure; a one-shot then drops it, releasing whatever it captured in this frame.
  bool Commit(EntityRenderer* renderer) override;
  std::string StringValue() const override;

  bool has_block() const { return static_cast<bool>(block_); }

 protected:
  ~BlockBasedBehavior() override = default;

 private:
  Block block_;
};

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
