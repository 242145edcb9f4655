#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/media_timing_function.h"
#include "platform/foundation/value.h"

namespace platform {

// Counts what a transaction's completion waits for: the transaction's own commit and every
// animation added while it (or a transaction nested in it) was open. The completion block runs
// once, posted to the run loop of the thread that made the transaction, when both are done.
class TransactionCompletion {
 public:
  void enter() { ++pending_; }
  void leave();
  void markCommitted();
  void setBlock(std::function<void()> block) { block_ = std::move(block); }
  const std::function<void()>& block() const { return block_; }

 private:
  void fireIfDone();

  int pending_ = 0;
  bool committed_ = false;
  bool fired_ = false;
  std::function<void()> block_;
};

// Groups changes to layers. Transactions nest; a setting made in an inner transaction hides the
// outer one's until the inner one commits. A change made with no transaction open opens an
// implicit one that commits at the end of the current run-loop pass (or at flush()). When the
// outermost transaction commits, layers marked as needing display are displayed.
//
// Transactions belong to the thread that opens them; layers and views are used on the main
// thread.
class Transaction {
 public:
  // Duration of the implicit animations when no transaction sets one.
  static constexpr double kDefaultAnimationDuration = 0.25;

  static void begin();
  // Raises "NSInternalInconsistencyException" when no explicit transaction is open.
  static void commit();
  // Commits the implicit transaction now, when it is the only one open.
  static void flush();

  static double animationDuration();
  static void setAnimationDuration(double seconds);
  // Absent: implicit animations run with linear pacing.
  static std::shared_ptr<const MediaTimingFunction> animationTimingFunction();
  static void setAnimationTimingFunction(std::shared_ptr<const MediaTimingFunction> function);
  static bool disableActions();
  static void setDisableActions(bool disable);
  static std::function<void()> completionBlock();
  static void setCompletionBlock(std::function<void()> block);
  // Custom values (a performance mode, for instance), looked up from the innermost out.
  static Value valueForKey(const std::string& key);
  static void setValue(const std::string& key, Value value);

  // Whether changes made now animate: actions are on and the duration is above 0.
  static bool willAnimate() { return !disableActions() && animationDuration() > 0; }

  // Opens the implicit transaction when none is open (a layer changed outside any transaction).
  static void openImplicitIfNeeded();
  // Opens the implicit transaction when none is open, and enters every open transaction's
  // completion on behalf of one animation; the animation leaves them when it ends.
  static std::vector<std::shared_ptr<TransactionCompletion>> enterOpenCompletions();
};

// Opens a transaction for the scope (commits it even when the scope ends by an exception).
class TransactionScope {
 public:
  TransactionScope() { Transaction::begin(); }
  ~TransactionScope() { Transaction::commit(); }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;
};

}  // namespace platform
