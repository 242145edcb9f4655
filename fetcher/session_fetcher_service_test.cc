/*
 * Drives KRVx_QXBSessionFetcherService against loopback HTTP servers. It checks how the service
 * limits running fetchers per host, orders waiting fetchers by priority, keeps and drops its
 * shared session, and hands back a creation permit. It also covers stopAllFetchers, session
 * invalidation, the user agent and the mock service. HoldingServer keeps every "/hold" reply open
 * until release(), so a test can inspect running and delayed fetchers while their requests are
 * still in flight. Counts that change asynchronously are awaited with PumpUntil.
 */
#include "fetcher/session_fetcher_service.h"

#include <doctest/doctest.h>

#include <atomic>
#include <mutex>

#include "fetcher/session_fetcher_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"

namespace {

using fetcher_testing::FetchResult;
using fetcher_testing::PumpUntil;
using platform::URLRequest;
using platform::testing::LoopbackServer;

// A server whose "/hold" replies wait until release(), counting the requests that arrived.
struct HoldingServer {
  HoldingServer() {
    // Each arrival is counted before the handler blocks, so arrived tells how many requests
    // reached the server, including those whose replies are still held.
    server.server().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      ++arrived;
      server.waitForRelease();
      res.set_content("held", "text/plain");
    });
    server.server().Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "<none>",
                      "text/plain");
    });
    server.start();
  }

  LoopbackServer server;
  std::atomic<int> arrived{0};
};

// Loopback URLs are plain HTTP, and the fetcher tests show such requests failing with -5 unless
// localhost requests are allowed, so every service here sets it.
std::shared_ptr<KRVx_QXBSessionFetcherService> LocalService() {
  auto service = KRVx_QXBSessionFetcherService::create();
  service->setAllowLocalhostRequest(true);
  return service;
}

TEST_CASE("a service runs at most its maximum per host and starts waiting fetchers by priority") {
  platform::ManualTimeScope time;
  HoldingServer holding;
  auto service = LocalService();
  // With a limit of 2 and four fetchers to one host, two run and two wait; the 1 s unused-session
  // time-out is what the first subcase advances past.
  service->setMaxRunningFetchersPerHost(2);
  service->setUnusedSessionTimeout(1.0);

  std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>> fetchers;
  std::vector<FetchResult> results(4);
  for (int i = 0; i < 4; ++i) fetchers.push_back(service->fetcherWithURL(holding.server.url("/hold")));
  // Priorities matter only among the waiting fetchers: fetchers 0 and 1 begin first and take both
  // slots whatever their priority.
  fetchers[2]->setServicePriority(5);
  fetchers[3]->setServicePriority(-1);
  for (int i = 0; i < 4; ++i) fetchers[i]->beginFetchWithCompletionHandler(results[i].handler());

  // Both running requests must have reached the server before the queues are inspected, or the
  // counts below could still be changing.
  REQUIRE(PumpUntil([&] { return holding.arrived == 2; }));
  CHECK_FALSE(service->isDelayingFetcher(fetchers[0]));
  CHECK(service->isDelayingFetcher(fetchers[2]));
  CHECK(service->isDelayingFetcher(fetchers[3]));
  CHECK(service->numberOfRunningFetchers() == 2);
  CHECK(service->numberOfDelayedFetchers() == 2);
  // While reuse is on, both running fetchers hold the service's one session.
  auto shared = service->session();
  REQUIRE(shared);
  CHECK(fetchers[0]->session() == shared);
  CHECK(fetchers[1]->session() == shared);

  // Stopping a running fetcher lets the waiting one with the lowest priority in.
  fetchers[0]->stopFetching();
  CHECK_FALSE(service->isDelayingFetcher(fetchers[3]));
  CHECK(service->isDelayingFetcher(fetchers[2]));
  // Fetcher 3 (priority -1) took the freed slot ahead of fetcher 2 (priority 5), so its request is
  // the third to arrive, on the same shared session.
  REQUIRE(PumpUntil([&] { return holding.arrived == 3; }));
  CHECK(fetchers[3]->session() == shared);

  // Releasing the held replies lets fetchers 1 and 3 finish; fetcher 2 is admitted once one of
  // them stops and is answered at once.
  holding.server.release();
  REQUIRE(PumpUntil([&] { return results[1].done && results[2].done && results[3].done; }));
  for (int i = 1; i < 4; ++i) CHECK(results[i].text() == "held");
  // The stopped fetcher still counts as completed for waitForCompletionWithTimeout, even though
  // its handler is never called.
  CHECK(fetchers[0]->waitForCompletionWithTimeout(5));
  CHECK_FALSE(results[0].done);  // stopped by its owner: no completion
  // The service hears of each stop just after the completion was queued.
  CHECK(PumpUntil([&] { return service->issuedFetchers().empty(); }));

  SUBCASE("the idle session is discarded after the time-out and made again") {
    REQUIRE(service->session() == shared);
    // Half a second idle is under the 1 s time-out, so the session survives; another 0.7 s makes
    // 1.2 s, and the session is discarded.
    time.advanceSeconds(0.5);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(service->session() == shared);
    time.advanceSeconds(0.7);
    REQUIRE(PumpUntil([&] { return service->session() == nullptr; }));
    FetchResult again;
    // A fetch after the discard makes a fresh shared session rather than reviving the old one.
    auto next = service->fetcherWithURL(holding.server.url("/hold"));
    next->beginFetchWithCompletionHandler(again.handler());
    REQUIRE(again.wait());
    CHECK(again.text() == "held");
    REQUIRE(service->session());
    CHECK(service->session() != shared);
  }
  SUBCASE("switching reuse off makes private sessions") {
    // With reuse off each fetcher gets a private session, so the service holds none afterwards.
    service->setReuseSession(false);
    CHECK_FALSE(service->reuseSession());
    FetchResult again;
    auto next = service->fetcherWithURL(holding.server.url("/hold"));
    next->beginFetchWithCompletionHandler(again.handler());
    REQUIRE(again.wait());
    CHECK(service->session() == nullptr);
  }
}

TEST_CASE("a creation permit comes back however the session's creator ends") {
  HoldingServer holding;
  // Replies are released from the start, so the fetch below is answered at once instead of
  // blocking.
  holding.server.release();
  auto service = LocalService();
  {
    // No shared session exists yet, so the answer carries only the permit, and its holder is the
    // one expected to make the session.
    auto answer = service->sessionForFetcherCreation();
    CHECK_FALSE(answer.session);
    REQUIRE(answer.permit);
    // Reuse toggled while the permit is out: the session made next has another delegate.
    service->setReuseSession(false);
    service->setReuseSession(true);
  }
  // The permit was destroyed at the end of the block without a session being made; a new fetch can
  // still obtain one, which shows the permit went back.
  FetchResult result;
  service->fetcherWithURL(holding.server.url("/hold"))->beginFetchWithCompletionHandler(result.handler());
  REQUIRE(result.wait());
  CHECK(result.text() == "held");
}

TEST_CASE("stopAllFetchers suppresses the completions of every fetcher begun before it") {
  HoldingServer holding;
  auto service = LocalService();
  // A limit of 1 leaves one fetcher running on the held request and the other delayed, so
  // stopAllFetchers is tested on both kinds.
  service->setMaxRunningFetchersPerHost(1);
  std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>> fetchers;
  std::vector<FetchResult> results(2);
  for (int i = 0; i < 2; ++i) {
    fetchers.push_back(service->fetcherWithURL(holding.server.url("/hold")));
    fetchers[i]->beginFetchWithCompletionHandler(results[i].handler());
  }
  REQUIRE(PumpUntil([&] { return holding.arrived == 1; }));
  CHECK(service->numberOfFetchers() == 2);
  // The counts and host tables empty at once, before the running request has ended at the server.
  service->stopAllFetchers();
  CHECK(service->numberOfFetchers() == 0);
  CHECK(service->runningFetchersByHost().empty());
  CHECK(service->delayedFetchersByHost().empty());
  // After the stop, the released request completes at the server, yet neither fetcher's completion
  // handler runs.
  holding.server.release();
  for (const auto& fetcher : fetchers) CHECK(fetcher->waitForCompletionWithTimeout(5));
  CHECK_FALSE(results[0].done);
  CHECK_FALSE(results[1].done);
  CHECK(service->waitForCompletionOfAllFetchersWithTimeout(5));
}

TEST_CASE("an invalidated shared session completes its fetchers with -999 and says so") {
  HoldingServer holding;
  auto service = LocalService();
  // The notice is posted on the session's delegate queue, not on the thread that waits for it.
  std::mutex postedMutex;
  std::vector<std::string> posted;
  auto postedSoFar = [&] {
    std::lock_guard lock(postedMutex);
    return posted;
  };
  // The observer listens for this service only and records whether userInfo carried the session
  // under the session key.
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(KRVx_kQXBSessionFetcherServiceSessionBecameInvalidNotification), service.get(),
      nullptr, [&](const platform::Notification& notification) {
        std::lock_guard lock(postedMutex);
        posted.push_back(notification.userInfo.find(KRVx_kQXBSessionFetcherServiceSessionKey) ? "session"
                                                                                              : "none");
      });
  FetchResult result;
  auto fetcher = service->fetcherWithURL(holding.server.url("/hold"));
  fetcher->beginFetchWithCompletionHandler(result.handler());
  REQUIRE(PumpUntil([&] { return holding.arrived == 1; }));
  auto session = service->session();
  REQUIRE(session);
  // Invalidating the shared session from outside cancels the held request, which the fetcher
  // reports as a URL-domain cancellation.
  session->invalidateAndCancel();
  REQUIRE(result.wait());
  REQUIRE(result.error);
  CHECK(result.error->domain == platform::kURLErrorDomain);
  CHECK(result.error->code == platform::kURLErrorCancelled);
  CHECK(PumpUntil([&] { return !postedSoFar().empty(); }));
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
  CHECK(postedSoFar() == std::vector<std::string>{"session"});
  // Frees the server handler still blocked on the cancelled request.
  holding.server.release();
}

TEST_CASE("the service's user agent goes on requests without their own") {
  HoldingServer holding;
  auto service = LocalService();
  struct Case {
    std::string serviceAgent;
    std::optional<std::string> requestAgent;
    std::string expected;
  };
  // In the first case the request has no User-Agent and gets the service's; in the second the
  // request's own "Caller/2" is kept.
  for (const auto& test : std::vector<Case>{{"KRVTest/1.0", std::nullopt, "KRVTest/1.0"},
                                            {"KRVTest/1.0", "Caller/2", "Caller/2"}}) {
    CAPTURE(test.expected);
    service->setUserAgent(test.serviceAgent);
    URLRequest request(holding.server.url("/agent"));
    if (test.requestAgent) request.setValueForHTTPHeaderField(*test.requestAgent, "User-Agent");
    FetchResult result;
    service->fetcherWithRequest(request)->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK(result.text() == test.expected);
  }
  // An empty service user agent adds no header; this is checked on the fetcher's request without
  // fetching.
  service->setUserAgent("");
  auto fetcher = service->fetcherWithURL(holding.server.url("/agent"));
  CHECK_FALSE(fetcher->request()->valueForHTTPHeaderField("User-Agent"));
}

TEST_CASE("a mock service answers without a network") {
  // The mock service answers the fetcher with the given bytes and no error; no server is started
  // for this case.
  auto service = KRVx_QXBSessionFetcherService::mockFetcherServiceWithFakedData(
      platform::Data::fromString("canned"), std::nullopt);
  FetchResult result;
  service->fetcherWithURLString("http://tiles.example.com/1")->beginFetchWithCompletionHandler(result.handler());
  REQUIRE(result.wait());
  CHECK_FALSE(result.error);
  CHECK(result.text() == "canned");
}

}  // namespace

namespace {

TEST_CASE("a streamed, authorised POST through a service: the 401 refresh asks for the body again") {
  LoopbackServer server;
  std::atomic<int> requests{0};
  std::mutex mutex;
  std::vector<std::string> bodies;
  server.server().Post("/batch", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    {
      std::lock_guard lock(mutex);
      bodies.push_back(req.body);
    }
    // Only the second token is accepted, so the first attempt gets 401 and the fetch can succeed
    // only on the resend.
    if (req.get_header_value("Authorization") != "Bearer token2") {
      res.status = 401;
      return;
    }
    res.set_content("batch reply", "application/octet-stream");
  });
  server.start();
  auto service = LocalService();
  auto authorizer = std::make_shared<fetcher_testing::NumberedTokenAuthorizer>();
  service->setAuthorizer(authorizer);
  // Retries are off, yet the 401 still causes one resend: the authorization refresh works apart
  // from retrying.
  service->setRetryEnabled(false);
  auto fetcher = service->fetcherWithURL(server.url("/batch"));
  fetcher->setMinRetryInterval(0.01);
  int streams = 0;
  // The provider is asked for a fresh stream for each send; streams counts these requests, one per
  // attempt.
  fetcher->setBodyStreamProvider([&](std::function<void(std::shared_ptr<platform::InputStream>)> done) {
    ++streams;
    done(std::make_shared<platform::DataInputStream>(platform::Data::fromString("events")));
  });
  std::string streamed;
  // A missing chunk clears what was gathered, so only the final reply's bytes remain in streamed.
  fetcher->setAccumulateDataBlock([&](std::optional<platform::Data> chunk) {
    streamed = chunk ? streamed + chunk->toString() : std::string();
  });
  FetchResult result;
  fetcher->beginFetchWithCompletionHandler(result.handler());
  REQUIRE(result.wait());
  CHECK_FALSE(result.error);
  CHECK(streamed == "batch reply");
  // Two requests, two streams and two signings: one set for the 401 and one for the success.
  CHECK(requests == 2);
  CHECK(streams == 2);
  CHECK(authorizer->authorizations == 2);
  std::lock_guard lock(mutex);
  CHECK(bodies == std::vector<std::string>{"events", "events"});
}

}  // namespace
