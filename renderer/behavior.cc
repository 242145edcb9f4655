/*
 * Gives behaviours their default answers and priority order, and builds a blocker that outranks
 * the behaviour it copies.
 */
#include "renderer/behavior.h"

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace renderer {

const char kDefaultBehaviorID[] = "kDefaultID";

Behavior::Behavior() : Behavior(kDefaultBehaviorID, 0, 0) {}

Behavior::Behavior(ID id, int32_t priority, uint32_t flags)
    : id_(id), priority_(priority), flags_(flags) {}

bool Behavior::Initialize(EntityRenderer*) { return false; }

bool Behavior::Cleanup(EntityRenderer*) { return false; }

// Answers true by default so a behaviour's commit runs every frame.
bool Behavior::Compute(EntityRenderer*) { return true; }

bool Behavior::HasHigherPriority(const base::reffed_ptr<Behavior>& a,
                                 const base::reffed_ptr<Behavior>& b) {
  // Strictly greater, so two equal priorities compare as neither first.
  return a->priority() > b->priority();
}

BlockingBehavior::BlockingBehavior(const Behavior& blocked)
    : Behavior(blocked.id(), blocked.priority() + 1, kBlocking) {}

// Draws nothing; its only effect is hiding what it blocks.
bool BlockingBehavior::Commit(EntityRenderer*) { return false; }

std::string BlockingBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace renderer
}  // namespace krvcore
