#pragma once

#include <deque>

#include "platform/graphics/geometry.h"

namespace platform {

// A point at a moment, in seconds on whichever clock the tracker's user samples.
struct GestureTrack {
  double timestamp = 0;
  Point point;

  // The point on the straight line between two tracks at time t. Tracks that share a timestamp
  // (or arrive out of order) have no line between them, so the newer track's point is taken
  // rather than dividing by a zero interval.
  static Point interpolatedPoint(const GestureTrack& older, const GestureTrack& newer, double t);
};

// The velocity of a moving point over the most recent `trackTime` seconds of samples. Older
// samples are pruned, and the window's start is interpolated so that the velocity does not jump
// as samples fall out of it.
class GestureVelocityTracker {
 public:
  explicit GestureVelocityTracker(double trackTime) : trackTime_(trackTime) {}

  void addPoint(const Point& point, double timestamp);
  void clear() { tracks_.clear(); }
  // Points per second as of `now`; (0, 0) with fewer than two samples or no elapsed time.
  Point velocity(double now);
  size_t count() const { return tracks_.size(); }

 private:
  void prune(double now);

  double trackTime_;
  std::deque<GestureTrack> tracks_;
};

}  // namespace platform
