#pragma once

#include <cmath>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/location/location_coordinate.h"

namespace platform {

// Accuracy values a location manager can be asked for, in metres (the two negative values name
// the best the device can do).
inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;
inline constexpr double kLocationAccuracyKilometer = 1000;
inline constexpr double kLocationAccuracyThreeKilometers = 3000;

// One position fix. A negative horizontal accuracy marks the position as invalid, a negative
// vertical accuracy the altitude, a negative course or speed that value. Values: copy freely
// between threads.
class Location {
 public:
  // A fix at most this old counts as recent.
  static constexpr TimeInterval kRecentFixAge = 300;

  // A fix here and now: accuracy 0, altitude 0 with unknown accuracy, no course or speed.
  Location(double latitude, double longitude);
  Location(LocationCoordinate2D coordinate, double altitude, double horizontalAccuracy,
           double verticalAccuracy, double course, double speed, Date timestamp);

  LocationCoordinate2D coordinate() const { return coordinate_; }
  // Metres above sea level.
  double altitude() const { return altitude_; }
  // Metres.
  double horizontalAccuracy() const { return horizontalAccuracy_; }
  double verticalAccuracy() const { return verticalAccuracy_; }
  // Degrees clockwise from true north.
  double course() const { return course_; }
  // Metres per second.
  double speed() const { return speed_; }
  Date timestamp() const { return timestamp_; }

  // Great-circle distance in metres (mean earth radius, altitudes ignored).
  double distanceFromLocation(const Location& other) const;
  // Whether the fix is at most kRecentFixAge old at `now`. A fix stamped in the future (a clock
  // set back since) also counts as recent.
  bool isRecentFix(Date now) const { return timestamp_ - now >= -kRecentFixAge; }

  bool operator==(const Location&) const = default;

 private:
  LocationCoordinate2D coordinate_;
  double altitude_ = 0;
  double horizontalAccuracy_ = 0;
  double verticalAccuracy_ = -1;
  double course_ = -1;
  double speed_ = -1;
  Date timestamp_;
};

// One compass reading. Headings are degrees clockwise from north in [0, 360); a negative value
// is invalid (the true heading needs a location, so it is often missing where the magnetic one
// is known).
struct Heading {
  double magneticHeading = -1;
  double trueHeading = -1;
  // Maximum deviation in degrees; negative: the reading is unusable.
  double headingAccuracy = -1;
  Date timestamp;
  bool operator==(const Heading&) const = default;
};

}  // namespace platform
