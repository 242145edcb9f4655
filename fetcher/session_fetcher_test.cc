/*
 * Runs KRVx_QXBSessionFetcher on its own, each test against a loopback server it starts itself.
 * The tests cover results and status errors, request bodies and streamed replies, the
 * insecure-request rule, TLS trust and redirects. They also cover authorizer refresh on 401, timed
 * retries, file downloads and resuming them, bound credentials, header checks and body files.
 * Timing tests advance time by hand under ManualTimeScope; the others wait on FetchResult, which
 * gathers the data, the error and the number of calls a completion handler receives.
 */
#include "fetcher/session_fetcher.h"

#include <doctest/doctest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "fetcher/session_fetcher_test_support.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"

namespace {

using fetcher_testing::FetchResult;
using fetcher_testing::NotificationRecorder;
using fetcher_testing::NumberedTokenAuthorizer;
using fetcher_testing::PumpUntil;
using platform::Data;
using platform::URL;
using platform::URLRequest;
using platform::testing::LoopbackServer;
using platform::testing::ScratchRoot;
using platform::testing::TestCertificates;

std::shared_ptr<KRVx_QXBSessionFetcher> LocalFetcher(const URL& url) {
  auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURL(url);
  fetcher->setAllowLocalhostRequest(true);
  return fetcher;
}

// A fetcher whose own session trusts the test CA besides the system's roots.
std::shared_ptr<KRVx_QXBSessionFetcher> FetcherTrustingCA(const URL& url,
                                                          const TestCertificates& certificates) {
  platform::URLSessionConfiguration configuration;
  configuration.additionalCAFile = certificates.caPath();
  return std::make_shared<KRVx_QXBSessionFetcher>(URLRequest(url), configuration);
}

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST_CASE("a GET returns its body, and a failed status its error with the body under data") {
  LoopbackServer server;
  server.server().Get("/tile", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("tile bytes", "application/octet-stream");
  });
  server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("server trouble", "text/plain");
  });
  server.start();

  SUBCASE("success, with the notifications in order") {
    auto fetcher = LocalFetcher(server.url("/tile"));
    // The recorder is attached before the begin so the Started notice is not missed.
    NotificationRecorder notifications(fetcher.get());
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    CHECK(fetcher->isFetching());
    REQUIRE(result.wait());
    CHECK(result.text() == "tile bytes");
    CHECK_FALSE(result.error);
    CHECK(fetcher->statusCode() == 200);
    // Notices arrive asynchronously, so all three are awaited before their order is compared; the
    // last one, CompletionInvoked, carries the body under "data".
    REQUIRE(PumpUntil([&] { return notifications.names.size() >= 3; }));
    CHECK(notifications.text() == "Started, Stopped, CompletionInvoked");
    CHECK(notifications.userInfos.back()["data"] == platform::Value(Data::fromString("tile bytes")));
    CHECK(fetcher->waitForCompletionWithTimeout(5));
    CHECK_FALSE(fetcher->isFetching());
  }
  SUBCASE("a 500") {
    auto fetcher = LocalFetcher(server.url("/broken"));
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    // A failed status becomes an error in the HTTP-status domain with the status as its code; the
    // body appears both under userInfo "data" and as the handler's data.
    CHECK(result.error->domain == "com.orvane.HTTPStatus");
    CHECK(result.error->code == 500);
    CHECK(result.error->userInfo["data"] == platform::Value(Data::fromString("server trouble")));
    CHECK(result.text() == "server trouble");
  }
  SUBCASE("a fetcher begun again while its task runs fails with -1") {
    auto fetcher = LocalFetcher(server.url("/tile"));
    FetchResult first;
    fetcher->beginFetchWithCompletionHandler(first.handler());
    FetchResult second;
    fetcher->setCallbackQueue(platform::DispatchQueue::main());
    // Beginning again while the first task runs fails at once with -1 in the fetcher's error
    // domain.
    fetcher->beginFetchWithCompletionHandler(second.handler());
    REQUIRE(second.wait());
    REQUIRE(second.error);
    CHECK(second.error->domain == KRVx_kQXBSessionFetcherErrorDomain);
    CHECK(second.error->code == -1);
    // The first task goes on unheard; its session is let go once it ends.
    CHECK(PumpUntil([&] { return !fetcher->sessionTask() && !fetcher->session(); }));
  }
}

TEST_CASE("request bodies: a streamed POST arrives whole and its reply comes chunk by chunk") {
  LoopbackServer server;
  std::mutex mutex;
  std::condition_variable firstChunkSeen;
  bool sawFirstChunk = false;
  std::string receivedBody;
  std::string receivedMethod;
  server.server().Post("/batch", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      receivedBody = req.body;
      receivedMethod = req.method;
    }
    // The server waits up to 10 s for the client to hand out the first chunk; events.front() ==
    // "reply-1;" below confirms that the first chunk reached the block alone.
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("reply-1;", 8);
        // The second chunk goes only once the client has handed out the first.
        std::unique_lock lock(mutex);
        firstChunkSeen.wait_for(lock, std::chrono::seconds(10), [&] { return sawFirstChunk; });
        return true;
      }
      sink.write("reply-2", 7);
      sink.done();
      return true;
    });
  });
  server.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.body + " " + req.get_header_value("Content-Type"), "text/plain");
  });
  server.server().Put("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.body, "text/plain");
  });
  server.start();

  SUBCASE("streamed POST with accumulateDataBlock") {
    auto fetcher = LocalFetcher(server.url("/batch"));
    std::string body(100000, 'b');
    int streamsAsked = 0;
    // The stream is handed over before any bytes are written, so the fetcher must send the 100000
    // bytes as they come, in writes of 40000 and 60000, until close().
    fetcher->setBodyStreamProvider([&](std::function<void(std::shared_ptr<platform::InputStream>)> done) {
      ++streamsAsked;
      auto stream = std::make_shared<platform::PipeInputStream>();
      done(stream);
      stream->write(Data::fromString(body.substr(0, 40000)));
      stream->write(Data::fromString(body.substr(40000)));
      stream->close();
    });
    std::vector<std::string> events;
    fetcher->setAccumulateDataBlock([&](std::optional<Data> chunk) {
      events.push_back(chunk ? chunk->toString() : "<discard>");
      std::lock_guard lock(mutex);
      sawFirstChunk = true;
      firstChunkSeen.notify_all();
    });
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler([&](std::optional<Data> data, std::optional<platform::Error> error) {
      events.push_back("complete");
      result.handler()(std::move(data), std::move(error));
    });
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK_FALSE(result.data);  // the chunks went to the block; the fetcher keeps no copy
    CHECK(streamsAsked == 1);
    std::lock_guard lock(mutex);
    CHECK(receivedMethod == "POST");
    CHECK(receivedBody == body);
    REQUIRE(events.size() >= 3);
    CHECK(events.back() == "complete");
    std::string joined;
    for (size_t i = 0; i + 1 < events.size(); ++i) joined += events[i];
    CHECK(joined == "reply-1;reply-2");
    CHECK(events.front() == "reply-1;");
    // 15 bytes: "reply-1;" is 8 and "reply-2" is 7.
    CHECK(fetcher->downloadedLength() == 15);
  }
  SUBCASE("body bytes: an unset method becomes POST, PUT stays") {
    // With body data set, an empty method becomes POST and the given Content-Type is kept; PUT
    // stays PUT.
    for (std::string method : {"", "PUT"}) {
      CAPTURE(method);
      URLRequest request(server.url("/echo"));
      request.httpMethod = method;
      request.setValueForHTTPHeaderField("application/x-test", "Content-Type");
      auto fetcher = KRVx_QXBSessionFetcher::fetcherWithRequest(request);
      fetcher->setAllowLocalhostRequest(true);
      fetcher->setBodyData(Data::fromString("log=1"));
      FetchResult result;
      fetcher->beginFetchWithCompletionHandler(result.handler());
      REQUIRE(result.wait());
      CHECK_FALSE(result.error);
      CHECK(result.text() == (method.empty() ? "POST log=1 application/x-test" : "PUT log=1"));
      // "log=1" is 5 bytes.
      CHECK(fetcher->bodyLength() == 5);
    }
  }
  SUBCASE("a method override header keeps its value while the request becomes a POST") {
    URLRequest request(server.url("/echo"));
    request.setValueForHTTPHeaderField("GET", "X-HTTP-Method-Override");
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithRequest(request);
    fetcher->setAllowLocalhostRequest(true);
    fetcher->setBodyData(Data::fromString("q"));
    // With an upload task and body data, the echo shows a POST, while the override header keeps
    // "GET" on the fetcher's request.
    fetcher->setUseUploadTask(true);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK(result.text().starts_with("POST q"));
    CHECK(fetcher->request()->valueForHTTPHeaderField("X-HTTP-Method-Override") == "GET");
  }
}

TEST_CASE("the insecure-request rule") {
  LoopbackServer server;
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  server.start();
  struct Case {
    std::string url;
    std::vector<std::string> insecureSchemes;
    bool allowLocalhost;
    bool passes;
  };
  std::string port = std::to_string(server.port());
  // Row by row: a remote host over HTTP fails whatever the localhost flag; loopback HTTP needs the
  // flag; the host match ignores case (LOCALHOST); an allowed scheme matches regardless of case
  // ("HTTP"); allowing http does not allow ftp. Each refusal is -5 in the fetcher's error domain.
  std::vector<Case> cases = {
      {"http://tiles.example.com/a", {}, true, false},
      {"http://tiles.example.com/a", {}, false, false},
      {"http://127.0.0.1:" + port + "/ok", {}, false, false},
      {"http://127.0.0.1:" + port + "/ok", {}, true, true},
      {"http://LOCALHOST:" + port + "/ok", {}, true, true},
      {"http://127.0.0.1:" + port + "/ok", {"HTTP"}, false, true},
      {"ftp://127.0.0.1:" + port + "/ok", {"http"}, false, false},
  };
  for (const auto& test : cases) {
    CAPTURE(test.url);
    CAPTURE(test.allowLocalhost);
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURLString(test.url);
    fetcher->setAllowLocalhostRequest(test.allowLocalhost);
    fetcher->setAllowedInsecureSchemes(test.insecureSchemes);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    if (test.passes) {
      CHECK_FALSE(result.error);
      CHECK(result.text() == "ok");
    } else {
      REQUIRE(result.error);
      CHECK(result.error->domain == KRVx_kQXBSessionFetcherErrorDomain);
      CHECK(result.error->code == -5);
    }
  }
}

TEST_CASE("TLS: a self-signed server fails, a server of a given CA passes") {
  ScratchRoot root;
  TestCertificates certificates(root);
  for (bool selfSigned : {true, false}) {
    CAPTURE(selfSigned);
    // A self-signed certificate chains to no known root, giving the unknown-root error; one issued
    // by the test CA passes because FetcherTrustingCA adds that CA.
    auto identity = certificates.issue(selfSigned ? "self" : "server", {"IP:127.0.0.1"}, selfSigned);
    LoopbackServer server(identity);
    server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret tile", "text/plain");
    });
    server.start();
    auto fetcher = FetcherTrustingCA(server.url("/secure"), certificates);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    if (selfSigned) {
      REQUIRE(result.error);
      CHECK(result.error->domain == platform::kURLErrorDomain);
      CHECK(result.error->code == platform::kURLErrorServerCertificateHasUnknownRoot);
    } else {
      CHECK_FALSE(result.error);
      CHECK(result.text() == "secret tile");
    }
  }
}

TEST_CASE("redirects keep method, body and scheme, and credentials stay with their origin") {
  LoopbackServer server;
  std::mutex mutex;
  std::vector<std::string> seen;
  server.server().Post("/from", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/to");
  });
  server.server().Post("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://localhost:" + std::to_string(server.port()) + "/to");
  });
  server.server().Post("/to", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen.push_back(req.method + " " + req.body + " auth=" + req.get_header_value("Authorization") +
                   " x=" + req.get_header_value("X-Kept"));
    res.set_content("landed", "text/plain");
  });
  server.start();

  // Both redirects keep POST, the body and X-Kept; Authorization survives only the same-origin
  // redirect, so /elsewhere lands with an empty auth value.
  for (std::string from : {"/from", "/elsewhere"}) {
    CAPTURE(from);
    seen.clear();
    URLRequest request(server.url(from));
    request.httpMethod = "POST";
    request.setValueForHTTPHeaderField("Bearer secret", "Authorization");
    request.setValueForHTTPHeaderField("kept", "X-Kept");
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithRequest(request);
    fetcher->setAllowLocalhostRequest(true);
    fetcher->setBodyData(Data::fromString("payload"));
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK(result.text() == "landed");
    std::lock_guard lock(mutex);
    REQUIRE(seen.size() == 1);
    if (from == "/from") {
      CHECK(seen[0] == "POST payload auth=Bearer secret x=kept");
    } else {
      CHECK(seen[0] == "POST payload auth= x=kept");
    }
    // The scheme stays http across both redirects.
    CHECK(fetcher->request()->url->scheme() == "http");
  }
}

TEST_CASE("a 401 primes the authorizer, which signs once more, and the request goes again once") {
  LoopbackServer server;
  std::atomic<int> requests{0};
  std::string acceptedToken = "Bearer token2";
  server.server().Get("/private", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    if (req.get_header_value("Authorization") == acceptedToken) {
      res.set_content("welcome", "text/plain");
    } else {
      res.status = 401;
      res.set_content("who are you", "text/plain");
    }
  });
  server.start();
  // doctest reruns the case from the top for each subcase, so every subcase gets a fresh
  // authorizer with its counts at zero.
  auto authorizer = std::make_shared<NumberedTokenAuthorizer>();

  SUBCASE("the refreshed token is accepted") {
    auto fetcher = LocalFetcher(server.url("/private"));
    fetcher->setAuthorizer(authorizer);
    // Keeps the wait before the re-signed request short.
    fetcher->setMinRetryInterval(0.01);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(result.text() == "welcome");
    // Signed twice, primed once by the 401, sent twice, and completed once.
    CHECK(authorizer->authorizations == 2);
    CHECK(authorizer->primes == 1);
    CHECK(requests == 2);
    CHECK(result.calls == 1);
  }
  SUBCASE("a second 401 ends the fetch") {
    // No token is accepted: the second 401 is not refreshed again, so there are exactly two
    // requests and one prime.
    acceptedToken = "Bearer never";
    auto fetcher = LocalFetcher(server.url("/private"));
    fetcher->setAuthorizer(authorizer);
    fetcher->setMinRetryInterval(0.01);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->code == 401);
    CHECK(result.error->domain == KRVx_kQXBSessionFetcherStatusDomain);
    CHECK(requests == 2);
    CHECK(authorizer->primes == 1);
  }
  SUBCASE("an authorizer error fails the fetch before any request") {
    // The authorizer's error is passed on in its own domain, and no request is sent.
    authorizer->failWith = platform::Error("auth.test", 7);
    auto fetcher = LocalFetcher(server.url("/private"));
    fetcher->setAuthorizer(authorizer);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->domain == "auth.test");
    CHECK(requests == 0);
  }
}

TEST_CASE("retries: Retry-After in seconds and as an HTTP date sets the delay") {
  platform::ManualTimeScope time;
  LoopbackServer server;
  std::atomic<int> requests{0};
  std::string retryAfter;
  bool alwaysBusy = false;
  server.server().Get("/busy", [&](const httplib::Request&, httplib::Response& res) {
    if (++requests == 1 || alwaysBusy) {
      res.status = 503;
      res.set_header("Retry-After", retryAfter);
      return;
    }
    res.set_content("finally", "text/plain");
  });
  server.start();

  // Waits for the retry timer, advances to 1.2 s before the expected delay and checks that no
  // retry went out, then advances 2.4 s more to 1.2 s past it. With 5 s, that is 3.8 s and then
  // 6.2 s.
  auto run = [&](double expectedDelay) {
    auto fetcher = LocalFetcher(server.url("/busy"));
    fetcher->setRetryEnabled(true);
    fetcher->setMinRetryInterval(0.1);
    NotificationRecorder notifications(fetcher.get());
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(PumpUntil([&] { return fetcher->hasRetryTimer(); }));
    // An HTTP date has whole seconds: the delay may be up to a second short of the text's.
    time.advanceSeconds(expectedDelay - 1.2);
    platform::RunLoop::main()->runUntilIdle();
    CHECK(requests == 1);
    CHECK(fetcher->hasRetryTimer());
    time.advanceSeconds(2.4);  // past the delay and its tolerance
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(result.text() == "finally");
    CHECK(fetcher->retryCount() == 1);
    CHECK(requests == 2);
    REQUIRE(PumpUntil([&] { return notifications.names.size() >= 7; }));
    CHECK(notifications.text() ==
          "Started, RetryDelayStarted, Stopped, RetryDelayStopped, Started, Stopped, CompletionInvoked");
  };
  SUBCASE("seconds") {
    retryAfter = "5";
    run(5);
  }
  SUBCASE("an HTTP date") {
    retryAfter = platform::Date::now().dateByAddingTimeInterval(30).HTTPDateString();
    run(30);
  }
  SUBCASE("a server that always asks to retry is retried only within the elapsed limit") {
    retryAfter = "1";
    alwaysBusy = true;
    auto fetcher = LocalFetcher(server.url("/busy"));
    fetcher->setRetryEnabled(true);
    fetcher->setMinRetryInterval(0.1);
    fetcher->setMaxRetryInterval(2);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    // Each step waits for the retry timer or the end, then advances 1.1 s, just past the 1 s
    // Retry-After; the 40 steps only bound the loop.
    for (int step = 0; step < 40 && !result.done; ++step) {
      PumpUntil([&] { return result.done || fetcher->hasRetryTimer(); });
      time.advanceSeconds(1.1);
      platform::RunLoop::main()->runUntilIdle();
    }
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->code == 503);
    // Within 3 × the maximum of 2 s at 1 s apart: a handful of retries, not forty.
    CHECK(fetcher->retryCount() >= 4);
    CHECK(fetcher->retryCount() <= 7);
    // The retry count is also reported in the final error under this userInfo key.
    CHECK(result.error->userInfo["kQXBSessionFetcherNumberOfRetriesDoneKey"].intValue() ==
          static_cast<int64_t>(fetcher->retryCount()));
  }
}

TEST_CASE("retry decisions") {
  using platform::Error;
  struct Case {
    Error error;
    bool retryable;
  };
  // In the HTTP-status domain, 503 and 408 are retried and 500 and 404 are not; in
  // NSURLErrorDomain, -1001 and -1005 are retried and -1004 is not; 503 in another domain is not.
  std::vector<Case> cases = {
      {Error("com.orvane.HTTPStatus", 503), true},  {Error("com.orvane.HTTPStatus", 408), true},
      {Error("com.orvane.HTTPStatus", 500), false}, {Error("com.orvane.HTTPStatus", 404), false},
      {Error("NSURLErrorDomain", -1001), true},     {Error("NSURLErrorDomain", -1005), true},
      {Error("NSURLErrorDomain", -1004), false},    {Error("other", 503), false},
  };
  for (const auto& test : cases) {
    CAPTURE(test.error.description());
    CHECK(KRVx_QXBSessionFetcher::isRetryError(test.error) == test.retryable);
  }
  auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURLString("https://example.com/");
  fetcher->setRetryEnabled(true);
  fetcher->setMinRetryInterval(1.5);
  // Enabling retry set the default factor of 2, and the first interval equals the minimum, 1.5 s.
  CHECK(fetcher->retryFactor() == 2.0);
  CHECK(fetcher->nextRetryInterval() == 1.5);
}

TEST_CASE("downloads to a destination file replace it only for a success") {
  ScratchRoot root;
  LoopbackServer server;
  server.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("new content", "application/octet-stream");
  });
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  server.start();
  // Both paths write to the same destination, which is reset to "old content" before each fetch.
  std::string destination = root / "out/tile.bin";
  std::filesystem::create_directories(root / "out");
  for (std::string path : {"/file", "/missing"}) {
    CAPTURE(path);
    WriteFile(destination, "old content");
    auto fetcher = LocalFetcher(server.url(path));
    fetcher->setDestinationFileURL(URL::fileURLWithPath(destination));
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    if (path == "/file") {
      CHECK_FALSE(result.error);
      // A download to a file hands back no data; the bytes are only in the file.
      CHECK_FALSE(result.data);
      CHECK(ReadFile(destination) == "new content");
    } else {
      REQUIRE(result.error);
      CHECK(result.error->code == 404);
      CHECK(ReadFile(destination) == "old content");
      // The 404 body "not here" is 8 bytes; it is counted but not written over the destination.
      CHECK(fetcher->downloadedLength() == 8);
    }
  }
}

TEST_CASE("a download the server cut half way goes on from its resume data") {
  ScratchRoot root;
  LoopbackServer server;
  std::string content;
  // 40000 bytes, so the half sent by the first reply is 20000.
  for (int i = 0; i < 40000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
  std::mutex mutex;
  std::vector<std::string> ranges;
  server.server().Get("/map.bin", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"v1\"");
    const std::string range = req.get_header_value("Range");
    {
      std::lock_guard lock(mutex);
      ranges.push_back(range);
    }
    // A range is served only when If-Range names the current ETag; the resumed fetch sends both
    // headers.
    if (!range.empty() && req.get_header_value("If-Range") == "\"v1\"") {
      // The server library answers the range itself: 206 with the rest.
      res.set_content(content, "application/octet-stream");
      return;
    }
    // The first reply promises the whole body, sends half of it and drops the connection.
    res.set_content_provider(content.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // Returning false after the first half drops the connection short
                               // of the advertised length.
                               if (offset >= content.size() / 2) return false;
                               return sink.write(content.data() + offset, content.size() / 2);
                             });
  });
  server.start();
  const std::string destination = root / "map.bin";

  auto first = LocalFetcher(server.url("/map.bin"));
  first->setDestinationFileURL(URL::fileURLWithPath(destination));
  std::optional<Data> resumeData;
  first->setResumeDataBlock([&](Data data) { resumeData = std::move(data); });
  FetchResult cut;
  first->beginFetchWithCompletionHandler(cut.handler());
  REQUIRE(cut.wait());
  REQUIRE(cut.error);
  // The cut download leaves no destination file; what was received is carried only by the resume
  // data.
  CHECK_FALSE(std::filesystem::exists(destination));
  REQUIRE(resumeData);

  auto second = KRVx_QXBSessionFetcher::fetcherWithDownloadResumeData(*resumeData);
  CHECK(second->comment() == "Resuming download");
  second->setDestinationFileURL(URL::fileURLWithPath(destination));
  // The resumed download is plain HTTP to loopback like the first: it needs the same leave.
  second->setAllowLocalhostRequest(true);
  FetchResult resumed;
  second->beginFetchWithCompletionHandler(resumed.handler());
  REQUIRE(resumed.wait());
  CHECK_FALSE(resumed.error);
  // 206: the server sent only the rest, which was joined to the saved half to give the whole
  // content.
  CHECK(second->statusCode() == 206);
  CHECK((ReadFile(destination) == content));
  {
    std::lock_guard lock(mutex);
    REQUIRE(ranges.size() == 2);
    CHECK(ranges[0].empty());
    // The second request asks for bytes from 20000 on, where the first reply stopped.
    CHECK(ranges[1] == "bytes=" + std::to_string(content.size() / 2) + "-");
  }

  SUBCASE("resume data the session does not accept fails the begin") {
    // Resume data naming a file outside the session's own partial downloads.
    auto forged = KRVx_QXBSessionFetcher::fetcherWithDownloadResumeData(Data::fromString(
        R"({"url": "http://127.0.0.1/x", "file": "../download.x", "offset": 0,
            "validator": "\"v1\""})"));
    forged->setAllowLocalhostRequest(true);
    FetchResult refused;
    forged->beginFetchWithCompletionHandler(refused.handler());
    REQUIRE(refused.wait());
    REQUIRE(refused.error);
    CHECK(refused.error->code == kKRVx_QXBSessionFetcherErrorTaskCreationFailed);
    // The session it made for itself is invalidated, so neither it (with its thread) nor the
    // fetcher, its delegate, outlives the failed begin.
    CHECK_FALSE(forged->session());
    // The weak pointer shows that the fetcher is freed once the test drops it, within 10 s of
    // pumping.
    std::weak_ptr<KRVx_QXBSessionFetcher> released = forged;
    forged.reset();
    CHECK(platform::RunLoop::main()->runUntil([&] { return released.expired(); }, 10));
  }
}

}  // namespace

namespace {

TEST_CASE("a credential answers only its own protection space, and Basic never over plain HTTP") {
  ScratchRoot root;
  TestCertificates certificates(root);
  auto identity = certificates.issue("server", {"IP:127.0.0.1"});
  LoopbackServer secure(identity);
  LoopbackServer plain;
  for (auto* server : {&secure, &plain}) {
    server->server().Get("/basic", [](const httplib::Request& req, httplib::Response& res) {
      // "tiler:pw" in base64.
      if (req.get_header_value("Authorization") == "Basic dGlsZXI6cHc=") {
        res.set_content("authorised", "text/plain");
        return;
      }
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"tiles\"");
    });
    server->start();
  }
  struct Case {
    LoopbackServer* server;
    std::string protocol;
    int portOffset;
    std::string realm;
    bool authorised;
  };
  // Only the first row matches protocol, host, port and realm. A port one higher or the realm
  // "maps" leaves the challenge unanswered, and over plain http the Basic credential is not given,
  // so those three rows end in 401.
  std::vector<Case> cases = {
      {&secure, "https", 0, "tiles", true},
      {&secure, "https", 1, "tiles", false},
      {&secure, "https", 0, "maps", false},
      {&plain, "http", 0, "tiles", false},
  };
  for (const auto& test : cases) {
    CAPTURE(test.protocol);
    CAPTURE(test.portOffset);
    CAPTURE(test.realm);
    auto fetcher = FetcherTrustingCA(test.server->url("/basic"), certificates);
    // Needed only for the plain http row; the TLS tests show https to loopback passing without it.
    fetcher->setAllowLocalhostRequest(true);
    KRVx_QXBBoundCredential credential{platform::URLCredential::withUser("tiler", "pw"), test.protocol,
                                       "127.0.0.1", test.server->port() + test.portOffset, test.realm};
    fetcher->setCredential(credential);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    if (test.authorised) {
      CHECK_FALSE(result.error);
      CHECK(result.text() == "authorised");
    } else {
      REQUIRE(result.error);
      CHECK(result.error->code == 401);
    }
  }
}

TEST_CASE("header fields that could split a header line are refused") {
  auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURLString("https://tiles.example.com/");
  // A value holding CR LF and a name holding LF are both refused; only X-Plain is set.
  fetcher->setRequestValue("a\r\nX-Injected: 1", "X-Token");
  fetcher->setRequestValue("fine", "Bad\nName");
  fetcher->setRequestValue("ok", "X-Plain");
  auto request = fetcher->request();
  CHECK_FALSE(request->valueForHTTPHeaderField("X-Token"));
  CHECK_FALSE(request->valueForHTTPHeaderField("X-Injected"));
  // One field in all: the refused calls added nothing, not even a partial header.
  CHECK(request->headers.fields().size() == 1);
  CHECK(request->valueForHTTPHeaderField("X-Plain") == "ok");
}

}  // namespace

namespace {

TEST_CASE("a redirect from https to http stays on https") {
  ScratchRoot root;
  TestCertificates certificates(root);
  LoopbackServer secure(certificates.issue("server", {"IP:127.0.0.1"}));
  // Redirects to an http URL on the same host and port, where only TLS is served.
  secure.server().Get("/from", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "http://127.0.0.1:" + std::to_string(secure.port()) + "/to");
  });
  secure.server().Get("/to", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("still secure", "text/plain");
  });
  secure.start();
  auto fetcher = FetcherTrustingCA(secure.url("/from"), certificates);
  FetchResult result;
  fetcher->beginFetchWithCompletionHandler(result.handler());
  REQUIRE(result.wait());
  CHECK_FALSE(result.error);
  CHECK(result.text() == "still secure");
  // The redirect was followed as https, so the final URL differs from the Location only in its
  // scheme.
  CHECK(fetcher->request()->url->absoluteString() ==
        "https://127.0.0.1:" + std::to_string(secure.port()) + "/to");
}

TEST_CASE("a body file is uploaded as it is, and an unreachable one fails the begin") {
  ScratchRoot root;
  LoopbackServer server;
  server.server().Put("/upload", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.body, "text/plain");
  });
  server.start();
  std::string path = root / "body.txt";
  WriteFile(path, "file body");
  URLRequest request(server.url("/upload"));
  request.httpMethod = "PUT";

  SUBCASE("present") {
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithRequest(request);
    fetcher->setAllowLocalhostRequest(true);
    fetcher->setBodyFileURL(URL::fileURLWithPath(path));
    // "file body" is 9 bytes, measured from the file before any fetch.
    CHECK(fetcher->bodyLength() == 9);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK(result.text() == "PUT file body");
  }
  SUBCASE("missing") {
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithRequest(request);
    fetcher->setAllowLocalhostRequest(true);
    // A body file that does not exist fails the begin with the system error code ENOENT.
    fetcher->setBodyFileURL(URL::fileURLWithPath(root / "absent.txt"));
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->code == ENOENT);
  }
}

}  // namespace
