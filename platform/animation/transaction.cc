/*
 * Keeps a per-thread stack of transaction levels, each holding optional animation settings, custom
 * values and a shared completion counter. Reads walk the stack from the innermost level out.
 * Writes go to the innermost level, opening an implicit bottom level when the stack is empty and
 * posting a run-loop task that commits it later. Committing pops a level, and popping the last one
 * lays out and then displays the layers waiting for it. A level's completion block is posted only
 * after the level commits and every animation entered into it has left.
 */
#include "platform/animation/transaction.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "platform/animation/layer_animator.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"

namespace platform {

void TransactionCompletion::leave() {
  // Extra leaves stop at zero rather than going negative.
  if (pending_ > 0) --pending_;
  fireIfDone();
}

void TransactionCompletion::markCommitted() {
  committed_ = true;
  fireIfDone();
}

void TransactionCompletion::fireIfDone() {
  if (fired_ || !committed_ || pending_ > 0) return;
  fired_ = true;
  if (!block_) return;
  // Posted rather than called, so that it never runs inside a layer's bookkeeping (an animation
  // ending inside a tick, a layer being destroyed) where it could re-enter that layer.
  RunLoop::current()->performWaitingUntilDone(false, std::move(block_));
  // Cleared so block() reads empty once the block has been handed to the run loop.
  block_ = nullptr;
}

namespace {

// Unset optionals mean "inherit from the enclosing level".
struct Level {
  bool implicit = false;
  std::optional<double> duration;
  std::optional<std::shared_ptr<const MediaTimingFunction>> timing;
  std::optional<bool> disableActions;
  std::map<std::string, Value, std::less<>> values;
  std::shared_ptr<TransactionCompletion> completion = std::make_shared<TransactionCompletion>();
};

struct Stack {
  std::vector<Level> levels;
  bool implicitCommitDue = false;
};

thread_local Stack gStack;

void CommitTop() {
  Level level = std::move(gStack.levels.back());
  gStack.levels.pop_back();
  if (gStack.levels.empty()) {
    gStack.implicitCommitDue = false;
    LayerAnimator::shared().layOutLayersNeedingLayout();
    LayerAnimator::shared().displayLayersNeedingDisplay();
  }
  level.completion->markCommitted();
}

void CommitImplicitIfDue() {
  // An explicit transaction above the implicit one holds it open: after begin() the size is 2 and
  // nothing commits here until the explicit level is gone, when commit() calls this again.
  if (gStack.levels.size() == 1 && gStack.levels.front().implicit && gStack.implicitCommitDue) {
    CommitTop();
  }
}

Level& CurrentLevel() {
  if (gStack.levels.empty()) {
    Level level;
    level.implicit = true;
    gStack.levels.push_back(std::move(level));
    gStack.implicitCommitDue = false;
    // The flag is set only from this posted task, so the implicit level survives the rest of the
    // current run-loop pass.
    RunLoop::current()->performWaitingUntilDone(false, [] {
      gStack.implicitCommitDue = true;
      CommitImplicitIfDue();
    });
  }
  return gStack.levels.back();
}

template <typename T, typename Field>
T Lookup(Field Level::*field, T fallback) {
  for (auto it = gStack.levels.rbegin(); it != gStack.levels.rend(); ++it) {
    const auto& value = (*it).*field;
    // The first engaged value wins: an outer duration of 1 with the inner one unset reads as 1,
    // and an inner 0 hides the outer 1.
    if (value) return *value;
  }
  return fallback;
}

}  // namespace

void Transaction::begin() { gStack.levels.push_back(Level{}); }

void Transaction::commit() {
  // The implicit level commits only through the run loop or flush().
  if (gStack.levels.empty() || gStack.levels.back().implicit) {
    throw Exception(kInternalInconsistencyException, "commit without a matching begin");
  }
  CommitTop();
  CommitImplicitIfDue();
}

void Transaction::flush() {
  if (gStack.levels.size() == 1 && gStack.levels.front().implicit) CommitTop();
}

double Transaction::animationDuration() {
  return Lookup(&Level::duration, kDefaultAnimationDuration);
}

void Transaction::setAnimationDuration(double seconds) {
  // NaN and infinities are refused; zero and negative durations pass and make willAnimate() false.
  if (!std::isfinite(seconds)) {
    throw Exception(kInvalidArgumentException, "animation duration must be finite");
  }
  CurrentLevel().duration = seconds;
}

std::shared_ptr<const MediaTimingFunction> Transaction::animationTimingFunction() {
  return Lookup(&Level::timing, std::shared_ptr<const MediaTimingFunction>());
}

void Transaction::setAnimationTimingFunction(std::shared_ptr<const MediaTimingFunction> function) {
  CurrentLevel().timing = std::move(function);
}

bool Transaction::disableActions() { return Lookup(&Level::disableActions, false); }

void Transaction::setDisableActions(bool disable) { CurrentLevel().disableActions = disable; }

std::function<void()> Transaction::completionBlock() {
  // Reads the innermost level without opening an implicit one.
  return gStack.levels.empty() ? nullptr : gStack.levels.back().completion->block();
}

void Transaction::setCompletionBlock(std::function<void()> block) {
  CurrentLevel().completion->setBlock(std::move(block));
}

Value Transaction::valueForKey(const std::string& key) {
  for (auto it = gStack.levels.rbegin(); it != gStack.levels.rend(); ++it) {
    auto found = it->values.find(key);
    if (found != it->values.end()) return found->second;
  }
  return Value();
}

void Transaction::setValue(const std::string& key, Value value) {
  CurrentLevel().values[key] = std::move(value);
}

void Transaction::openImplicitIfNeeded() { CurrentLevel(); }

std::vector<std::shared_ptr<TransactionCompletion>> Transaction::enterOpenCompletions() {
  CurrentLevel();
  std::vector<std::shared_ptr<TransactionCompletion>> completions;
  // Entering every level, not just the innermost, makes an outer transaction's block also wait for
  // animations added inside nested ones.
  for (auto& level : gStack.levels) {
    level.completion->enter();
    completions.push_back(level.completion);
  }
  return completions;
}

}  // namespace platform
