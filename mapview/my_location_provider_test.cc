/*
 * Drives a real KRVMyLocationProvider through a scripted location source and records both of its
 * outputs. A Recorder delegate records the latitude and heading of each announcement. A
 * notification observer records the latitudes that are posted. The fixture grants when-in-use
 * authorization, turns heading filtering off and pumps the main run loop after each send, so every
 * callback has arrived before a check runs. The tests cover manager setup, orientation tracking,
 * location filtering, the first-zero-heading rule, re-announcement on enable and release of the
 * provider.
 */
#include "mapview/my_location_provider.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/application.h"
#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/location/scripted_location_source.h"

namespace {

using platform::Heading;
using platform::Location;

// Records what the delegate and the process-wide notification hear.
class Recorder : public KRVMyLocationProviderDelegate {
 public:
  void locationProviderDidUpdateLocation(KRVMyLocationProvider&, const Location& location,
                                         double heading) override {
    heard.push_back({location.coordinate().latitude, heading});
  }
  struct Update {
    double latitude;
    double heading;
  };
  std::vector<Update> heard;
};

struct Fixture {
  Fixture() : time(1'700'000'000.0, 10.0) {
    platform::LocationManager::resetAuthorization();
    platform::LocationManager::setAuthorizationStatus(
        platform::kLocationAuthorizationStatusAuthorizedWhenInUse);
    // Drains the run loop so the authorization change is handled before the manager and provider
    // exist.
    pump();
    source->setHeadingAvailable(true);
    manager = std::make_shared<platform::LocationManager>(source);
    // With no heading filter, every heading the source sends reaches the provider, even a change
    // of a few degrees.
    manager->setHeadingFilter(platform::kHeadingFilterNone);
    provider = KRVMyLocationProvider::create(manager);
    provider->setDelegate(recorder);
    token = platform::NotificationCenter::defaultCenter()->addObserver(
        kKRVMyLocationProviderLocation, nullptr, nullptr, [this](const platform::Notification& n) {
          // The notification's object is the provider's shared Location, so it is cast back to
          // read the latitude.
          posted.push_back(std::static_pointer_cast<Location>(n.object)->coordinate().latitude);
        });
  }
  ~Fixture() {
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
    // The provider is released before authorization is reset, so its destructor runs while the
    // fixture's manager is still set up.
    provider.reset();
    platform::LocationManager::resetAuthorization();
    pump();
  }
  void pump() { platform::RunLoop::main()->runUntilIdle(); }
  void send(std::vector<Location> locations) {
    source->sendLocations(locations);
    pump();
  }
  void heading(double trueHeading) {
    source->sendHeading({trueHeading, trueHeading, 5, platform::Date::now()});
    pump();
  }

  platform::ManualTimeScope time;
  std::shared_ptr<platform::ScriptedLocationSource> source =
      std::make_shared<platform::ScriptedLocationSource>();
  std::shared_ptr<platform::LocationManager> manager;
  std::shared_ptr<KRVMyLocationProvider> provider;
  // The provider keeps only a weak pointer to its delegate, so the fixture must own the recorder
  // for announcements to reach it.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  platform::NotificationObserverToken token = 0;
  std::vector<double> posted;
};

Location At(double latitude, double accuracy = 5) {
  // The third argument is the horizontal accuracy. At(21, -1) therefore builds an entry the
  // provider treats as invalid.
  return Location({latitude, 1}, 0, accuracy, -1, -1, -1, platform::Date::now());
}

TEST_CASE("The my-location provider sets up its manager for walking with the best accuracy") {
  Fixture f;
  CHECK(f.manager->desiredAccuracy() == platform::kLocationAccuracyBest);
  CHECK(f.manager->activityType() == platform::ActivityType::kFitness);
  CHECK(f.provider->lastDeviceHeading() == -1);
  CHECK_FALSE(f.provider->isEnabled());

  // Headings follow the interface's orientation.
  platform::Application::shared()->setStatusBarOrientation(
      platform::InterfaceOrientation::LandscapeLeft);
  platform::Device::current()->setOrientation(platform::DeviceOrientation::LandscapeLeft);
  // Changing the orientation posts the device notification, and the provider passes the status bar
  // orientation on to the manager.
  CHECK(f.manager->headingOrientation() == 3);
  platform::Application::shared()->setStatusBarOrientation(
      platform::InterfaceOrientation::Portrait);
  platform::Device::current()->setOrientation(platform::DeviceOrientation::Portrait);
  CHECK(f.manager->headingOrientation() == 1);
}

TEST_CASE("The my-location provider filters its locations") {
  Fixture f;
  SUBCASE("nothing flows while disabled") {
    f.send({At(10)});
    CHECK(f.recorder->heard.empty());
    CHECK_FALSE(f.provider->lastLocation().has_value());
  }
  SUBCASE("batches, repeats and invalid entries") {
    f.provider->setEnabled(true);
    // Enabling announces nothing yet, because no location is stored, so the recorder starts empty.
    f.pump();
    struct Case {
      std::vector<Location> batch;
      std::vector<double> heardAfter;
    };
    const Location first = At(10);
    const Case cases[] = {
        {{At(1), first}, {10}},
        // The same location again: announced once only.
        {{first}, {10}},
        // The newest entry is invalid: the batch is dropped although earlier ones are valid.
        {{At(20), At(21, -1)}, {10}},
        {{At(30)}, {10, 30}},
    };
    // The cases run in order on one provider. heardAfter is the running total of all
    // announcements, which is why rejected batches repeat the previous list.
    for (const Case& c : cases) {
      f.send(c.batch);
      std::vector<double> heard;
      for (const auto& u : f.recorder->heard) heard.push_back(u.latitude);
      CHECK(heard == c.heardAfter);
      CHECK(f.posted == c.heardAfter);
    }
    CHECK(f.provider->lastLocation()->coordinate().latitude == 30);
  }
}

TEST_CASE("The my-location provider announces headings, but not a first heading of zero") {
  Fixture f;
  f.provider->setEnabled(true);
  f.send({At(10)});
  REQUIRE(f.recorder->heard.size() == 1);
  // No heading has arrived yet, so the location is announced with the initial -1.
  CHECK(f.recorder->heard[0].heading == -1);

  f.heading(0);  // the first heading, exactly 0: kept, not announced
  CHECK(f.provider->lastDeviceHeading() == 0);
  CHECK(f.recorder->heard.size() == 1);
  // Neither call announces anything: an unchanged heading is skipped and a negative one is
  // rejected.
  f.heading(0);   // unchanged
  f.heading(-5);  // invalid
  CHECK(f.recorder->heard.size() == 1);
  f.heading(90);
  // After a real reading has been seen, 0 counts as a change from 90 and is announced.
  f.heading(0);  // a later 0 is a real reading
  REQUIRE(f.recorder->heard.size() == 3);
  CHECK(f.recorder->heard[1].heading == 90);
  CHECK(f.recorder->heard[2].heading == 0);
  CHECK(f.posted.size() == 3);
}

TEST_CASE("Enabling the my-location provider announces the stored location; disabling keeps it") {
  Fixture f;
  f.provider->setEnabled(true);
  f.send({At(10)});
  f.provider->setEnabled(false);
  // Disabling stops the source's location updates, but the stored location stays.
  CHECK(f.source->locationStops() >= 1);
  CHECK(f.provider->lastLocation().has_value());
  f.send({At(40)});  // ignored while off
  CHECK(f.recorder->heard.size() == 1);

  f.provider->setEnabled(true);
  // Enabling announces at once, without pumping, and sends the stored latitude 10. The latitude 40
  // sent while off was never stored.
  REQUIRE(f.recorder->heard.size() == 2);
  CHECK(f.recorder->heard[1].latitude == 10);
  CHECK(f.posted.size() == 2);
}

TEST_CASE("A released my-location provider lets its manager go on without it") {
  Fixture f;
  f.provider->setEnabled(true);
  std::weak_ptr<KRVMyLocationProvider> weak = f.provider;
  // Releasing the only owner runs the destructor, which clears the manager's delegate. Later
  // locations then reach nobody and nothing is posted.
  f.provider.reset();
  CHECK(weak.expired());
  CHECK(f.manager->delegate() == nullptr);
  f.send({At(10)});
  CHECK(f.posted.empty());
}

}  // namespace
