// The batch connection against the local BRAID server, through the real fetcher, URL session
// and libcurl: the body layout, the streamed reply, the cookie, batch splits, the cookie gate,
// suspension, and the failures of unusable replies.

#include "services/braid_connection.h"

#include <doctest/doctest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/notification_center.h"
#include "proto/messages/location_descriptor.pb.h"
#include "services/braid_blocks_request.h"
#include "services/braid_connection_test_support.h"
#include "services/cookie_store.h"

using services_test::ConnectionFixture;
using services_test::Outcomes;

namespace {

constexpr int64_t kServerCookie = 0x1122334455667788;

// Runs the main run loop until the condition holds or the time runs out, and passes on runUntil's
// result; POSTs and callbacks are driven from the main thread, so tests pump the loop rather than
// sleep.
bool PumpUntil(const std::function<bool()>& condition, double seconds = 20) {
  return platform::RunLoop::main()->runUntil(condition, seconds);
}

// Each name serves as a request's payload text and as its key in Outcomes.
std::string Name(int i) { return "q" + std::to_string(i); }

// The header a body must start with: version 24, the cookie, then the four texts.
std::string ExpectedHeader(uint64_t cookie, const KRVBRAIDClientDescription& description) {
  // The two bytes 0x00 0x18 are version 24, most significant byte first.
  std::string header("\x00\x18", 2);
  // The cookie is written most significant byte first: shift 56 gives the top byte, and shift 0
  // gives the last.
  for (int shift = 56; shift >= 0; shift -= 8)
    header += static_cast<char>((cookie >> shift) & 0xFF);
  for (const std::string& text :
       {description.firstLanguage(), description.platformID(), description.softwareVersion(),
        description.distributionChannel()}) {
    // Each text gets a two-byte big-endian length and then its bytes; "en" becomes 0x00 0x02 'e'
    // 'n'.
    header += static_cast<char>(text.size() >> 8);
    header += static_cast<char>(text.size() & 0xFF);
    header += text;
  }
  return header;
}

std::vector<size_t> CallerCounts(const std::vector<braid_server::Batch>& batches) {
  std::vector<size_t> counts;
  for (const auto& batch : batches) counts.push_back(batch.callerRequestCount());
  // Sorting in descending order makes the result independent of the order in which the server saw
  // the POSTs; {20, 50, 50} becomes {50, 50, 20}.
  std::sort(counts.rbegin(), counts.rend());
  return counts;
}

}  // namespace

TEST_CASE("Three requests share one POST whose reply is read while it streams in") {
  ConnectionFixture f;
  // Frames compressed both ways come back through the same reader.
  f.server.setMessageHandler(75, ConnectionFixture::Echo, braid_server::FrameCompression::Zlib);
  f.server.setMessageHandler(108, ConnectionFixture::Echo, braid_server::FrameCompression::Gzip);
  // Small pieces, and the reply stops before the third caller's response (15 and 62 come
  // first) until the test has seen the first two answered.
  f.server.setPacing({.pieceSize = 7, .pieceDelayMs = 0, .holdBeforeResponse = 4});
  Outcomes outcomes;
  const int ids[] = {50, 75, 108};
  for (int i = 0; i < 3; ++i) f.connection->sendRequest(outcomes.request(ids[i], Name(i)));
  // The default fixture has no cookie, so the connection starts with its cookie gate shut.
  CHECK(f.connection->isWaitingForCookies());

  // Two answers arrive while the server still holds the rest of the reply, and the third has none
  // yet, so responses are read as the reply streams in rather than after it ends.
  REQUIRE(outcomes.waitFor(2));
  CHECK(outcomes.get(Name(2)).calls == 0);
  f.server.releaseReply();
  REQUIRE(outcomes.waitFor(3));

  for (int i = 0; i < 3; ++i) {
    CAPTURE(i);
    const auto outcome = outcomes.get(Name(i));
    CHECK(outcome.calls == 1);
    CHECK(outcome.queue == "handler-" + Name(i));
    CHECK(outcome.cohort == Name(i));
    CHECK_FALSE(outcome.error);
  }
  REQUIRE(f.server.batchCount() == 1);
  const braid_server::Batch first = f.server.batches()[0];
  // No cookie was known when the body was built, so its header carries cookie 0.
  CHECK(first.body.substr(0, ExpectedHeader(0, *f.description).size()) ==
        ExpectedHeader(0, *f.description));
  // The connection's own requests 15 and 62 come first, then the three callers in the order they
  // were sent.
  CHECK(first.requestIDs() == std::vector<int>{15, 62, 50, 75, 108});
  CHECK(first.headers.at("Content-Type") == "application/binary");
  // No location descriptors were set, so the POST has no X-Geo header.
  CHECK(first.headers.count("X-Geo") == 0);

  // The cookie of request 15 is kept as the signed record, and the next batch carries it.
  REQUIRE(PumpUntil([&] { return f.state->userCookie() == static_cast<uint64_t>(kServerCookie); }));
  std::optional<platform::Data> record =
      f.defaults->dataForKey(krvcore::braid::CookieStore::kUserCookieKey);
  REQUIRE(record);
  // Only the size of the stored record is checked, never its contents.
  CHECK(record->size() == 48);
  // The gate opens only after the cookie has been stored.
  REQUIRE(PumpUntil([&] { return !f.connection->isWaitingForCookies(); }));

  f.connection->sendRequest(outcomes.request(50, "later"));
  REQUIRE(outcomes.waitFor(4));
  CHECK(outcomes.get("later").cohort == "later");
  REQUIRE(f.server.batchCount() == 2);
  const braid_server::Batch second = f.server.batches()[1];
  CHECK(second.cookie == kServerCookie);
  // With a cookie in hand, only 62 is prepended; 15 no longer goes out.
  CHECK(second.requestIDs() == std::vector<int>{62, 50});
  // Only the first 10 bytes are compared: 2 for the version and 8 for the cookie.
  CHECK(second.body.substr(0, 10) == ExpectedHeader(kServerCookie, *f.description).substr(0, 10));

  // readReply adds the incoming bytes only after a reply is over, so the test waits for every
  // stream before it reads the counters.
  REQUIRE(f.connection->waitOnCurrentStreamingConnectionsWithTimeout(20));
  int64_t outgoing = 0, incoming = 0;
  f.connection->getOutgoingByteCount(&outgoing, &incoming);
  CHECK(outgoing == static_cast<int64_t>(first.body.size() + second.body.size()));
  CHECK(incoming > 0);
  CHECK(f.connection->numberOfConnectionsInProgress() == 0);
  CHECK(f.connection->connectionIdleTimeMS() >= 0);
}

TEST_CASE("Batches split at 50 caller requests, and without a cookie one POST goes first") {
  SUBCASE("with a cookie: 50, 50 and 20") {
    ConnectionFixture f(kServerCookie);
    Outcomes outcomes;
    for (int i = 0; i < 120; ++i) f.connection->sendRequest(outcomes.request(50, Name(i)));
    REQUIRE(outcomes.waitFor(120));
    CHECK(outcomes.totalCalls() == 120);
    // 120 requests with a cookie split into three POSTs, and each one begins with the connection's
    // request 62.
    CHECK(CallerCounts(f.server.batches()) == std::vector<size_t>{50, 50, 20});
    for (const auto& batch : f.server.batches()) CHECK(batch.requestIDs().front() == 62);
  }
  SUBCASE("without a cookie: the rest after the first client-properties response") {
    ConnectionFixture f;
    // Holding the reply keeps the first POST in progress, so the cookie gate cannot open yet.
    f.server.setPacing({.pieceSize = 0, .pieceDelayMs = 0, .holdBeforeResponse = 1});
    Outcomes outcomes;
    for (int i = 0; i < 120; ++i) f.connection->sendRequest(outcomes.request(50, Name(i)));
    // POSTs start on the main thread.
    REQUIRE(PumpUntil([&] { return f.server.batchCount() == 1; }));
    // The first POST has taken its 50; the cookie gate holds the other 70 back.
    CHECK(f.connection->numberOfConnectionsInProgress() == 1);
    // 120 - 50 = 70 requests wait behind the gate, and none has a POST of its own.
    CHECK(f.connection->pendingRequestCount() == 70);
    // Clearing the pacing lets the released reply and the later batches flow without a hold.
    f.server.setPacing({});
    f.server.releaseReply();
    REQUIRE(outcomes.waitFor(120));
    CHECK(outcomes.totalCalls() == 120);
    const auto batches = f.server.batches();
    REQUIRE(batches.size() == 3);
    // Only the first POST, sent without a cookie, carries request 15; the two after it carry the
    // cookie it obtained.
    CHECK(batches[0].requestIDs().front() == 15);
    CHECK(batches[0].callerRequestCount() == 50);
    for (size_t i = 1; i < 3; ++i) {
      CHECK(batches[i].cookie == kServerCookie);
      CHECK(batches[i].requestIDs().front() == 62);
    }
    CHECK(CallerCounts(batches) == std::vector<size_t>{50, 50, 20});
  }
}

TEST_CASE("A client still lacking its token goes on one POST at a time until all are sent") {
  // The description asks for the pseudonymous cookie, which this server never hands out: the
  // cookie gate stays shut, and each finished POST must start the next itself.
  ConnectionFixture f(kServerCookie);
  auto description =
      KRVBRAIDClientDescription::create({"en"}, kKRVBRAIDClientTokenBrindle, "iOS-AppStore");
  auto connection = KRVBRAIDConnection::connectionWithServerURL(
      *platform::URL::fromString(f.server.batchURL()), description, f.state, f.service,
      KRVSystemClock::create());
  REQUIRE(connection->isWaitingForCookies());
  Outcomes outcomes;
  for (int i = 0; i < 120; ++i) connection->sendRequest(outcomes.request(50, Name(i)));
  REQUIRE(outcomes.waitFor(120));
  CHECK(outcomes.totalCalls() == 120);
  CHECK(CallerCounts(f.server.batches()) == std::vector<size_t>{50, 50, 20});
  // Sending everything does not open the gate, because the cookie asked for never comes.
  CHECK(connection->isWaitingForCookies());
  REQUIRE(connection->waitOnCurrentStreamingConnectionsWithTimeout(20));
}

TEST_CASE("While suspended nothing is sent; resuming sends in order") {
  ConnectionFixture f(kServerCookie);
  Outcomes outcomes;
  f.connection->suspendSending();
  for (int i = 0; i < 51; ++i) f.connection->sendRequest(outcomes.request(50, Name(i)));
  f.connection->enqueueRequest(outcomes.request(75, "rider"));
  platform::RunLoop::main()->runUntilIdle();
  // 51 requests make batches of 50 and 1, and the enqueued rider joins the second, so two batches
  // are held and nothing is pending or in flight.
  CHECK(f.connection->numberOfBatchesInSuspension() == 2);
  CHECK(f.connection->numberOfConnectionsInProgress() == 0);
  CHECK(f.connection->pendingRequestCount() == 0);
  CHECK(f.server.batchCount() == 0);

  f.connection->resumeSending();
  REQUIRE(outcomes.waitFor(52));
  CHECK(outcomes.totalCalls() == 52);
  const auto batches = f.server.batches();
  REQUIRE(batches.size() == 2);
  // The batch that takes the single 51st request also gives the enqueued request its ride.
  for (const auto& batch : batches) {
    const auto ids = batch.requestIDs();
    if (batch.callerRequestCount() == 50) {
      CHECK(std::count(ids.begin(), ids.end(), 50) == 50);
      // The requests went in the order they were sent.
      for (size_t i = 0; i < 50; ++i) {
        // The index is offset by one to skip the leading 62; the i-th request of 50 carries
        // Name(i).
        CHECK(batch.requests[i + 1].payload.find(Name(static_cast<int>(i))) != std::string::npos);
      }
    } else {
      // The smaller batch holds 62, the 51st caller (id 50) and the rider (id 75).
      CHECK(ids == std::vector<int>{62, 50, 75});
    }
  }
}

TEST_CASE("Unusable replies fail the affected requests with 100, a bad frame with 101") {
  struct Case {
    const char* name;
    std::function<void(braid_server::ReplyFaults&)> fault;
    // Per request (50, 75, 108): the domain and code of its error, or "" when it succeeds.
    std::vector<std::pair<std::string, int64_t>> expected;
  };
  const std::string braid = KRVBRAIDMakeError(kKRVBRAIDErrorBadResponse).domain;
  const std::string http = KRVx_kQXBSessionFetcherStatusDomain;
  const std::vector<Case> cases = {
      {"text/html",
       [](auto& f) { f.contentType = "text/html"; },
       {{braid, 100}, {braid, 100}, {braid, 100}}},
      {"version 23", [](auto& f) { f.version = 23; }, {{braid, 100}, {braid, 100}, {braid, 100}}},
      {"wrong echoed id",
       [](auto& f) {
         // The server echoes 50 where 75 belongs, so readRequest fails 75 on the mismatch and
         // readReply fails 108 with that same error; 50 was read before the mismatch.
         f.echoedIDs = {{75, 50}};
       },
       {{"", 0}, {braid, 100}, {braid, 100}}},
      {"truncated",
       [](auto& f) { f.truncateInsideResponse = 2; },
       {{"", 0}, {braid, 100}, {braid, 100}}},
      {"bad compressed frame",
       [](auto& f) { f.badCompressedFrames = {75}; },
       {{"", 0}, {braid, 101}, {"", 0}}},
      {"HTTP 503", [](auto& f) { f.httpStatus = 503; }, {{http, 503}, {http, 503}, {http, 503}}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ConnectionFixture f(kServerCookie);
    braid_server::ReplyFaults faults;
    c.fault(faults);
    f.server.setFaults(faults);
    Outcomes outcomes;
    const int ids[] = {50, 75, 108};
    for (int i = 0; i < 3; ++i) f.connection->sendRequest(outcomes.request(ids[i], Name(i)));
    REQUIRE(outcomes.waitFor(3));
    // Waiting on the streams and then draining the main loop lets late callbacks arrive before the
    // count, so a second answer to any request would show up.
    REQUIRE(f.connection->waitOnCurrentStreamingConnectionsWithTimeout(20));
    platform::RunLoop::main()->runUntilIdle();
    CHECK(outcomes.totalCalls() == 3);
    for (int i = 0; i < 3; ++i) {
      CAPTURE(i);
      const auto outcome = outcomes.get(Name(i));
      const auto& [domain, code] = c.expected[static_cast<size_t>(i)];
      if (domain.empty()) {
        CHECK_FALSE(outcome.error);
        CHECK(outcome.cohort == Name(i));
        continue;
      }
      REQUIRE(outcome.error);
      CHECK(outcome.error->domain == domain);
      CHECK(outcome.error->code == code);
      // A parse error must carry the error beneath it.
      if (code == kKRVBRAIDErrorMessageParse) CHECK(KRVBRAIDUnderlyingError(*outcome.error));
    }
  }
}

TEST_CASE("A request whose own reader gives up hears error 100") {
  ConnectionFixture f(kServerCookie);
  // The server answers two bytes; the reader wants eight and the reply ends.
  f.server.setHandler(
      7, [](braid_server::WireReader&, braid_server::WireWriter& response) { response.i16(1); });
  std::mutex mutex;
  std::vector<int64_t> failures;
  auto request =
      KRVBRAIDBlocksRequest::requestWithID(7, nullptr, [](krvcore::utils::JavaDataInput& reader) {
        reader.ReadLong();
        return true;
      });
  request->setAsyncRequestFailedHandler([&](const platform::Error& error) {
    std::lock_guard lock(mutex);
    failures.push_back(error.code);
  });
  f.connection->sendRequest(request);
  REQUIRE(PumpUntil([&] {
    std::lock_guard lock(mutex);
    return !failures.empty();
  }));
  REQUIRE(f.connection->waitOnCurrentStreamingConnectionsWithTimeout(20));
  std::lock_guard lock(mutex);
  // The reader's throw becomes exactly one failure with code 100, and no success.
  CHECK(failures == std::vector<int64_t>{100});
}

TEST_CASE("A request that cannot write its payload is left out and hears error 100") {
  ConnectionFixture f(kServerCookie);
  std::mutex mutex;
  std::vector<int64_t> failures;
  // A text longer than the stream's 16-bit length can carry.
  auto request = KRVBRAIDBlocksRequest::requestWithID(
      7, [](krvcore::utils::JavaDataOutput& writer) { writer.WriteUTF(std::string(70000, 'a')); });
  request->setAsyncRequestFailedHandler([&](const platform::Error& error) {
    std::lock_guard lock(mutex);
    failures.push_back(error.code);
  });
  Outcomes outcomes;
  f.connection->sendRequest(outcomes.request(50, Name(0)));
  f.connection->sendRequest(request);
  f.connection->sendRequest(outcomes.request(75, Name(1)));
  REQUIRE(outcomes.waitFor(2));
  CHECK(outcomes.get(Name(0)).cohort == Name(0));
  CHECK(outcomes.get(Name(1)).cohort == Name(1));
  REQUIRE(f.server.batchCount() == 1);
  // The failing request is missing from the body, while the requests before and after it still go
  // out and succeed.
  CHECK(f.server.batches()[0].requestIDs() == std::vector<int>{62, 50, 75});
  REQUIRE(f.connection->waitOnCurrentStreamingConnectionsWithTimeout(20));
  std::lock_guard lock(mutex);
  CHECK(failures == std::vector<int64_t>{100});
}

TEST_CASE("A connection check sends only the connection's own requests") {
  ConnectionFixture f(kServerCookie);
  std::optional<bool> answer;
  f.connection->checkConnection([&](bool ok) { answer = ok; });
  // A check does not count as a connection in progress, either when it starts or after readReply
  // ends it.
  CHECK(f.connection->numberOfConnectionsInProgress() == 0);
  REQUIRE(PumpUntil([&] { return answer.has_value(); }));
  CHECK(*answer);
  REQUIRE(f.server.batchCount() == 1);
  CHECK(f.server.batches()[0].requestIDs() == std::vector<int>{62});
  CHECK(f.connection->numberOfConnectionsInProgress() == 0);

  braid_server::ReplyFaults faults;
  faults.version = 23;
  // A wrong version in the reply makes readReply pass false to the check's callback.
  f.server.setFaults(faults);
  answer.reset();
  f.connection->checkConnection([&](bool ok) { answer = ok; });
  REQUIRE(PumpUntil([&] { return answer.has_value(); }));
  CHECK_FALSE(*answer);
}

TEST_CASE("Location descriptors go into the X-Geo header and start a new partition") {
  ConnectionFixture f(kServerCookie);
  Outcomes outcomes;
  f.connection->sendRequest(outcomes.request(50, "before"));
  auto descriptor = KRVx_LOCULocationDescriptor::message();
  descriptor->setProducer(KRVx_LOCULocationProducer(1));
  descriptor->setTimestamp(1234567);
  // Setting descriptors between the two sends puts the two requests in separate batches, with one
  // caller each.
  f.connection->setLocationDescriptors({descriptor});
  f.connection->sendRequest(outcomes.request(50, "after"));
  REQUIRE(outcomes.waitFor(2));
  const auto batches = f.server.batches();
  REQUIRE(batches.size() == 2);
  auto encoder = KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding();
  encoder->setDoPad(false);
  for (const auto& batch : batches) {
    const bool after = batch.requests.back().payload.find("after") != std::string::npos;
    CAPTURE(after);
    CHECK(batch.callerRequestCount() == 1);
    if (after) {
      // Headers are made when the POST starts, so only the later batch is sure to have it.
      REQUIRE(batch.headers.count("X-Geo") == 1);
      // The header value is "w " followed by the descriptor bytes in web-safe base64 without
      // padding.
      CHECK(batch.headers.at("X-Geo") == "w " + *encoder->encode(descriptor->data()));
    }
  }
}

TEST_CASE("Plain HTTP goes to loopback only: another host fails every request of the batch") {
  ConnectionFixture f(kServerCookie);
  int changes = 0;
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(kBRAIDConnectionServerURLChanged), f.connection.get(), nullptr,
      [&](const platform::Notification&) { ++changes; });
  // A documentation address: the fetcher refuses it before any connection is tried.
  f.connection->setServerURL(*platform::URL::fromString("http://192.0.2.1/vqd/mmap"));
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
  // Changing the URL posts exactly one server-URL-changed notification from this connection.
  CHECK(changes == 1);
  Outcomes outcomes;
  for (int i = 0; i < 2; ++i) f.connection->sendRequest(outcomes.request(50, Name(i)));
  REQUIRE(outcomes.waitFor(2));
  for (int i = 0; i < 2; ++i) {
    const auto outcome = outcomes.get(Name(i));
    CHECK(outcome.calls == 1);
    REQUIRE(outcome.error);
    // The fetcher refuses plain HTTP to this host, and each request hears that refusal once,
    // without reaching the server.
    CHECK(outcome.error->domain == KRVx_kQXBSessionFetcherErrorDomain);
    CHECK(outcome.error->code == kKRVx_QXBSessionFetcherErrorInsecureRequest);
  }
  CHECK(f.server.batchCount() == 0);
}

TEST_CASE("The user agent names the application, the SDK and the system, and reaches the server") {
  ConnectionFixture f(kServerCookie);
  const std::string path = f.root / "Agent.bundle";
  std::filesystem::create_directories(path);
  std::ofstream(path + "/Info.json")
      << R"({"identifier": "com.example.agent", "CFBundleShortVersionString": "3.1"})";
  auto bundle = platform::Bundle::bundleWithPath(path);
  utsname names{};
  REQUIRE(uname(&names) == 0);
  const std::string system = std::string(names.sysname) + "/";

  struct Case {
    std::string sdk;
    std::string prefix;
  };
  const Case cases[] = {
      {"KRV-SDK/2.2.30010", "com.example.agent/3.1 KRV-SDK/2.2.30010 " + system},
      // No SDK identifier leaves no second blank.
      {"", "com.example.agent/3.1 " + system},
  };
  for (const Case& c : cases) {
    CAPTURE(c.sdk);
    const std::string agent = KRVBRAIDConnection::userAgentForBundle(bundle, c.sdk);
    CHECK(agent.rfind(c.prefix, 0) == 0);
    REQUIRE(agent.size() > 12);
    CHECK(agent.substr(agent.size() - 14) == " hw/sim (gzip)");
  }

  const std::string agent = KRVBRAIDConnection::userAgentForBundle(bundle, "KRV-SDK/2.2.30010");
  // The custom service carries the built agent and allows localhost, so the check's POST can reach
  // the local server with that header.
  f.connection->setCustomFetcherService([&] {
    auto service = KRVBRAIDConnection::fetcherServiceWithUserAgent(agent);
    service->setAllowLocalhostRequest(true);
    return service;
  }());
  std::optional<bool> answer;
  f.connection->checkConnection([&](bool ok) { answer = ok; });
  REQUIRE(PumpUntil([&] { return answer.has_value(); }));
  REQUIRE(f.server.batchCount() == 1);
  CHECK(f.server.batches()[0].headers["User-Agent"] == agent);
}
