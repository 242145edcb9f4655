#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/ui/touch.h"

namespace platform {

class GestureRecognizer;
class View;

// Lets the attachment table record a recogniser's view.
struct GestureRecognizerAttachment {
  static void setView(GestureRecognizer& recognizer, const std::shared_ptr<View>& view);
};

// Possible, then either Failed, or Ended for a discrete gesture, or Began, Changed… and Ended or
// Cancelled for a continuous one. A recogniser in a final state is reset to Possible once all of
// its touches have left the screen.
enum class GestureRecognizerState {
  kPossible = 0,
  kBegan = 1,
  kChanged = 2,
  kEnded = 3,
  kCancelled = 4,
  kFailed = 5,
};
constexpr GestureRecognizerState kGestureRecognizerStateRecognized = GestureRecognizerState::kEnded;

// Held weakly by the recogniser; every answer has the default a recogniser without a delegate
// uses.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/,
                                                   const Touch& /*touch*/) {
    return true;
  }
  virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& /*recognizer*/,
                                                              GestureRecognizer& /*other*/) {
    return false;
  }
};

// The base of every recogniser: targets and actions, the state machine and the arbitration
// between recognisers that see the same touches (require-to-fail, simultaneous recognition).
// Subclasses read touches through the touches… hooks and move the state with setState.
// Main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // The action runs only while the target is alive; a null action does nothing.
  void addTarget(std::weak_ptr<void> target, Action action);
  // An action without a target: it runs for as long as the recogniser has it.
  void addAction(Action action);
  void removeAllTargets() { targets_.clear(); }

  // The reported state. While the recogniser waits for another to fail it reports Possible, but
  // its own touch and timer hooks see the state its rules have reached (held back from being
  // reported), so a gesture that began or ended meanwhile carries on by the same rules.
  GestureRecognizerState state() const {
    return insideOwnHooks_ && pending_ ? heldState() : state_;
  }
  bool isEnabled() const { return enabled_; }
  // Disabling cancels a gesture in progress (or fails a possible one) and resets.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // This recogniser recognises only after the other one has failed.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
  // Subclass hooks adding failure requirements without an explicit call.
  virtual bool shouldRequireFailureOf(GestureRecognizer& /*other*/) { return false; }
  virtual bool shouldBeRequiredToFailBy(GestureRecognizer& /*other*/) { return false; }

  std::shared_ptr<View> view() const { return view_.lock(); }
  size_t numberOfTouches() const { return touches_.size(); }
  // The centroid of the tracked touches (the last one while none remain).
  virtual Point locationInView(const View* view) const;
  Point locationOfTouch(size_t index, const View* view) const;
  const TouchList& touches() const { return touches_; }

  virtual void touchesBegan(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
  virtual void touchesMoved(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
  virtual void touchesEnded(const TouchList& /*touches*/, const TouchEvent& /*event*/) {}
  virtual void touchesCancelled(const TouchList& /*touches*/, const TouchEvent& /*event*/);
  // Back to the starting values; called when the recogniser returns to Possible.
  virtual void reset() {}

  // Moves the state. Leaving Possible for Began or Ended waits for recognisers this one requires
  // to fail, and fails when the delegate refuses or a gesture it cannot share is in progress.
  // Cancelling from Possible fails the recogniser.
  void setState(GestureRecognizerState state);

 protected:
  // A one-shot timer on the main run loop, replaced by the next call and by reset.
  void startTimer(double seconds, std::function<void()> block);
  void cancelTimer();

 private:
  friend class TouchDispatcher;
  friend class GestureArena;
  friend struct GestureRecognizerAttachment;

  void commit(GestureRecognizerState state);
  void performActions();
  bool isWaiting() const { return pending_.has_value(); }
  GestureRecognizerState heldState() const;
  void clearHold();
  // Reports the held state once nothing is waited for any more.
  void resolveHold();
  void forceReset();

  // Marks the recogniser as running its own hooks for the life of the scope.
  class OwnHooksScope {
   public:
    explicit OwnHooksScope(GestureRecognizer& recognizer)
        : recognizer_(recognizer), was_(recognizer.insideOwnHooks_) {
      recognizer_.insideOwnHooks_ = true;
    }
    ~OwnHooksScope() { recognizer_.insideOwnHooks_ = was_; }
    OwnHooksScope(const OwnHooksScope&) = delete;
    OwnHooksScope& operator=(const OwnHooksScope&) = delete;

   private:
    GestureRecognizer& recognizer_;
    const bool was_;
  };

  struct Target {
    std::weak_ptr<void> target;
    bool weak = false;
    Action action;
  };
  std::vector<Target> targets_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  std::weak_ptr<View> view_;
  TouchList touches_;
  Point lastScreenLocation_;
  GestureRecognizerState state_ = GestureRecognizerState::kPossible;
  // Began or Ended, held back until the recognisers this one requires to fail have failed.
  std::optional<GestureRecognizerState> pending_;
  // A held Began whose gesture has already ended: it is reported as Began and then Ended.
  bool endsOnceBegun_ = false;
  bool insideOwnHooks_ = false;
  std::shared_ptr<Timer> timer_;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesEnded_ = true;
};

// Recognisers belong to the view they are added to; touches on the view or its subviews reach
// them.
void AddGestureRecognizer(const std::shared_ptr<View>& view,
                          const std::shared_ptr<GestureRecognizer>& recognizer);
void RemoveGestureRecognizer(const std::shared_ptr<View>& view,
                             const std::shared_ptr<GestureRecognizer>& recognizer);
std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizers(const View& view);

}  // namespace platform
