#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Seconds, as the interface measures durations.
using TimeInterval = double;

// A point in time: seconds since 1970-01-01 00:00:00 UTC, with sub-second precision. Dates are
// plain values; they know nothing of time zones or calendars beyond the UTC texts below.
class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(TimeInterval secondsSince1970) : seconds_(secondsSince1970) {}

  // Seconds between 1970 and the interface's reference date, 2001-01-01 00:00:00 UTC.
  static constexpr TimeInterval kTimeIntervalBetween1970AndReferenceDate = 978307200.0;

  static constexpr Date fromTimeIntervalSinceReferenceDate(TimeInterval seconds) {
    return Date(seconds + kTimeIntervalBetween1970AndReferenceDate);
  }
  // The current wall-clock time of the process's time source (manual time in tests).
  static Date now();

  // Far enough away to sort before or after any real date.
  static constexpr Date distantPast() { return Date(-62135769600.0); }   // year 1
  static constexpr Date distantFuture() { return Date(64092211200.0); }  // year 4001

  constexpr TimeInterval timeIntervalSince1970() const { return seconds_; }
  constexpr TimeInterval timeIntervalSinceReferenceDate() const {
    return seconds_ - kTimeIntervalBetween1970AndReferenceDate;
  }
  constexpr TimeInterval timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
  // Negative for dates in the past.
  TimeInterval timeIntervalSinceNow() const { return seconds_ - now().seconds_; }
  constexpr Date dateByAddingTimeInterval(TimeInterval seconds) const {
    return Date(seconds_ + seconds);
  }

  constexpr Date operator+(TimeInterval seconds) const { return Date(seconds_ + seconds); }
  constexpr Date operator-(TimeInterval seconds) const { return Date(seconds_ - seconds); }
  constexpr TimeInterval operator-(Date other) const { return seconds_ - other.seconds_; }
  constexpr auto operator<=>(const Date&) const = default;

  // "2001-01-01T00:00:00Z", with milliseconds ("…00.250Z") when the date has a fraction.
  std::string ISO8601String() const;
  // Accepts "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)".
  static std::optional<Date> fromISO8601String(std::string_view text);

  // The HTTP date form, "Sun, 06 Nov 1994 08:49:37 GMT" (whole seconds, rounded down).
  std::string HTTPDateString() const;
  // Accepts the three HTTP date forms: IMF-fixdate, the obsolete RFC 850 form
  // ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
  static std::optional<Date> fromHTTPDateString(std::string_view text);

 private:
  TimeInterval seconds_ = 0;
};

}  // namespace platform
