/*
 * Keeps a process-wide list of weak references to the recognisers in the current interaction and
 * answers the arbitration questions GestureRecognizer asks. members() snapshots the live entries
 * as strong pointers, so callers can iterate while recognisers leave. requirements merges explicit
 * failure links with both subclass hooks. resolveWaiting re-tries held recognisers until a pass
 * releases none, and collect resets finished recognisers once their touches are up.
 */
#include "platform/ui/gesture_arena.h"

#include <algorithm>

#include "platform/ui/gesture_recognizer.h"

namespace platform {
namespace {

std::vector<std::weak_ptr<GestureRecognizer>>& Members() {
  // Created on first use; expired entries stay until a leave sweeps them out.
  static std::vector<std::weak_ptr<GestureRecognizer>> members;
  return members;
}

bool IsFinal(GestureRecognizerState state) {
  return state == GestureRecognizerState::kEnded || state == GestureRecognizerState::kCancelled ||
         state == GestureRecognizerState::kFailed;
}

}  // namespace

void GestureArena::join(const std::shared_ptr<GestureRecognizer>& recognizer) {
  for (const auto& m : Members()) {
    // An expired entry locks to null and never matches, so a recogniser is listed once.
    if (m.lock() == recognizer) return;
  }
  Members().push_back(recognizer);
}

void GestureArena::leave(const GestureRecognizer& recognizer) {
  auto& members = Members();
  std::erase_if(members, [&](const std::weak_ptr<GestureRecognizer>& m) {
    auto r = m.lock();
    // Every leave also drops expired entries.
    return !r || r.get() == &recognizer;
  });
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureArena::members() {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (const auto& m : Members()) {
    if (auto r = m.lock()) out.push_back(std::move(r));
  }
  return out;
}

bool GestureArena::canShare(GestureRecognizer& a, GestureRecognizer& b) {
  // Each delegate is asked with its own recogniser first; without delegates the answer is false.
  if (auto d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) {
    return true;
  }
  if (auto d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) {
    return true;
  }
  return false;
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureArena::requirements(GestureRecognizer& r) {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (const auto& other : members()) {
    if (other.get() == &r) continue;
    // A link counts from either side's hook or from an explicit requireGestureRecognizerToFail.
    bool required = r.shouldRequireFailureOf(*other) || other->shouldBeRequiredToFailBy(r);
    for (const auto& w : r.requiredToFail_) {
      if (w.lock() == other) required = true;
    }
    if (required) out.push_back(other);
  }
  return out;
}

void GestureArena::resolveWaiting() {
  bool changed = true;
  // Another pass follows any release, since a recogniser released late in a pass can settle ones
  // checked earlier.
  while (changed) {
    changed = false;
    for (const auto& r : members()) {
      if (!r->pending_) continue;
      r->resolveHold();
      // One still waiting on another recogniser does not count as a change, so the loop ends.
      if (!r->pending_) changed = true;
    }
  }
}

void GestureArena::collect() {
  for (const auto& r : members()) {
    if (!IsFinal(r->state_)) continue;
    // A touch counts as down in any phase other than ended or cancelled.
    const bool touchesDown = std::any_of(r->touches_.begin(), r->touches_.end(), [](auto& t) {
      return t->phase() != TouchPhase::kEnded && t->phase() != TouchPhase::kCancelled;
    });
    if (!touchesDown) r->forceReset();
  }
}

}  // namespace platform
