#pragma once

#include "platform/graphics/geometry.h"
#include "platform/ui/gesture_velocity_tracker.h"

// A point at a moment, stamped in seconds since the reference date.
struct KRVGestureTrack : platform::GestureTrack {
  // Stamped now.
  explicit KRVGestureTrack(const platform::Point& point);
  KRVGestureTrack(const platform::Point& point, double timestamp)
      : platform::GestureTrack{timestamp, point} {}

  // The point on the line between two tracks at `time`; the newer track's point when the
  // tracks share a timestamp (or come out of order) and there is no line between them.
  static platform::Point interpolatedPointBetweenTrack(const KRVGestureTrack& older,
                                                       const KRVGestureTrack& newer, double time);
  // The current time on the tracks' clock.
  static double now();
};

// The velocity of points added over the last `trackTime` seconds, each stamped as it is added.
class KRVVelocityTracker {
 public:
  explicit KRVVelocityTracker(double trackTime) : tracker_(trackTime) {}

  void addPoint(const platform::Point& point);
  void clear() { tracker_.clear(); }
  // Points per second as of now; (0, 0) with fewer than two points or no time between them.
  platform::Point velocity();

 private:
  platform::GestureVelocityTracker tracker_;
};
