/*
 * Answers date questions from the platform wall clock, read at each call. systemDateProvider makes
 * a new provider every time.
 */
#include "base/date_provider.h"

#include "platform/foundation/time_source.h"

std::shared_ptr<KRVSystemDateProvider> KRVSystemDateProvider::systemDateProvider() {
  return std::make_shared<KRVSystemDateProvider>();
}

platform::Date KRVSystemDateProvider::currentDate() {
  return platform::Date(platform::WallClockSeconds());
}

platform::Date KRVSystemDateProvider::dateWithTimeIntervalSinceNow(double seconds) {
  // A negative count of seconds gives a date in the past.
  return platform::Date(platform::WallClockSeconds() + seconds);
}

double KRVSystemDateProvider::timeIntervalSinceReferenceDate() {
  // Derived from currentDate, so it reads the same clock as the dates.
  return currentDate().timeIntervalSinceReferenceDate();
}

platform::Date KRVSystemDateProvider::distantFuture() { return platform::Date::distantFuture(); }

platform::Date KRVSystemDateProvider::distantPast() { return platform::Date::distantPast(); }
