#include "base/location_fix.h"

#include <doctest/doctest.h>

#include <memory>
#include <optional>

#include "base/location_authorization.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/location/location_manager.h"
#include "platform/location/location_source.h"
#include "platform/location/scripted_location_source.h"

namespace {

constexpr double kNow = 1'700'000'000.0;
constexpr char kLocationName[] = "TestLocationFixLocation";

platform::Location AgedLocation(double ageSeconds) {
  return platform::Location({48.1, 11.5}, 0, 5, -1, -1, -1, platform::Date(kNow - ageSeconds));
}

// Manual time, a fix listening to a test notification, and a count of its change posts.
struct LocationFixFixture {
  LocationFixFixture() : time(kNow, 10.0) {
    KRVLocationAuthorization::reset();
    fix = KRVLocationFix::create(KRVSystemClock::create(), std::string(kLocationName));
    token = center->addObserver(kKRVLocationFixChanged, fix.get(), nullptr,
                                [this](const platform::Notification&) { ++changes; });
  }
  ~LocationFixFixture() {
    center->removeObserver(token);
    fix.reset();
    KRVLocationAuthorization::reset();
    platform::LocationSource::setDefaultSource(nullptr);
  }
  void postLocation(const platform::Location& location) {
    center->post(kLocationName, std::make_shared<platform::Location>(location));
  }
  // Advances to the re-check. With location services on, the status is read on a global queue
  // and answered on the main queue: the main loop runs until the expected change count.
  void recheck(std::optional<int> awaitedChanges = std::nullopt) {
    time.advanceSeconds(KRVLocationFix::kRecheckInterval + KRVLocationFix::kRecheckTolerance);
    platform::RunLoop::main()->runUntilIdle();
    if (awaitedChanges) {
      platform::RunLoop::main()->runUntil([&] { return changes >= *awaitedChanges; }, 10.0);
    }
  }

  platform::ManualTimeScope time;
  std::shared_ptr<platform::NotificationCenter> center =
      platform::NotificationCenter::defaultCenter();
  std::shared_ptr<KRVLocationFix> fix;
  platform::NotificationObserverToken token = 0;
  int changes = 0;
};

TEST_CASE("A location fix is recent for five minutes and posts each change once") {
  LocationFixFixture f;
  CHECK_FALSE(f.fix->hasLocationFix());
  struct Case {
    double age;
    bool recent;
    int changes;
  };
  // Ages in order, so each row's change count follows from the row before.
  const Case cases[] = {
      {299, true, 1},  {10, true, 1},                    // still a fix: no change to post
      {301, false, 2}, {400, false, 2}, {-60, true, 3},  // stamped in the future: counts as recent
  };
  for (const Case& c : cases) {
    CAPTURE(c.age);
    f.postLocation(AgedLocation(c.age));
    CHECK(f.fix->hasLocationFix() == c.recent);
    CHECK(f.changes == c.changes);
  }
}

TEST_CASE("The five-minute re-check clears a fix the device can no longer back") {
  LocationFixFixture f;
  SUBCASE("location services off") {
    f.fix->updateLocation(AgedLocation(0));
    REQUIRE(f.fix->hasLocationFix());
    KRVLocationAuthorization::setLocationServicesEnabled(false);
    f.recheck();
    CHECK_FALSE(f.fix->hasLocationFix());
    CHECK(f.changes == 2);
    // Cleared already: the next re-check has nothing to post.
    f.recheck();
    CHECK(f.changes == 2);
  }
  SUBCASE("location use refused") {
    f.fix->updateLocation(AgedLocation(0));
    KRVLocationAuthorization::setAuthorizationStatus(kKRVLocationAuthorizationDenied);
    f.recheck(2);
    CHECK_FALSE(f.fix->hasLocationFix());
    CHECK(f.changes == 2);
  }
  SUBCASE("allowed, with the platform's cached location judged by its age") {
    KRVLocationAuthorization::setAuthorizationStatus(kKRVLocationAuthorizationAlways);
    auto source = std::make_shared<platform::ScriptedLocationSource>();
    platform::LocationSource::setDefaultSource(source);
    f.fix->updateLocation(AgedLocation(0));
    REQUIRE(f.changes == 1);
    // No cached location: the flag clears, and observers hear of it.
    f.recheck(2);
    CHECK_FALSE(f.fix->hasLocationFix());
    CHECK(f.changes == 2);
    // A cached location, fresh at the time of the next re-check, gives the fix back.
    source->sendLocations(
        {platform::Location({1, 2}, 0, 5, -1, -1, -1, platform::Date(kNow + 600))});
    f.recheck(3);
    CHECK(f.fix->hasLocationFix());
    CHECK(f.changes == 3);
  }
}

TEST_CASE("A released location fix neither re-checks nor listens") {
  LocationFixFixture f;
  std::weak_ptr<KRVLocationFix> weak = f.fix;
  f.center->removeObserver(f.token);
  f.fix.reset();
  CHECK(weak.expired());
  f.postLocation(AgedLocation(0));
  f.recheck();
  CHECK(f.changes == 0);
}

}  // namespace
