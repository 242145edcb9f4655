#pragma once

#include <memory>

#include "platform/foundation/date.h"

// Where a user of dates gets them, so tests can substitute a provider.
class KRVDateProvider {
 public:
  virtual ~KRVDateProvider() = default;
  virtual platform::Date currentDate() = 0;
  virtual platform::Date dateWithTimeIntervalSinceNow(double seconds) = 0;
  // Seconds since 1 January 2001.
  virtual double timeIntervalSinceReferenceDate() = 0;
  virtual platform::Date distantFuture() = 0;
  virtual platform::Date distantPast() = 0;
};

// Dates from the platform time source.
class KRVSystemDateProvider : public KRVDateProvider {
 public:
  static std::shared_ptr<KRVSystemDateProvider> systemDateProvider();

  platform::Date currentDate() override;
  platform::Date dateWithTimeIntervalSinceNow(double seconds) override;
  double timeIntervalSinceReferenceDate() override;
  platform::Date distantFuture() override;
  platform::Date distantPast() override;
};
