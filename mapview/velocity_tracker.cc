/*
 * Stamps gesture points and velocity queries with the current date, in seconds since the reference
 * date. The interpolation and velocity maths are handed to the platform's gesture tracking, so
 * points and queries are timed by the same clock.
 */
#include "mapview/velocity_tracker.h"

#include "platform/foundation/date.h"

KRVGestureTrack::KRVGestureTrack(const platform::Point& point)
    : platform::GestureTrack{now(), point} {}

double KRVGestureTrack::now() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

platform::Point KRVGestureTrack::interpolatedPointBetweenTrack(const KRVGestureTrack& older,
                                                               const KRVGestureTrack& newer,
                                                               double time) {
  return platform::GestureTrack::interpolatedPoint(older, newer, time);
}

void KRVVelocityTracker::addPoint(const platform::Point& point) {
  tracker_.addPoint(point, KRVGestureTrack::now());
}

// Taken at the current time, so points older than the track time have dropped out.
platform::Point KRVVelocityTracker::velocity() { return tracker_.velocity(KRVGestureTrack::now()); }
