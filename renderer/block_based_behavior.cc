#include "renderer/block_based_behavior.h"

#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace renderer {
namespace ios {

BlockBasedBehavior::BlockBasedBehavior(ID id, int32_t priority, uint32_t flags, Block block)
    : Behavior(id, priority, flags), block_(std::move(block)) {}

BlockBasedBehavior::BlockBasedBehavior(ID id, Block block)
    : BlockBasedBehavior(id, 0, kBlocking | kOneShot, std::move(block)) {}

BlockBasedBehavior::BlockBasedBehavior(ID id, int32_t priority, Block block)
    : BlockBasedBehavior(id, priority, kBlocking | kOneShot, std::move(block)) {}

bool BlockBasedBehavior::Commit(EntityRenderer* renderer) {
  // A one-shot that was already run (or a closure never given) has nothing left to do.
  if (!block_) return false;
  const bool changed = block_(renderer);
  if (is_one_shot()) block_ = nullptr;
  return changed;
}

std::string BlockBasedBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: block=%p>", KRV_SHORT_CLASS_NAME().c_str(),
                                            static_cast<const void*>(&block_));
}

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
