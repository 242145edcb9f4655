/*
 * Estimates a moving point's velocity from timed samples kept in a deque. addPoint only appends.
 * velocity first prunes samples at least trackTime old and, when some were dropped, inserts an
 * interpolated sample at the window's start. It then divides the first-to-last change by their
 * time gap.
 */
#include "platform/ui/gesture_velocity_tracker.h"

#include <optional>

namespace platform {

Point GestureTrack::interpolatedPoint(const GestureTrack& older, const GestureTrack& newer,
                                      double t) {
  const double interval = newer.timestamp - older.timestamp;
  if (!(interval > 0)) return newer.point;
  // For tracks at 0 and 1 s and t = 0.5, f is 0.5, giving the midpoint.
  const float f = static_cast<float>((t - older.timestamp) / interval);
  return {newer.point.x * f + older.point.x * (1 - f), newer.point.y * f + older.point.y * (1 - f)};
}

void GestureVelocityTracker::addPoint(const Point& point, double timestamp) {
  tracks_.push_back({timestamp, point});
}

void GestureVelocityTracker::prune(double now) {
  std::optional<GestureTrack> removed;
  while (!tracks_.empty() && now - tracks_.front().timestamp >= trackTime_) {
    removed = tracks_.front();
    tracks_.pop_front();
  }
  // The interpolated sample stays in the deque and becomes the front for later calls.
  if (removed && !tracks_.empty()) {
    const double start = now - trackTime_;
    tracks_.push_front({start, GestureTrack::interpolatedPoint(*removed, tracks_.front(), start)});
  }
}

Point GestureVelocityTracker::velocity(double now) {
  prune(now);
  if (tracks_.size() < 2) return {0, 0};
  const GestureTrack& first = tracks_.front();
  const GestureTrack& last = tracks_.back();
  const double dt = last.timestamp - first.timestamp;
  if (!(dt > 0)) return {0, 0};
  return {(last.point.x - first.point.x) / dt, (last.point.y - first.point.y) / dt};
}

}  // namespace platform
