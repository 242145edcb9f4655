/*
 * Exercises LocationManager end to end against a ScriptedLocationSource or the HostLocationSource.
 * A recording delegate turns every callback into one string log, and a Fixture fixes the clock,
 * resets the process-wide authorisation state and pumps the main run loop. Most callbacks reach
 * the delegate only when the main run loop runs, so the tests call pump or advance between acting
 * and checking. Authorisation is shared by every manager in the process, so each test builds its
 * own Fixture. Its constructor and destructor reset that state and clear the default source, so
 * one test leaves nothing behind for the next.
 */
#include "platform/location/location_manager.h"

#include <doctest/doctest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/location/host_location_source.h"
#include "platform/location/scripted_location_source.h"

namespace platform {
namespace location_manager_test {

// The casts truncate toward zero, so fixes a few metres apart near the equator all log as "0,0".
// The filter test therefore counts entries rather than reading coordinates.
std::string Describe(const Location& l) {
  return std::to_string(static_cast<int>(l.coordinate().latitude)) + "," +
         std::to_string(static_cast<int>(l.coordinate().longitude));
}

// Writes every callback into one log, so the order between kinds is checked too.
class LocationRecordingDelegate : public LocationManagerDelegate {
 public:
  void locationManagerDidUpdateLocations(LocationManager&,
                                         const std::vector<Location>& locations) override {
    std::string entry = "locations";
    for (const auto& l : locations) entry += " " + Describe(l);
    log.push_back(entry);
  }
  void locationManagerDidUpdateHeading(LocationManager&, const Heading& heading) override {
    // Logs the true heading truncated, so 359.5 appears as "heading 359" and a reading with no
    // true heading as "heading -1".
    log.push_back("heading " + std::to_string(static_cast<int>(heading.trueHeading)));
  }
  void locationManagerDidFailWithError(LocationManager&, const Error& error) override {
    // Logs the numeric error code: a scripted kLocationErrorLocationUnknown logs as 0, while the
    // refusals in the permission tests log as 1.
    log.push_back("failed " + error.domain + " " + std::to_string(error.code));
  }
  void locationManagerDidChangeAuthorizationStatus(LocationManager&,
                                                   LocationAuthorizationStatus status) override {
    log.push_back("status " + std::to_string(status));
    // Runs after the entry is logged, so a hook that destroys managers still leaves this status in
    // the log.
    if (onStatus) onStatus();
  }
  std::vector<std::string> log;
  std::function<void()> onStatus;
};

// Manual time, a clean authorisation state, and a pump for the main run loop.
struct Fixture {
  // The first time argument is the start time that Date::now reports. Resetting before setting the
  // status keeps an earlier test's state from carrying in, and the pump flushes any main-queue
  // work queued so far.
  explicit Fixture(LocationAuthorizationStatus status) : time(1'700'000'000.0, 100.0) {
    LocationManager::resetAuthorization();
    LocationManager::setAuthorizationStatus(status);
    pump();
  }
  ~Fixture() {
    // Restores services on, status not determined and no request handler, and puts the host source
    // back as the default for the next test.
    LocationManager::resetAuthorization();
    LocationSource::setDefaultSource(nullptr);
    pump();
  }
  void pump() { RunLoop::main()->runUntilIdle(); }
  // Moves manual time forward and then pumps, so scripted entries due by the new time play before
  // the caller checks.
  void advance(double seconds) {
    TimeSource::advanceSeconds(seconds);
    pump();
  }
  ManualTimeScope time;
};

// The third argument is the horizontal accuracy; the location tests show two fixes that differ
// only there are unequal. The -1 values leave the remaining extras unknown, and the timestamp
// comes from the manual clock.
Location Fix(double latitude, double longitude, double accuracy = 5) {
  return Location({latitude, longitude}, 0, accuracy, -1, -1, -1, Date::now());
}

// Sets both heading fields to the same value, so these readings always carry a true heading; the
// delegate logs the second field.
Heading Compass(double trueHeading) { return {trueHeading, trueHeading, 5, Date::now()}; }

TEST_CASE("location scripted source drives the delegate in order under manual time") {
  Fixture f(kLocationAuthorizationStatusAuthorizedWhenInUse);
  auto source = std::make_shared<ScriptedLocationSource>();
  auto delegate = std::make_shared<LocationRecordingDelegate>();
  LocationManager manager(source);
  manager.setDelegate(delegate);
  // Delays count from the current manual time. These entries fall at 1.0 s, 1.5 s and twice at 2.0
  // s, with the failure after the batch scripted for the same moment.
  source->playLocations(1.0, {Fix(10, 20)});
  source->playHeading(1.5, Compass(90));
  source->playLocations(2.0, {Fix(11, 20), Fix(12, 20)});
  source->playFailure(2.0, Error(kLocationErrorDomain, kLocationErrorLocationUnknown));
  manager.startUpdatingLocation();
  manager.startUpdatingHeading();
  CHECK(manager.isReceivingLocations());
  CHECK(source->isUpdatingLocation());

  // At 0.9 s nothing is due yet, so all four scripted entries are still pending.
  f.advance(0.9);
  CHECK(delegate->log.empty());
  CHECK(source->pendingCount() == 4);
  f.advance(0.1);
  CHECK(delegate->log == std::vector<std::string>{"locations 10,20"});
  // Several entries due in one pump still play in time order, then in scripted order.
  f.advance(5);
  // The failure logs code 0 and follows the 2.0 s batch because it was scripted after it.
  CHECK(delegate->log == std::vector<std::string>{"locations 10,20", "heading 90",
                                                  "locations 11,20 12,20",
                                                  "failed LocationErrorDomain 0"});
  CHECK(source->pendingCount() == 0);
  REQUIRE(manager.location().has_value());
  // The cached location is the last fix of the last batch, not its first.
  CHECK(Describe(*manager.location()) == "12,20");

  // Stopped: later fixes reach nobody, but the cached location follows the hardware.
  manager.stopUpdatingLocation();
  manager.stopUpdatingHeading();
  CHECK_FALSE(source->isUpdatingLocation());
  source->playLocations(1, {Fix(30, 40)});
  f.advance(1);
  CHECK(delegate->log.size() == 4);
  // A fresh manager that never starts updates reads the source's cached fix. deliverLocations sets
  // that cache before it looks for listeners.
  CHECK(Describe(*LocationManager(source).location()) == "30,40");
  // One start and one stop: the temporary manager above reads the cache without starting updates.
  CHECK(source->locationStarts() == 1);
  CHECK(source->locationStops() == 1);

  // Entries cancelled, or left behind by a source that went away, never play.
  manager.startUpdatingLocation();
  source->playLocations(1, {Fix(50, 50)});
  source->cancelAll();
  CHECK(source->pendingCount() == 0);
  auto doomed = std::make_shared<ScriptedLocationSource>();
  doomed->playLocations(1, {Fix(60, 60)});
  // Dropping the last reference to a source with pending entries must not let those entries play
  // later.
  doomed.reset();
  f.advance(2);
  CHECK(delegate->log.size() == 4);
}

TEST_CASE("location updates wait for permission and authorisation changes are reported") {
  Fixture f(kLocationAuthorizationStatusNotDetermined);
  std::vector<LocationAuthorizationRequest> prompts;
  LocationManager::setAuthorizationRequestHandler(
      [&](LocationAuthorizationRequest r) { prompts.push_back(r); });
  auto source = std::make_shared<ScriptedLocationSource>();
  auto delegate = std::make_shared<LocationRecordingDelegate>();
  auto bystanderDelegate = std::make_shared<LocationRecordingDelegate>();
  LocationManager manager(source);
  LocationManager bystander(source);
  manager.setDelegate(delegate);
  bystander.setDelegate(bystanderDelegate);

  manager.startUpdatingLocation();
  manager.requestWhenInUseAuthorization();
  CHECK(prompts.empty());  // the prompt appears after the call returns
  // Not yet authorised, so this fix reaches no delegate even though updates were asked for.
  source->sendLocations({Fix(1, 1)});
  f.pump();
  CHECK(prompts ==
        std::vector<LocationAuthorizationRequest>{LocationAuthorizationRequest::kWhenInUse});
  CHECK(delegate->log.empty());  // not asked yet is no failure, and no fixes
  CHECK_FALSE(manager.isReceivingLocations());

  // The user answers: updates begin by themselves; every manager hears the new status.
  LocationManager::setAuthorizationStatus(kLocationAuthorizationStatusAuthorizedWhenInUse);
  f.pump();
  // The start asked for while the status was undetermined is remembered and takes effect once the
  // status is authorised.
  CHECK(manager.isReceivingLocations());
  source->sendLocations({Fix(2, 2)});
  // Asking again once decided shows no prompt.
  manager.requestAlwaysAuthorization();
  f.pump();
  // request only calls the handler while the status is still not determined, so the count stays at
  // one.
  CHECK(prompts.size() == 1);

  // Permission withdrawn: the status, then the failure; fixes stop.
  LocationManager::setAuthorizationStatus(kLocationAuthorizationStatusDenied);
  f.pump();
  source->sendLocations({Fix(3, 3)});
  // The authorised status logs as "status 4" and the denied one as "status 2", each before what
  // follows it. The fix sent after the denial is absent.
  CHECK(delegate->log == std::vector<std::string>{"status 4", "locations 2,2", "status 2",
                                                  "failed LocationErrorDomain 1"});
  // The bystander never started updates, so it hears only the two status changes and no failure.
  CHECK(bystanderDelegate->log == std::vector<std::string>{"status 4", "status 2"});
  // The hardware was stopped exactly once, by the denial.
  CHECK(source->locationStops() == 1);

  // Location services switched off keep the status but stop the updates just the same.
  LocationManager::setAuthorizationStatus(kLocationAuthorizationStatusAuthorizedAlways);
  f.pump();
  // Re-authorising resumes updates without a new start call.
  CHECK(manager.isReceivingLocations());
  LocationManager::setLocationServicesEnabled(false);
  f.pump();
  CHECK_FALSE(manager.isReceivingLocations());
  // Turning services off leaves the stored status untouched; only the services flag changes.
  CHECK(LocationManager::authorizationStatus() == kLocationAuthorizationStatusAuthorizedAlways);
  // The last entry is a fresh code 1 failure, reported for the services switch.
  CHECK(delegate->log.back() == "failed LocationErrorDomain 1");
}

TEST_CASE("location start without permission fails after the call returns") {
  struct Case {
    const char* name;
    bool servicesEnabled;
    LocationAuthorizationStatus status;
    bool fails;
  };
  // Services off with an Always status fails just like a denial. Not determined does not fail,
  // because the manager waits for an answer instead.
  const Case cases[] = {
      {"denied", true, kLocationAuthorizationStatusDenied, true},
      {"restricted", true, kLocationAuthorizationStatusRestricted, true},
      {"services off", false, kLocationAuthorizationStatusAuthorizedAlways, true},
      {"not determined", true, kLocationAuthorizationStatusNotDetermined, false},
      {"always", true, kLocationAuthorizationStatusAuthorizedAlways, false},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    Fixture f(c.status);
    // Set after the Fixture, because its reset turns services back on.
    LocationManager::setLocationServicesEnabled(c.servicesEnabled);
    f.pump();
    auto source = std::make_shared<ScriptedLocationSource>();
    auto delegate = std::make_shared<LocationRecordingDelegate>();
    LocationManager manager(source);
    manager.setDelegate(delegate);
    manager.startUpdatingLocation();
    // The failure is queued and never delivered inside startUpdatingLocation.
    CHECK(delegate->log.empty());
    f.pump();
    CHECK(delegate->log == (c.fails ? std::vector<std::string>{"failed LocationErrorDomain 1"}
                                    : std::vector<std::string>{}));
    // Stopped before the failure was reported: nothing to report.
    delegate->log.clear();
    manager.stopUpdatingLocation();
    manager.startUpdatingLocation();
    manager.stopUpdatingLocation();
    f.pump();
    CHECK(delegate->log.empty());
  }
}

TEST_CASE("location distance and heading filters drop updates too close to the last one") {
  Fixture f(kLocationAuthorizationStatusAuthorizedAlways);
  auto source = std::make_shared<ScriptedLocationSource>();
  auto delegate = std::make_shared<LocationRecordingDelegate>();
  LocationManager manager(source);
  manager.setDelegate(delegate);
  // About 111 m per thousandth of a degree of latitude.
  manager.setDistanceFilter(100);
  manager.startUpdatingLocation();
  // In one batch, 0 passes as the first fix and 0.0005 is about 55 m on, so it is dropped. 0.001
  // is about 111 m from the first and is delivered, so the batch logs two entries.
  source->sendLocations({Fix(0, 0), Fix(0.0005, 0), Fix(0.001, 0)});
  source->sendLocations({Fix(0.0015, 0)});  // 55 m from the last one delivered
  // About 111 m from 0.001, the last fix delivered, so it passes even though 0.0015 was dropped.
  source->sendLocations({Fix(0.0025, 0)});
  manager.setDistanceFilter(kLocationDistanceFilterNone);
  source->sendLocations({Fix(0.0025, 0)});  // the same place again
  CHECK(delegate->log ==
        std::vector<std::string>{"locations 0,0 0,0", "locations 0,0", "locations 0,0"});

  delegate->log.clear();
  manager.startUpdatingHeading();
  // Heading updates default to a one-degree filter.
  CHECK(manager.headingFilter() == 1);
  // Each reading is compared with the last one delivered. 10 passes, 10.5 is only 0.5 away, 11 is
  // 1.0 from 10 and passes, 359.5 passes, 0.2 is 0.7 round north, and 180 passes.
  for (const double h : {10.0, 10.5, 11.0, 359.5, 0.2, 180.0}) source->sendHeading(Compass(h));
  // 10.5 and 0.2 turned less than a degree (0.2 across north from 359.5).
  CHECK(delegate->log ==
        std::vector<std::string>{"heading 10", "heading 11", "heading 359", "heading 180"});
  manager.setHeadingFilter(kHeadingFilterNone);
  // With no filter, a repeat of the same heading is delivered, making five entries.
  source->sendHeading(Compass(180));
  CHECK(delegate->log.back() == "heading 180");
  CHECK(delegate->log.size() == 5);

  // The first reading with a true heading (the location just became known) passes, however
  // little the compass turned; later ones are filtered again.
  manager.setHeadingFilter(1);
  // Has no true heading; it is delivered and logs -1.
  source->sendHeading({100, -1, 5, Date::now()});
  // The first reading with a true heading passes even though the compass moved only 0.2.
  source->sendHeading({100.2, 101, 5, Date::now()});
  // Dropped: it is under a degree from the previous reading.
  source->sendHeading({100.4, 101.5, 5, Date::now()});
  CHECK(delegate->log == std::vector<std::string>{"heading 10", "heading 11", "heading 359",
                                                  "heading 180", "heading 180", "heading -1",
                                                  "heading 101"});
}

TEST_CASE("location manager going away mid-callback or with updates on leaves the source clean") {
  Fixture f(kLocationAuthorizationStatusAuthorizedAlways);
  auto source = std::make_shared<ScriptedLocationSource>();
  auto delegate = std::make_shared<LocationRecordingDelegate>();
  auto first = std::make_unique<LocationManager>(source);
  auto second = std::make_unique<LocationManager>(source);
  first->setDelegate(delegate);
  second->setDelegate(delegate);
  first->startUpdatingLocation();
  second->startUpdatingLocation();
  second->startUpdatingHeading();
  // The first to hear the change destroys both managers.
  delegate->onStatus = [&] {
    first.reset();
    second.reset();
  };
  // The announcement snapshots the registered managers and skips any that are no longer registered
  // when their turn comes. The second manager, destroyed by the first callback, never hears the
  // change.
  LocationManager::setAuthorizationStatus(kLocationAuthorizationStatusDenied);
  f.pump();
  // Only one status entry: the second manager was gone before its turn.
  CHECK(delegate->log == std::vector<std::string>{"status 2"});
  CHECK_FALSE(source->isUpdatingLocation());
  CHECK_FALSE(source->isUpdatingHeading());
  // Both managers shared the source, so the location hardware stopped once, when its last listener
  // went away.
  CHECK(source->locationStops() == 1);
}

TEST_CASE("location host source delivers pushes from any thread on the main queue") {
  Fixture f(kLocationAuthorizationStatusAuthorizedWhenInUse);
  auto host = std::make_shared<HostLocationSource>();
  std::vector<std::pair<bool, bool>> demand;
  // Records the source's demand as a (location, heading) pair each time either one changes.
  host->setUpdatesChangedHandler([&](bool l, bool h) { demand.emplace_back(l, h); });
  // A fix known before anyone asks is replayed when updates start.
  std::thread([&] { host->updateLocations({Fix(5, 6)}); }).join();
  f.pump();
  auto delegate = std::make_shared<LocationRecordingDelegate>();
  LocationManager manager(host);
  manager.setDelegate(delegate);
  manager.startUpdatingLocation();
  // The replayed fix is queued, not delivered within startUpdatingLocation.
  CHECK(delegate->log.empty());
  f.pump();
  CHECK(delegate->log == std::vector<std::string>{"locations 5,6"});
  std::thread([&] {
    host->updateLocations({Fix(7, 8)});
    host->fail(Error(kLocationErrorDomain, kLocationErrorLocationUnknown));
  }).join();
  // Pushes from another thread wait for the main queue, so nothing arrives until the pump.
  CHECK(delegate->log.size() == 1);
  f.pump();
  CHECK(delegate->log ==
        std::vector<std::string>{"locations 5,6", "locations 7,8", "failed LocationErrorDomain 0"});
  manager.startUpdatingHeading();
  manager.stopUpdatingLocation();
  manager.stopUpdatingHeading();
  // The push made before any manager listened produced no demand entry. Each start and stop of
  // location or heading adds one pair.
  CHECK(demand == std::vector<std::pair<bool, bool>>{
                      {true, false}, {true, true}, {false, true}, {false, false}});
}

TEST_CASE("location managers made without a source use the default source") {
  Fixture f(kLocationAuthorizationStatusAuthorizedWhenInUse);
  // With nothing installed, the default is the process's host source.
  CHECK(LocationManager().source() == HostLocationSource::shared());
  auto scripted = std::make_shared<ScriptedLocationSource>();
  LocationSource::setDefaultSource(scripted);
  LocationManager manager;
  CHECK(manager.source() == scripted);
  // A new scripted source has cached nothing yet.
  CHECK_FALSE(manager.location().has_value());
  scripted->sendLocations({Fix(1, 2)});
  // A manager made only to read the cached location sees the latest fix.
  REQUIRE(LocationManager().location().has_value());
  CHECK(Describe(*LocationManager().location()) == "1,2");
  LocationSource::setDefaultSource(nullptr);
  // Installing null falls back to the host source again.
  CHECK(LocationManager().source() == HostLocationSource::shared());
}

}  // namespace location_manager_test
}  // namespace platform
