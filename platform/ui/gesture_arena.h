#pragma once

#include <memory>
#include <vector>

namespace platform {

class GestureRecognizer;

// The recognisers taking part in the current interaction: every one that received a touch and
// has not been reset since. Arbitration (who must wait, who may share) looks only at these.
// Main thread only.
class GestureArena {
 public:
  static void join(const std::shared_ptr<GestureRecognizer>& recognizer);
  static void leave(const GestureRecognizer& recognizer);
  static std::vector<std::shared_ptr<GestureRecognizer>> members();

  // Whether the two may be recognised at the same time: either delegate allows it.
  static bool canShare(GestureRecognizer& a, GestureRecognizer& b);
  // The members that must fail before the recogniser may recognise.
  static std::vector<std::shared_ptr<GestureRecognizer>> requirements(GestureRecognizer& r);
  // Re-tries every waiting recogniser after a failure, until nothing more changes.
  static void resolveWaiting();
  // Resets the members in a final state whose touches are all up; run between deliveries.
  static void collect();
};

}  // namespace platform
