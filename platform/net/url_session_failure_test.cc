/*
 * Tests how a URL session reports failures to its delegate: authentication challenges,
 * cancellation from a data or response callback, transport errors, and requests refused before any
 * connection. Each case gives the fixture's loopback server its handlers, makes a session, runs a
 * task through fixture.run and then checks the delegate's recorded event text, error code or the
 * task's state. A hit counter in the handlers shows whether a request reached the server at all.
 * Handlers that block in waitForRelease are freed by release once the check is done.
 */
#include <doctest/doctest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "platform/foundation/log_sink.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_test_fixture.h"

namespace platform {
namespace {

using testing::RecordingDelegate;
using testing::SessionFixture;
using testing::requestWithMethod;

TEST_CASE("a Basic challenge is answered once and a failing answer is asked again") {
  SessionFixture fixture;
  std::atomic<int> hits{0};
  // The handler compares the whole Authorization value with this string, "Basic " followed by the
  // base64 of user, colon and password, so only that exact credential gets the 200.
  std::string expected = "Basic " + Data::fromString("map:secret").base64String();
  fixture.server.server().Get("/private", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    if (req.get_header_value("Authorization") == expected) {
      res.set_content("inside", "text/plain");
      return;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"tiles\"");
    res.set_content("denied", "text/plain");
  });
  auto session = fixture.makeSession();

  SUBCASE("the right credential") {
    fixture.delegate->onChallenge = [](const URLAuthenticationChallenge&) {
      return std::pair{AuthChallengeDisposition::UseCredential,
                       std::optional(URLCredential::withUser("map", "secret"))};
    };
    fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/private"))));
    CHECK(fixture.delegate->eventsText() == "challenge 0, response 200, data, complete");
    CHECK(fixture.delegate->body() == "inside");
    auto challenge = fixture.delegate->challenges().at(0);
    CHECK(challenge.protectionSpace.realm == "tiles");
    CHECK(challenge.protectionSpace.authenticationMethod == URLAuthenticationMethod::HTTPBasic);
    CHECK(challenge.protectionSpace.port == fixture.server.port());
    // Two hits: the first request carries no Authorization and draws the 401 behind challenge 0,
    // and the retry with the credential gets in.
    CHECK(hits == 2);
  }
  SUBCASE("a wrong credential, then cancel") {
    fixture.delegate->onChallenge = [](const URLAuthenticationChallenge& challenge) {
      // previousFailureCount counts answers already refused: the wrong password draws a second
      // 401, so challenge 1 arrives with a count of 1, and cancelling it ends the task with -999
      // and no response.
      if (challenge.previousFailureCount > 0) {
        return std::pair{AuthChallengeDisposition::CancelAuthenticationChallenge,
                         std::optional<URLCredential>()};
      }
      return std::pair{AuthChallengeDisposition::UseCredential,
                       std::optional(URLCredential::withUser("map", "wrong"))};
    };
    fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/private"))));
    CHECK(fixture.delegate->eventsText() == "challenge 0, challenge 1, complete -999");
  }
  SUBCASE("default handling gives the 401 itself") {
    // With no onChallenge set the delegate takes the default handling, so the 401 and its body
    // reach it as an ordinary response after a single request.
    fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/private"))));
    CHECK(fixture.delegate->eventsText() == "challenge 0, response 401, data, complete");
    CHECK(fixture.delegate->body() == "denied");
    CHECK(hits == 1);
  }
}

TEST_CASE("cancelling mid-body completes with -999 and nothing after") {
  SessionFixture fixture;
  fixture.server.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    // Writes 8192-byte chunks for as long as it is asked, so the body never ends and only the
    // cancel stops the transfer.
    res.set_chunked_content_provider("application/octet-stream",
                                     [&](size_t, httplib::DataSink& sink) {
                                       std::string chunk(8192, 'x');
                                       return sink.write(chunk.data(), chunk.size());
                                     });
  });
  fixture.delegate->onData = [](const auto& task, const Data&) { task->cancel(); };
  auto session = fixture.makeSession();
  auto task = session->dataTaskWithRequest(URLRequest(fixture.server.url("/endless")));
  fixture.run(task);
  // Waiting for the session's end makes sure every queued callback has run before the events are
  // read, so one that slipped in after the cancel would show.
  session->finishTasksAndInvalidate();
  REQUIRE(fixture.delegate->waitForEvent("invalid"));
  // Every callback still queued when the task was cancelled is dropped: the first chunk, the
  // completion and the session's end, nothing in between.
  CHECK(fixture.delegate->eventsText() == "response 200, data, complete -999, invalid");
  CHECK(task->state() == URLSessionTaskState::Completed);
  CHECK(task->error()->code == kURLErrorCancelled);
}

TEST_CASE("transport failures carry the URL error codes the fetcher passes on") {
  SessionFixture fixture;
  fixture.server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    fixture.server.waitForRelease();
    res.set_content("late", "text/plain");
  });
  fixture.server.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // Promises 100000 bytes, sends 10 and drops the connection.
    res.set_content_provider(100000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
      // The second call, at offset 10, returns false and the connection drops far short of the
      // promised length, which the session reports as a lost connection.
      if (offset > 0) return false;
      return sink.write("0123456789", 10);
    });
  });

  SUBCASE("a server slower than the time-out") {
    URLSessionConfiguration configuration;
    // 0.3 seconds against a handler that blocks until released, so the time-out always fires
    // first.
    configuration.timeoutIntervalForRequest = 0.3;
    auto session = fixture.makeSession(configuration);
    fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/slow"))));
    CHECK(fixture.delegate->error()->code == kURLErrorTimedOut);
    CHECK(fixture.delegate->error()->domain == kURLErrorDomain);
    // Lets the blocked handler return so the server can stop.
    fixture.server.release();
  }
  SUBCASE("a server that closes mid-body") {
    auto session = fixture.makeSession();
    fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/cut"))));
    CHECK(fixture.delegate->error()->code == kURLErrorNetworkConnectionLost);
  }
  SUBCASE("a port nobody listens on") {
    // Binding to port 0 has the kernel pick a free port; the socket never listens and is closed,
    // so a connection to that port is refused.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    REQUIRE(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
    REQUIRE(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    ::close(listener);
    auto url = *URL::fromString("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    auto session = fixture.makeSession();
    fixture.run(session->dataTaskWithRequest(URLRequest(url)));
    CHECK(fixture.delegate->error()->code == kURLErrorCannotConnectToHost);
    // The error's user info carries the request's URL as its absolute string.
    CHECK(fixture.delegate->error()->userInfo[kURLErrorFailingURLStringKey] ==
          Value(url.absoluteString()));
  }
}

TEST_CASE("requests that break the session's rules fail before any connection") {
  SessionFixture fixture;
  std::atomic<int> hits{0};
  // The pattern matches every path, so any request that reaches the server is counted.
  fixture.server.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("reached", "text/plain");
  });
  // A proxy that would see any request the session let out to another host.
  URLSessionConfiguration configuration;
  // The proxy is this same server: a request to another host that got out would arrive here and
  // raise hits, so hits of 0 shows each case was refused before connecting.
  configuration.proxyURL = "http://127.0.0.1:" + std::to_string(fixture.server.port());
  auto session = fixture.makeSession(configuration);

  struct Case {
    const char* name;
    std::function<URLRequest()> request;
    int64_t code;
  };
  const Case cases[] = {
      {"plain http to another host",
       [] { return URLRequest(*URL::fromString("http://tiles.example.com/t?token=secret")); },
       kURLErrorAppTransportSecurityRequiresSecureConnection},
      {"plain http to a name that only looks local",
       [] { return URLRequest(*URL::fromString("http://127.0.0.1.example.com/")); },
       kURLErrorAppTransportSecurityRequiresSecureConnection},
      {"another protocol", [] { return URLRequest(*URL::fromString("ftp://127.0.0.1/x")); },
       kURLErrorUnsupportedURL},
      {"a file without the configuration's leave",
       [] { return URLRequest(*URL::fromString("file:///etc/hostname")); }, kURLErrorUnsupportedURL},
      {"CR LF in a header value",
       [&] {
         URLRequest request(fixture.server.url("/"));
         // The CR LF would let the value start a header line of its own.
         request.setValueForHTTPHeaderField("krv\r\nX-Injected: 1", "User-Agent");
         return request;
       },
       kURLErrorBadURL},
      {"a header name that is no token",
       [&] {
         URLRequest request(fixture.server.url("/"));
         // A space is not allowed in a header name's token.
         request.setValueForHTTPHeaderField("1", "Bad Name");
         return request;
       },
       kURLErrorBadURL},
      {"a NUL in a header value",
       [&] {
         URLRequest request(fixture.server.url("/"));
         // Built with an explicit length of 3 so the NUL stays in the value; the literal alone
         // would end at it.
         request.setValueForHTTPHeaderField(std::string("a\0b", 3), "X-Value");
         return request;
       },
       kURLErrorBadURL},
  };
  ScopedLogCapture log;
  int completions = 0;
  for (const auto& c : cases) {
    CAPTURE(c.name);
    session->dataTaskWithRequest(c.request())->resume();
    // One delegate records every task, so the count is cumulative: waiting for the nth completion
    // before reading the last event ties each result to its own case.
    REQUIRE(fixture.delegate->waitForCompletions(++completions));
    CHECK(fixture.delegate->events().back() == "complete " + std::to_string(c.code));
  }
  CHECK(hits == 0);
  // The refused request is logged with its scheme, host and path.
  CHECK(log.contains("http://tiles.example.com/t"));
  // Log lines show scheme, host and path: the query's token never appears.
  CHECK_FALSE(log.contains("secret"));
}

TEST_CASE("a response the delegate cancels ends the task without its body") {
  SessionFixture fixture;
  fixture.server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'b'), "application/octet-stream");
  });
  // Cancelling at the response ends the task before any body is handed out.
  fixture.delegate->onResponse = [](const HTTPURLResponse&) { return ResponseDisposition::Cancel; };
  auto session = fixture.makeSession();
  auto task = session->dataTaskWithRequest(URLRequest(fixture.server.url("/big")));
  fixture.run(task);
  CHECK(fixture.delegate->eventsText() == "response 200, complete -999");
  // No body bytes are counted after the cancel.
  CHECK(task->countOfBytesReceived() == 0);
}

}  // namespace
}  // namespace platform
