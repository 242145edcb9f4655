// Client parameters under manual time over a connection that the test answers: the first fetch
// and its back-off, the retry when the network returns, the saved file and its freshness, the
// update notification, the feature-switch merge and the typed groups.

#include "services/client_parameters.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <vector>

#include "base/file_io_queue.h"
#include "platform/foundation/application.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"
#include "proto/messages/paint_parameters.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/proto_files.h"
#include "services/braid_client_description.h"
#include "services/braid_reply_test_support.h"
#include "services/braid_request_ids.h"
#include "services/client_parameters_test_support.h"
#include "services/core_client_parameters.h"
#include "services/network_monitor.h"

namespace {

using Groups = std::shared_ptr<KRVx_PXHClientParametersResponseProto>;

using platform::testing::Pump;

using services_test::ClientParametersReply;

// Forwards to the shared test reply. The paint epoch defaults to 3, the value the paint checks
// below expect.
Groups Reply(const std::set<int32_t>& types, bool withHashes, int32_t paintEpoch = 3) {
  return ClientParametersReply(types, withHashes, paintEpoch);
}

// Each test builds one fixture: a scratch file path, manual time, a system clock, a connection
// that the test answers or fails by index, and a record of every update notification.
struct ParamsFixture {
  ParamsFixture() {
    // Registered before Start so that the announcement made at start is caught too.
    observer = platform::NotificationCenter::defaultCenter()->addObserver(
        kKRVClientParametersUpdated, nullptr, nullptr, [this](const platform::Notification& n) {
          std::set<std::string> names;
          if (const auto* info = n.userInfo.asDictionary())
            for (const auto& [key, value] : *info) names.insert(key);
          // Keeps only the keys, which are the changed groups' numbers as text, so tests can
          // compare counts and look up "37".
          notifications.push_back(names);
        });
  }
  // The observer captures this, so it must be removed before the fixture is destroyed.
  ~ParamsFixture() { platform::NotificationCenter::defaultCenter()->removeObserver(observer); }

  // keepsTrying is set before the start, since it matters only once the start's attempts have run
  // out. Pump lets the start's own work run.
  void Start(bool keepsTrying = false) {
    params = KRVAPIClientParameters::create(connection, path, clock);
    params->setKeepsTryingAfterAttempts(keepsTrying);
    params->startWithCompletionHandler([this](std::optional<platform::Error> error) {
      ++handlerCalls;
      startError = error;
    });
    Pump();
  }
  // Timers that fall due in the new time fire only during the Pump.
  void Advance(double seconds) {
    time.advanceSeconds(seconds);
    Pump();
  }
  // Waits for the file queue so that the saved file and its date are in place before a test stats
  // or reloads it.
  void AnswerLast(const KRVx_PBGeneratedMessage& reply) {
    REQUIRE(connection->answer(connection->sentCount() - 1, reply));
    Pump();
    REQUIRE(KRVWaitForFileIOQueueWithTimeout(10));
  }
  // Fails the newest request with a timeout, which the start later reports as its error.
  void FailLast() {
    connection->fail(connection->sentCount() - 1,
                     platform::Error(platform::kURLErrorDomain, platform::kURLErrorTimedOut));
    Pump();
  }

  platform::testing::ScratchRoot root;
  std::string path = root / "ServerControlledParams";
  // The wall clock starts at the real time so that file dates and the clock agree.
  platform::ManualTimeScope time{static_cast<double>(std::time(nullptr)), 1000.0};
  std::shared_ptr<KRVSystemClock> clock = KRVSystemClock::create();
  std::shared_ptr<services_test::AnsweringConnection> connection =
      std::make_shared<services_test::AnsweringConnection>();
  std::shared_ptr<KRVAPIClientParameters> params;
  int handlerCalls = 0;
  std::optional<platform::Error> startError;
  std::vector<std::set<std::string>> notifications;
  platform::NotificationObserverToken observer;
};

}  // namespace

TEST_CASE("Without a saved file the first fetch backs off 1 to 64 s and waits for the network") {
  ParamsFixture f;
  f.Start();
  // Every group announced once at start, then request 75 at once, asking for every group.
  REQUIRE(f.notifications.size() == 1);
  CHECK(f.notifications[0].size() == f.params->groupTypes().size());
  REQUIRE(f.connection->sentCount() == 1);
  CHECK(f.connection->sent(0)->requestID() == kKRVBRAIDRequestIDClientParameters);
  auto asked = f.connection->sentMessage<KRVx_PXHClientParametersRequestProto>(0);
  REQUIRE(asked);
  CHECK(asked->parameterGroupArray_Count() == f.params->groupTypes().size());
  CHECK(asked->requestInfo()->openglEs2XSupported());
  CHECK_FALSE(asked->requestInfo()->openglEs1XSupported());

  // Seven retries (kStartRetries), each after twice the previous wait, so the eighth request goes
  // out 127 s after the first failure.
  const double waits[] = {1, 2, 4, 8, 16, 32, 64};
  for (size_t i = 0; i < 7; ++i) {
    f.FailLast();
    CHECK(f.handlerCalls == 0);
    // Just short of the wait nothing is resent; 0.02 s later, past it, exactly one request is.
    f.Advance(waits[i] - 0.01);
    CHECK(f.connection->sentCount() == i + 1);
    f.Advance(0.02);
    Pump();
    CHECK(f.connection->sentCount() == i + 2);
  }
  // The eighth failure ends the start, and the handler runs once with that timeout.
  f.FailLast();
  CHECK(f.handlerCalls == 1);
  REQUIRE(f.startError);
  CHECK(f.startError->code == platform::kURLErrorTimedOut);
  // Without keepsTrying no timer is left; only the network coming back sends again.
  f.Advance(1000);
  CHECK(f.connection->sentCount() == 8);

  // The network coming back sends one more, and a complete answer announces every group.
  platform::NotificationCenter::defaultCenter()->post(kKRVNetworkMonitorNetworkFound);
  Pump();
  // One request for one notice, counted after the eight before.
  REQUIRE(f.connection->sentCount() == 9);
  f.AnswerLast(*Reply(f.params->groupTypes(), true));
  // The handler does not run a second time, even though this answer succeeds.
  CHECK(f.handlerCalls == 1);
  CHECK(f.params->areParamsFresh());
  REQUIRE(f.notifications.size() == 2);
  CHECK(f.notifications[1].size() == f.params->groupTypes().size());
  // With a valid set in hand, another network notice sends nothing.
  platform::NotificationCenter::defaultCenter()->post(kKRVNetworkMonitorNetworkFound);
  Pump();
  CHECK(f.connection->sentCount() == 9);
}

TEST_CASE("Kept trying, the parameters ask every 64 s once the start's attempts ran out") {
  ParamsFixture f;
  f.Start(true);
  const double waits[] = {1, 2, 4, 8, 16, 32, 64};
  // The same eight attempts as without keepsTrying; each advance lands 0.01 s after the due time.
  for (double wait : waits) {
    f.FailLast();
    f.Advance(wait + 0.01);
  }
  f.FailLast();
  REQUIRE(f.connection->sentCount() == 8);
  // The start's handler has reported failure before the long retries begin.
  CHECK(f.handlerCalls == 1);
  // A server away for good: one request every 64 s, never more.
  for (size_t more = 1; more <= 3; ++more) {
    // At 63.9 s no request has gone out; by 64.1 s exactly one has, so requests 9, 10 and 11 each
    // come 64 s after the last failure.
    f.Advance(63.9);
    CHECK(f.connection->sentCount() == 7 + more);
    f.Advance(0.2);
    REQUIRE(f.connection->sentCount() == 8 + more);
    f.FailLast();
  }
  // Back: the next try's answer ends the trying.
  f.Advance(64.1);
  // Request 12 goes out 64 s after the third long retry failed.
  REQUIRE(f.connection->sentCount() == 12);
  f.AnswerLast(*Reply(f.params->groupTypes(), true));
  CHECK(f.params->areParamsFresh());
  // 1000 s is well inside the three-hour refresh, so no further request means the 64 s retries
  // stopped.
  f.Advance(1000);
  CHECK(f.connection->sentCount() == 12);
}

TEST_CASE("A complete answer is saved 0600, announced by group, and makes the next start quiet") {
  ParamsFixture f;
  f.Start();
  REQUIRE(f.connection->sentCount() == 1);
  // Drops the announcement made at start so that only the answer's announcement is counted.
  f.notifications.clear();
  f.AnswerLast(*Reply(f.params->groupTypes(), true));
  CHECK(f.handlerCalls == 1);
  CHECK_FALSE(f.startError);
  REQUIRE(f.notifications.size() == 1);
  CHECK(f.notifications[0].size() == f.params->groupTypes().size());
  // "37" is the paint-parameter group that the test reply fills.
  CHECK(f.notifications[0].count("37") == 1);
  CHECK(f.params->paintParameters()->epochResources()->currentPaintEpoch() == 3);
  // This value comes from the type 8 group of the reply.
  CHECK(f.params->vectorMapsParams()->iconBaseUrl() == "https://icons.example.test/");
  CHECK(f.params->apiParams() != nullptr);

  struct stat st {};
  REQUIRE(stat(f.path.c_str(), &st) == 0);
  // Checks the permission bits only: owner read and write, nothing for group or others.
  CHECK((st.st_mode & 0777) == 0600);
  // Read back from disk, the file holds one group per asked type.
  auto saved = std::static_pointer_cast<KRVx_PXHClientParametersResponseProto>(
      KRVLoadProto(KRVx_PXHClientParametersResponseProto::descriptor(), f.path));
  REQUIRE(saved);
  CHECK(saved->parameterGroupArray_Count() == f.params->groupTypes().size());

  SUBCASE("a reply repeating every group without a hash posts nothing and only touches the date") {
    f.notifications.clear();
    // Dates the file an hour back (3,600,000 ms) so that the later check can tell it was touched.
    KRVClientParameters::setLastUpdateTimestamp(f.clock->currentTimeMillis() - 3'600'000, f.path);
    f.params->refetchClientParameters();
    // Cleared again after the refetch call; the forced refetch's single announcement arrives with
    // its answer.
    f.notifications.clear();
    Pump();
    // The forced refetch announces everything once; a timer refresh does not.
    f.AnswerLast(*Reply(f.params->groupTypes(), false));
    CHECK(f.notifications.size() == 1);
    f.notifications.clear();
    // Advances past kRefreshIntervalSeconds plus kRefreshToleranceSeconds (300), so the refresh
    // timer has sent a request. The start, the forced refetch and this refresh make at least
    // three.
    f.Advance(KRVClientParameters::kRefreshIntervalSeconds + 301);
    const size_t sent = f.connection->sentCount();
    REQUIRE(sent >= 3);
    f.AnswerLast(*Reply(f.params->groupTypes(), false));
    // Hashless groups change nothing, so the timer refresh posts nothing.
    CHECK(f.notifications.empty());
    REQUIRE(stat(f.path.c_str(), &st) == 0);
    // Compares seconds times 1000 with the clock's milliseconds: the date is within 2 s of now,
    // not the hour back set above.
    CHECK(std::llabs(static_cast<long long>(st.st_mtime) * 1000 - f.clock->currentTimeMillis()) <
          2000);
    // Groups kept: the paint parameters of the first answer are still there.
    CHECK(f.params->paintParameters()->epochResources()->currentPaintEpoch() == 3);
  }

  SUBCASE("a second start with the file 2 h 59 min old sends nothing and succeeds at once") {
    // Drops the fixture's reference so that the next Start creates a new instance that reads the
    // file.
    f.params.reset();
    // 10,740,000 ms is 60 s less than kFreshnessMillis (10,800,000), so the saved set still counts
    // as fresh.
    KRVClientParameters::setLastUpdateTimestamp(f.clock->currentTimeMillis() - 10'740'000, f.path);
    const size_t before = f.connection->sentCount();
    f.handlerCalls = 0;
    // The connection is kept across starts, so requests are counted from before.
    f.Start();
    CHECK(f.handlerCalls == 1);
    CHECK_FALSE(f.startError);
    CHECK(f.connection->sentCount() == before);
    CHECK(f.params->areParamsFresh());
    CHECK(f.params->paintParameters()->epochResources()->currentPaintEpoch() == 3);
    // The first refresh comes when the three hours are up, about a minute later, without retries.
    f.Advance(59);
    CHECK(f.connection->sentCount() == before);
    // After 61 s in all the three hours are up, and one refresh has gone out.
    f.Advance(2);
    CHECK(f.connection->sentCount() == before + 1);
    f.FailLast();
    // A failed timer refresh is not retried on the start's 1 s back-off: 200 s pass with nothing
    // sent.
    f.Advance(200);
    CHECK(f.connection->sentCount() == before + 1);
    CHECK(f.handlerCalls == 1);
  }

  SUBCASE("a stale file is used for the start but fetched again at once") {
    f.params.reset();
    // 10,801,000 ms is 1 s past kFreshnessMillis.
    KRVClientParameters::setLastUpdateTimestamp(f.clock->currentTimeMillis() - 10'801'000, f.path);
    const size_t before = f.connection->sentCount();
    f.Start();
    // The count includes the first start's call. The second start succeeds at once from the file
    // and still sends one request.
    CHECK(f.handlerCalls == 2);
    CHECK(f.connection->sentCount() == before + 1);
  }
}

TEST_CASE("An incomplete answer is a failure, and a group of another type is ignored") {
  ParamsFixture f;
  f.Start();
  std::set<int32_t> fewer = f.params->groupTypes();
  // One asked type is left out of the reply.
  fewer.erase(42);
  f.AnswerLast(*Reply(fewer, true));
  // Missing a group, the answer gives no valid set.
  CHECK_FALSE(f.params->areParamsFresh());
  // Retried after 1 s like a failed request.
  f.Advance(1.01);
  CHECK(f.connection->sentCount() == 2);

  // Same count as asked, but with type 99 in place of 42.
  std::set<int32_t> swapped = f.params->groupTypes();
  swapped.erase(42);
  swapped.insert(99);
  f.AnswerLast(*Reply(swapped, true));
  // This answer counts as complete. The group of type 99 is not stored, and a group of type 42 is
  // still present even though neither answer carried it.
  CHECK(f.params->areParamsFresh());
  CHECK(f.params->groupsByType().count(99) == 0);
  CHECK(f.params->groupsByType().count(42) == 1);
}

TEST_CASE("Switched-off features stay off for the process, the others follow the server") {
  auto group = [](bool bicycling, bool iAmHere) {
    auto features = KRVx_PXHEnableFeatureParametersProto::message();
    features->setBicycling(bicycling);
    features->setIAmHere(iAmHere);
    return features;
  };
  // With nothing before, the new values are taken as they are.
  auto merged = KRVClientParameters::mergeEnabledFeatureParams(nullptr, group(true, true));
  CHECK(merged->bicycling());
  // The server switches both features off.
  merged = KRVClientParameters::mergeEnabledFeatureParams(merged, group(false, false));
  CHECK_FALSE(merged->bicycling());
  CHECK_FALSE(merged->iAmHere());
  // Both are switched on again: bicycling stays off from the earlier merge, while iAmHere follows
  // the server back on.
  merged = KRVClientParameters::mergeEnabledFeatureParams(merged, group(true, true));
  CHECK_FALSE(merged->bicycling());
  CHECK(merged->iAmHere());
}

TEST_CASE("Only the first request for another paint epoch fetches") {
  ParamsFixture f;
  f.Start();
  f.AnswerLast(*Reply(f.params->groupTypes(), true, 3));
  const size_t before = f.connection->sentCount();
  // Same epoch as the one held, so no request is sent.
  f.params->refetchClientParametersExpectingPaintEpoch(3);
  Pump();
  CHECK(f.connection->sentCount() == before);
  // Another epoch, so one request is sent.
  f.params->refetchClientParametersExpectingPaintEpoch(4);
  Pump();
  CHECK(f.connection->sentCount() == before + 1);
  // An answer still at epoch 3 is applied but counts as invalid and is retried.
  f.AnswerLast(*Reply(f.params->groupTypes(), true, 3));
  // The answer is applied, but it is still at epoch 3 while 4 was expected, so a refetch is still
  // needed. After the 1 s back-off a second request goes out.
  CHECK(f.params->needsRefetch());
  f.Advance(1.01);
  CHECK(f.connection->sentCount() == before + 2);
  // While that retry is pending, asking for yet another epoch sends nothing more.
  f.params->refetchClientParametersExpectingPaintEpoch(5);
  Pump();
  CHECK(f.connection->sentCount() == before + 2);
}

TEST_CASE("Going to the background stops the refresh timer, coming back re-evaluates") {
  ParamsFixture f;
  f.Start();
  f.AnswerLast(*Reply(f.params->groupTypes(), true));
  auto center = platform::NotificationCenter::defaultCenter();
  // Leaving the foreground stops the refresh timer, so even 10,800 + 400 s later only the start's
  // request has gone out.
  center->post(platform::kApplicationWillResignActiveNotification);
  f.Advance(KRVClientParameters::kRefreshIntervalSeconds + 400);
  CHECK(f.connection->sentCount() == 1);
  // Becoming active again finds the set older than three hours and fetches at once.
  center->post(platform::kApplicationDidBecomeActiveNotification);
  Pump();
  CHECK(f.connection->sentCount() == 2);
}

TEST_CASE("The request names the client, and the description keeps server secrets out") {
  ParamsFixture f;
  auto description =
      KRVBRAIDClientDescription::create({"de-CH", "en"}, 2, "iOS-AppStore", "2.2.30010", "4.27.0");
  REQUIRE(description);
  // An empty path keeps nothing in a file; the second member of the pair supplies the country
  // code.
  auto params = KRVCoreClientParameters::create(f.connection, "", f.clock,
                                                {description, [] { return std::string("CH"); }});
  auto properties = params->nativeClientProperties();
  CHECK(properties->applicationName() == description->bundleID());
  CHECK(properties->plotApiVersion() == description->softwareVersion());
  CHECK(properties->clientPlatform() == description->platformID());
  CHECK(properties->distributionChannel() == "iOS-AppStore");
  CHECK(properties->languageCode() == description->firstLanguage());
  CHECK(properties->countryCode() == "CH");
  CHECK(properties->dpiRatio() > 0);
  // The base class tells nothing about the client.
  auto base = KRVClientParameters::create(f.connection, "", f.clock);
  KRVx_TVBNativeClientProperties empty;
  // The base class fills no field of the properties.
  base->updateClientProperties(empty);
  CHECK(empty.data().size() == 0);

  // Builds a group of type 3 carrying server settings with a password and applies it through the
  // core parameters.
  auto group = KRVx_PXHParameterGroupProto::message();
  group->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(3));
  group->setHash_p(9);
  auto settings = KRVx_PXHServerSettingParametersProto::message();
  settings->setTwistlePassword("TOP-SECRET-VALUE");
  group->setServerSetting(settings);
  REQUIRE(params->updateParamGroup(group));
  const std::string text = params->description();
  // The description starts with the runtime class name, and the password's text appears nowhere in
  // it.
  CHECK(text.find("KRVCoreClientParameters") == 0);
  CHECK(text.find("TOP-SECRET-VALUE") == std::string::npos);
}
