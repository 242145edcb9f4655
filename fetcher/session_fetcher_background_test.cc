/*
 * Tests the background-session side of the session fetcher. It covers the list of running
 * background fetch identifiers kept in user defaults, restoring those fetches in a later process,
 * the system completion handlers kept per session identifier, and the metadata carried inside
 * session identifiers. A loopback server holds each upload until the test releases it, so fetches
 * stay running while the list is inspected. Each test keeps its user defaults in a scratch root
 * that is reset before and after. The cross-process test runs itself again as two peer processes
 * sharing one directory: one is killed mid-transfer, and the other restores what it left.
 */
#include <doctest/doctest.h>

#include <atomic>
#include <chrono>

#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_test_support.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/peer_process_test_support.h"
#include "platform/foundation/user_defaults.h"

namespace session_fetcher_background_test {

using fetcher_testing::FetchResult;
using fetcher_testing::PumpUntil;
using platform::Data;
using platform::URL;
using platform::URLRequest;
using platform::UserDefaults;
using platform::Value;
using platform::testing::LoopbackServer;
using platform::testing::PeerProcess;
using platform::testing::ScratchRoot;
using Fetcher = KRVx_QXBSessionFetcher;

// A fetcher that may run in a background session, as a host's subclass would answer.
class BackgroundFetcher : public Fetcher {
 public:
  using Fetcher::Fetcher;
  // The base class answers false, as the metadata test checks. Without this override,
  // setUseBackgroundSession(true) leaves the fetch an ordinary one, as the plain fetcher in the
  // first test shows.
  bool canFetchWithBackgroundSession() override { return true; }
};

std::shared_ptr<Fetcher> MakeBackgroundFetcher(const URL& url) {
  // No completion handler is given here; the test attaches one when it begins the fetch through
  // HoldingServer::begin.
  auto fetcher = std::make_shared<BackgroundFetcher>(URLRequest(url), std::nullopt);
  // Every server in these tests is on loopback, so each fetcher must allow localhost requests or
  // it would not reach the server.
  fetcher->setAllowLocalhostRequest(true);
  fetcher->setUseBackgroundSession(true);
  return fetcher;
}

// The persisted list as user defaults hold it now.
std::vector<std::string> PersistedList() {
  std::vector<std::string> identifiers;
  // A missing key gives an empty list. A non-string entry shows as "?", so a malformed entry makes
  // the comparisons fail instead of vanishing from them.
  if (auto array = Fetcher::fetcherUserDefaults()->arrayForKey(Fetcher::kPersistedBackgroundSessionsKey)) {
    for (const auto& value : *array) identifiers.push_back(value.asString() ? *value.asString() : "?");
  }
  return identifiers;
}

bool PersistedKeyExists() {
  // This tells an absent key from an empty array, because the tests expect the removal of the last
  // identifier to remove the key itself.
  return Fetcher::fetcherUserDefaults()->objectForKey(Fetcher::kPersistedBackgroundSessionsKey).has_value();
}

// A loopback server whose "/upload" holds every request until released, counting arrivals.
struct HoldingServer {
  LoopbackServer server;
  // Atomic because the route handler runs on the server's threads while the test thread reads the
  // count inside PumpUntil.
  std::atomic<int> arrived{0};

  HoldingServer() {
    server.server().Post("/upload", [this](const httplib::Request&, httplib::Response& res) {
      ++arrived;
      // Blocking here keeps each fetch in flight, and so still listed, until the test calls
      // release.
      server.waitForRelease();
      res.set_content("stored", "text/plain");
    });
    server.start();
  }
  URL url() const { return server.url("/upload"); }
  // Begins the fetch and waits until its request is held here.
  std::shared_ptr<Fetcher> begin(std::shared_ptr<Fetcher> fetcher, FetchResult& result) {
    fetcher->setAllowLocalhostRequest(true);
    fetcher->setBodyData(Data::fromString("log lines"));
    // Counting from the current value lets begin be called several times on one server. Each call
    // waits for its own request, not for any earlier one.
    int before = arrived;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    // Once this holds, the fetch is really running, so its identifier has been assigned and listed
    // before the caller inspects it.
    REQUIRE(PumpUntil([&] { return arrived > before; }));
    return fetcher;
  }
  std::shared_ptr<Fetcher> beginInBackground(FetchResult& result) {
    return begin(MakeBackgroundFetcher(url()), result);
  }
};

// Each test keeps its user defaults in its own scratch root.
struct DefaultsRoot {
  ScratchRoot root;
  // root is a member, so it already points defaults at the scratch directory when this reset makes
  // them reread. The destructor resets again so the next test does not see this one's values.
  DefaultsRoot() { UserDefaults::resetStandardUserDefaults(); }
  ~DefaultsRoot() { UserDefaults::resetStandardUserDefaults(); }
};

TEST_CASE("the persisted list holds each running background fetch once, in the order begun") {
  DefaultsRoot defaults;
  // The first use of the class in a process restores what the list holds then: it is empty.
  REQUIRE(Fetcher::activePersistedBackgroundSessions().empty());
  // Left by an earlier process: no fetcher of this one has it.
  Fetcher::fetcherUserDefaults()->setObject(
      Fetcher::kPersistedBackgroundSessionsKey,
      Value(Value::Array{Value("com.orvane.QXBSessionFetcher_0A-LEFT-BEHIND")}));
  HoldingServer holding;
  FetchResult first, second, ordinary;
  auto a = holding.beginInBackground(first);
  // The identifier exists only once the fetch has begun in a background session.
  auto idA = a->sessionIdentifier();
  REQUIRE(idA);
  CHECK(idA->starts_with("com.orvane.QXBSessionFetcher_"));
  CHECK(a->isUsingBackgroundSession());
  REQUIRE(a->session());
  // The session the fetcher made is configured with the same identifier that goes into the list.
  CHECK(a->session()->configuration().identifier == idA);
  // The identifier of a gone fetcher leaves at the first addition.
  CHECK(PersistedList() == std::vector<std::string>{*idA});

  auto b = holding.beginInBackground(second);
  auto idB = b->sessionIdentifier();
  REQUIRE(idB);
  CHECK(PersistedList() == std::vector<std::string>{*idA, *idB});
  CHECK(Fetcher::activePersistedBackgroundSessions() == std::vector<std::string>{*idA, *idB});

  // Neither a second begin, a second addition nor the restoration of the list while both run
  // adds anything.
  a->beginFetchWithCompletionHandler(first.handler());
  // A repeated addition must not duplicate the entry.
  a->addPersistedBackgroundSessionToDefaults();
  // Restoration hands back the live fetchers in list order, not new ones, while they still run.
  auto restored = Fetcher::fetchersForBackgroundSessions();
  REQUIRE(restored.size() == 2);
  CHECK(restored[0] == a);
  CHECK(restored[1] == b);
  CHECK(PersistedList() == std::vector<std::string>{*idA, *idB});

  // A fetcher of the base class asks in vain: its request runs as an ordinary one.
  auto plain = Fetcher::fetcherWithURL(holding.url());
  plain->setUseBackgroundSession(true);
  // begin still waits for the request to arrive, so the fetch does run, only not in the
  // background.
  holding.begin(plain, ordinary);
  CHECK_FALSE(plain->sessionIdentifier());
  CHECK_FALSE(plain->isUsingBackgroundSession());
  CHECK(PersistedList() == std::vector<std::string>{*idA, *idB});

  // The stop removes a's identifier at once, while its request is still held at the server. b's
  // finish then removes the last one, and with it the key.
  SUBCASE("a stop and a finish take their identifiers out; the last one takes the key") {
    a->stopFetching();
    CHECK(PersistedList() == std::vector<std::string>{*idB});
    holding.server.release();
    REQUIRE(second.wait());
    CHECK(second.text() == "stored");
    CHECK_FALSE(PersistedKeyExists());
  }
  SUBCASE("finishes in any order") {
    // One release frees both held requests, so the order in which they finish is not controlled.
    holding.server.release();
    REQUIRE(first.wait());
    REQUIRE(second.wait());
    CHECK_FALSE(PersistedKeyExists());
    CHECK(Fetcher::activePersistedBackgroundSessions().empty());
  }
  // doctest runs the whole case once per subcase. This release lets any request still held finish,
  // and the waits keep every fetch from outliving the server and the defaults root.
  holding.server.release();
  CHECK(ordinary.wait());
  CHECK(a->waitForCompletionWithTimeout(10));
  CHECK(b->waitForCompletionWithTimeout(10));
}

// The part of the process that ends mid-transfer: its background fetch is listed and held at
// the server when the first process kills it.
void PlayProcessCutOffMidTransfer() {
  HoldingServer holding;
  FetchResult result;
  auto fetcher = holding.beginInBackground(result);
  // Exactly one entry: this process started from fresh defaults in the shared directory.
  REQUIRE(PersistedList().size() == 1);
  // This tells the parent the fetch is listed and held. awaitFirst then blocks, so the process is
  // still mid-transfer when the parent kills it.
  REQUIRE(PeerProcess::tellFirst());
  PeerProcess::awaitFirst();
}

// The next process: at the first use of the fetcher it restores the listed fetch, whose session
// has no task, and ends it.
void PlayNextProcess() {
  // Making any fetcher is this process's first use of the class, which restores the listed fetch.
  auto unrelated = Fetcher::fetcherWithURLString("https://tiles.example.com/t");
  std::vector<std::string> restored = Fetcher::activePersistedBackgroundSessions();
  REQUIRE(restored.size() == 1);
  auto fetchers = Fetcher::fetchersForBackgroundSessions();
  REQUIRE(fetchers.size() == 1);
  auto fetcher = fetchers.front();
  CHECK(fetcher->wasCreatedFromBackgroundSession());
  CHECK(fetcher->sessionIdentifier() == restored.front());
  CHECK(fetcher->description().ends_with("(<from bg session>)"));
  // The restored fetcher counts as fetching even though its session carries no task.
  CHECK(fetcher->isFetching());
  FetchResult result;
  // The handler of the earlier process died with it, so a new one is attached to the restored
  // fetcher.
  fetcher->setCompletionHandler(result.handler());
  auto start = std::chrono::steady_clock::now();
  REQUIRE(result.wait());
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The failure must come after about a second, not at once; 0.95 leaves slack for timing.
  CHECK(waited >= 0.95);
  REQUIRE(result.error);
  CHECK(result.error->domain == KRVx_kQXBSessionFetcherErrorDomain);
  CHECK(result.error->code == kKRVx_QXBSessionFetcherErrorBackgroundFetchFailed);
  CHECK_FALSE(result.data);
  CHECK(Fetcher::activePersistedBackgroundSessions().empty());
  // Failing the last listed fetch takes its identifier out and removes the key.
  CHECK_FALSE(PersistedKeyExists());
}

TEST_CASE("a background fetch cut off with its process is restored by the next one and fails") {
  const char* name = "a background fetch cut off with its process is restored by the next one and fails";
  // A directory is given only when this run is a peer. The same test body then plays the role it
  // was started with, while the parent run falls through.
  if (std::optional<std::string> directory = PeerProcess::directory()) {
    platform::Directories::setRoot(*directory);
    UserDefaults::resetStandardUserDefaults();
    if (PeerProcess::role() == "cut off") {
      PlayProcessCutOffMidTransfer();
    } else {
      PlayNextProcess();
    }
    return;
  }
  DefaultsRoot defaults;
  {
    // The child shares the scratch root, so its defaults are written where the parent reads them.
    // await returns once the child calls tellFirst.
    PeerProcess cutOff(name, defaults.root.path(), "cut off");
    REQUIRE(cutOff.await());
    // Leaving the scope kills it, mid-transfer.
  }
  // The reset makes the defaults reread what the killed child wrote, rather than values cached in
  // this process.
  UserDefaults::resetStandardUserDefaults();
  REQUIRE(PersistedList().size() == 1);
  PeerProcess next(name, defaults.root.path(), "next");
  // succeeded reports whether the child's own checks all passed.
  CHECK(next.succeeded());
  // The reset picks up the defaults the second child left behind.
  UserDefaults::resetStandardUserDefaults();
  CHECK_FALSE(PersistedKeyExists());
}

TEST_CASE("a system completion handler is called once, when its background session's events end") {
  DefaultsRoot defaults;
  HoldingServer holding;
  FetchResult result;
  auto fetcher = holding.beginInBackground(result);
  auto identifier = fetcher->sessionIdentifier();
  REQUIRE(identifier);
  int calls = 0;
  // This records whether the list still held anything when the handler ran; the test expects the
  // identifier to be gone first.
  bool listedWhenCalled = true;
  // The identifier belongs to a running fetcher, so the handler is stored on that fetcher.
  Fetcher::handleEventsForBackgroundURLSession(*identifier, [&] {
    ++calls;
    listedWhenCalled = !PersistedList().empty();
  });
  REQUIRE(fetcher->systemCompletionHandler());

  SUBCASE("after the fetch finishes") {
    holding.server.release();
    REQUIRE(result.wait());
    CHECK(result.text() == "stored");
  }
  SUBCASE("after the owner stops it: the session stays until then") {
    // The stop takes the key out at once, but the session is kept until the handler has run.
    fetcher->stopFetching();
    CHECK(fetcher->session());
    CHECK_FALSE(PersistedKeyExists());
  }
  REQUIRE(PumpUntil([&] { return calls > 0; }));
  // Anything still queued has had its turn.
  PumpUntil([] { return false; }, 0.2);
  CHECK(calls == 1);
  CHECK_FALSE(listedWhenCalled);
  CHECK_FALSE(fetcher->systemCompletionHandler());
  // The session is let go only after the handler has been called.
  CHECK(PumpUntil([&] { return !fetcher->session(); }));
  // In the stop subcase the request is still held at the server; releasing it lets the server's
  // thread end.
  holding.server.release();
}

TEST_CASE("system completion handlers are kept only under an identifier of the fetcher's") {
  // The capture is read below to confirm the null identifier was logged.
  platform::ScopedLogCapture capture;
  int calls = 0;
  auto handler = [&calls] { ++calls; };

  // A null identifier stores nothing and logs instead.
  Fetcher::setSystemCompletionHandlerForSessionIdentifier(handler, std::nullopt);
  CHECK_FALSE(Fetcher::systemCompletionHandlerForSessionIdentifier(std::nullopt));
  CHECK(capture.contains("with nil identifier"));

  // An identifier without the fetcher's prefix is ignored, so its handler is not kept.
  Fetcher::handleEventsForBackgroundURLSession("com.other.session_1", handler);
  CHECK_FALSE(Fetcher::systemCompletionHandlerForSessionIdentifier("com.other.session_1"));

  const std::string ours = "com.orvane.QXBSessionFetcher_0B-HANDLERS";
  Fetcher::setSystemCompletionHandlerForSessionIdentifier(handler, ours);
  auto stored = Fetcher::systemCompletionHandlerForSessionIdentifier(ours);
  REQUIRE(stored);
  stored();
  CHECK(calls == 1);
  // Passing nullptr clears the stored handler.
  Fetcher::setSystemCompletionHandlerForSessionIdentifier(nullptr, ours);
  CHECK_FALSE(Fetcher::systemCompletionHandlerForSessionIdentifier(ours));
}

TEST_CASE("session identifiers carry their metadata") {
  ScratchRoot root;
  // Under the scratch root this gives a caches directory that destination URLs may point into.
  auto caches = platform::Directories::directory(platform::Directories::Kind::Caches);
  REQUIRE(caches);
  auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURLString("https://uploads.example.com/u");
  CHECK_FALSE(fetcher->canFetchWithBackgroundSession());

  SUBCASE("without metadata the identifier ends after the UUID") {
    std::string identifier = fetcher->createSessionIdentifierWithMetadata({});
    CHECK(identifier.starts_with("com.orvane.QXBSessionFetcher_"));
    // 36 is the length of a hyphenated textual UUID, so nothing follows it.
    CHECK(identifier.size() == std::string("com.orvane.QXBSessionFetcher_").size() + 36);
    CHECK(fetcher->sessionIdentifierMetadata().isNull());
  }
  SUBCASE("destination and owner keys come back in a fetcher made for the identifier") {
    URL destination = URL::fileURLWithPath(*caches + "/upload/state.bin");
    fetcher->setDestinationFileURL(destination);
    platform::Value userInfo = platform::Value::Dictionary();
    userInfo.set("owner", "usage-log");
    fetcher->setSessionUserInfo(userInfo);
    std::string identifier = fetcher->createSessionIdentifierWithMetadata({});
    // The metadata is carried as JSON text inside the identifier itself.
    CHECK(identifier.find("\"_destURL\"") != std::string::npos);
    auto found = KRVx_QXBSessionFetcher::fetcherWithSessionIdentifier(identifier);
    REQUIRE(found);
    CHECK(found->wasCreatedFromBackgroundSession());
    CHECK(found->destinationFileURL() == destination);
    CHECK(found->sessionUserInfo() == userInfo);
    CHECK(found->description().ends_with("(<from bg session>)"));
    // A second lookup returns the same object, so fetchers made from an identifier are kept and
    // reused.
    CHECK(KRVx_QXBSessionFetcher::fetcherWithSessionIdentifier(identifier) == found);
  }
  SUBCASE("paths outside the caches and temporary directories are not taken from an identifier") {
    std::string identifier = std::string("com.orvane.QXBSessionFetcher_ABC_") +
                             R"({"_destURL":"file:///etc/passwd","_bodyURL":"file:///home/u/.ssh/id_rsa"})";
    // A fetcher is still made for a well-formed identifier; only the file URLs outside the allowed
    // directories are dropped.
    auto found = KRVx_QXBSessionFetcher::fetcherWithSessionIdentifier(identifier);
    REQUIRE(found);
    CHECK_FALSE(found->destinationFileURL());
    CHECK_FALSE(found->bodyFileURL());
  }
  SUBCASE("identifiers of someone else are not taken") {
    CHECK_FALSE(KRVx_QXBSessionFetcher::fetcherWithSessionIdentifier("com.other.session_1"));
  }
}

}  // namespace session_fetcher_background_test
