/*
 * Exercises URLSession end to end against a loopback HTTP server. Each test registers handlers on
 * the fixture's server, makes a session whose recording delegate logs events as text, resumes
 * tasks and waits for their completions, then compares the logged events, body and task counters.
 * The fixture's run() resumes a task and blocks until the delegate has seen a completion, so every
 * check after it sees a finished task. Sessions made outside the fixture have their own recording
 * delegate, and the test must wait for them and invalidate them itself.
 */
#include "platform/net/url_session.h"

#include <doctest/doctest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/log_sink.h"
#include "platform/net/net_test_support.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session_test_fixture.h"

namespace platform {
namespace {

using testing::LoopbackServer;
using testing::RecordingDelegate;
using testing::requestWithMethod;
using testing::ScratchRoot;
using testing::SessionFixture;

// Routes are registered before makeSession. Doctest reruns the case from the top for each subcase,
// so every subcase gets a fresh fixture with the same routes.
TEST_CASE("a session's data and upload tasks send their bodies and return the replies") {
  SessionFixture fixture;
  fixture.server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello there", "text/plain");
  });
  fixture.server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("POST " + req.body, "text/plain");
  });
  fixture.server.server().Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("PUT " + req.body + " " + req.get_header_value("X-Name"), "text/plain");
  });
  auto session = fixture.makeSession();

  SUBCASE("GET") {
    auto task = session->dataTaskWithRequest(URLRequest(fixture.server.url("/hello")));
    // A new task stays Suspended until resume() is called, and run() is what calls it.
    CHECK(task->state() == URLSessionTaskState::Suspended);
    fixture.run(task);
    CHECK(fixture.delegate->body() == "hello there");
    // The logged order shows one response, then the body's data, then the completion, which is
    // always last.
    CHECK(fixture.delegate->eventsText() == "response 200, data, complete");
    CHECK(task->state() == URLSessionTaskState::Completed);
    CHECK(task->response()->statusCode == 200);
    CHECK(task->response()->MIMEType() == "text/plain");
    // 11 is the byte length of "hello there".
    CHECK(task->countOfBytesReceived() == 11);
  }
  SUBCASE("POST with the request's body") {
    URLRequest request = requestWithMethod(fixture.server.url("/echo"), "POST");
    request.httpBody = Data::fromString("a=1&b=2");
    auto task = session->dataTaskWithRequest(request);
    fixture.run(task);
    CHECK(fixture.delegate->body() == "POST a=1&b=2");
    // 7 is the length of "a=1&b=2". The delegate's own report of bytes sent must agree with the
    // task's counter.
    CHECK(task->countOfBytesSent() == 7);
    CHECK(fixture.delegate->bytesSent() == 7);
  }
  SUBCASE("upload from bytes with a header of the request") {
    URLRequest request = requestWithMethod(fixture.server.url("/echo"), "PUT");
    // The value comes first and the field name second. The handler echoes X-Name after the body,
    // which gives "PUT payload tile".
    request.setValueForHTTPHeaderField("tile", "X-Name");
    fixture.run(session->uploadTaskWithRequestFromData(request, Data::fromString("payload")));
    CHECK(fixture.delegate->body() == "PUT payload tile");
  }
  SUBCASE("upload from a file") {
    // The file lives under the fixture's scratch root, so each subcase writes into its own
    // directory.
    std::string path = fixture.root / "body.txt";
    testing::WriteTextFile(path, "from the file");
    URLRequest request = requestWithMethod(fixture.server.url("/echo"), "POST");
    fixture.run(session->uploadTaskWithRequestFromFile(request, URL::fileURLWithPath(path)));
    CHECK(fixture.delegate->body() == "POST from the file");
  }
  // File URLs are served only because allowsFileURLs is set, so this needs a separate session. The
  // fixture's session uses the default configuration. The file's reply is still logged as a 200
  // response followed by data.
  SUBCASE("a file URL, where the configuration allows it") {
    std::string path = fixture.root / "tile.json";
    testing::WriteTextFile(path, "{\"local\":true}");
    auto other = std::make_shared<RecordingDelegate>();
    URLSessionConfiguration configuration;
    configuration.allowsFileURLs = true;
    auto fileSession = URLSession::sessionWithConfiguration(configuration, other);
    fileSession->dataTaskWithRequest(URLRequest(URL::fileURLWithPath(path)))->resume();
    REQUIRE(other->waitForCompletions());
    CHECK(other->eventsText() == "response 200, data, complete");
    CHECK(other->body() == "{\"local\":true}");
    // Sessions made outside the fixture are invalidated here, because the fixture tears down only
    // its own.
    fileSession->invalidateAndCancel();
  }
  // The missing file is found before any request is sent, so the task completes with
  // kURLErrorFileDoesNotExist and the server never sees a request.
  SUBCASE("upload from a missing file fails without a request") {
    URLRequest request = requestWithMethod(fixture.server.url("/echo"), "POST");
    fixture.run(session->uploadTaskWithRequestFromFile(
        request, URL::fileURLWithPath(fixture.root / "missing")));
    CHECK(fixture.delegate->error()->code == kURLErrorFileDoesNotExist);
  }
}

// The body comes from a pipe that has no length, so the handler replies with the size it received
// and the Transfer-Encoding it saw.
TEST_CASE("a streamed upload of unknown length arrives whole") {
  SessionFixture fixture;
  std::string received;
  fixture.server.server().Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
    received = req.body;
    res.set_content(
        std::to_string(req.body.size()) + " " + req.get_header_value("Transfer-Encoding"),
        "text/plain");
  });
  // The pipe reaches the session only through the delegate's body-stream callback. That callback
  // comes first, which is why the first logged event must be "need body".
  auto stream = std::make_shared<PipeInputStream>();
  fixture.delegate->onNeedBodyStream = [stream] { return stream; };
  auto session = fixture.makeSession();
  auto task = session->uploadTaskWithStreamedRequest(
      requestWithMethod(fixture.server.url("/upload"), "POST"));
  task->resume();

  // The producer writes while the session sends, so the session meets an empty pipe and must
  // wait for more rather than take the pause for the end.
  std::string expected;
  // Block i is 4096 copies of 'a' + i % 26, so block 27 is all 'b'. A lost or reordered block
  // would change the string.
  for (int i = 0; i < 64; ++i) expected += std::string(4096, char('a' + i % 26));
  std::thread producer([&] {
    for (int i = 0; i < 64; ++i) stream->write(Data::fromString(expected.substr(i * 4096, 4096)));
    stream->close();
  });
  // The wait comes before join so that the producer and the session run at the same time. REQUIRE
  // comes after join, so a failure never destroys a thread that is still joinable.
  bool completed = fixture.delegate->waitForCompletions();
  producer.join();
  REQUIRE(completed);
  CHECK(!fixture.delegate->error());
  CHECK(received == expected);
  // 64 * 4096 = 262144 bytes arrive chunked, because no length was known in advance.
  CHECK(fixture.delegate->body() == std::to_string(expected.size()) + " chunked");
  CHECK(fixture.delegate->events().front() == "need body");
  // -1 marks an expected length that is unknown.
  CHECK(task->countOfBytesExpectedToSend() == -1);
}

// A 307 keeps the POST, and the stream already read cannot be replayed. The session therefore asks
// the delegate for a new stream, which shows as a second "need body" after the redirect.
TEST_CASE("a redirect that keeps the method asks for the body stream anew") {
  SessionFixture fixture;
  fixture.server.server().Post("/old", [](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "/new");
  });
  fixture.server.server().Post("/new", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("new got " + req.body, "text/plain");
  });
  // Each call returns a fresh stream over the same bytes, so both attempts send "the batch".
  fixture.delegate->onNeedBodyStream = [] {
    return std::make_shared<DataInputStream>(Data::fromString("the batch"));
  };
  auto session = fixture.makeSession();
  fixture.run(session->uploadTaskWithStreamedRequest(
      requestWithMethod(fixture.server.url("/old"), "POST")));
  CHECK(fixture.delegate->eventsText() ==
        "need body, redirect 307, need body, response 200, data, complete");
  CHECK(fixture.delegate->body() == "new got the batch");
}

// 200 small chunks come from a chunked provider. Each data callback must run on the session's
// delegate queue, in order, while the task is not yet Completed.
TEST_CASE("reply chunks reach the delegate queue in order, all before the completion") {
  SessionFixture fixture;
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "chunk " + std::to_string(i) + ";";
  fixture.server.server().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      for (int n = 0; n < 200; ++n) {
        std::string chunk = "chunk " + std::to_string(n) + ";";
        // A failed write means the client has gone away, and the provider stops then.
        if (!sink.write(chunk.data(), chunk.size())) return false;
      }
      sink.done();
      return true;
    });
  });
  std::vector<std::string> order;
  // This is atomic because the callback sets it on the delegate queue while the test thread reads
  // it.
  std::atomic<bool> completedBeforeData{false};
  fixture.delegate->onData = [&](const auto& task, const Data&) {
    if (task->state() == URLSessionTaskState::Completed) completedBeforeData = true;
    order.push_back(DispatchQueue::currentLabel());
  };
  auto session = fixture.makeSession();
  fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/stream"))));
  // Each chunk carries its own index, so an equal body proves the chunks arrived in order.
  CHECK(fixture.delegate->body() == expected);
  CHECK(fixture.delegate->events().back() == "complete");
  CHECK_FALSE(completedBeforeData);
  for (const auto& label : order) CHECK(label == session->delegateQueue()->label());
}

// The routes cover four redirects: a same-origin 302; a 307 to the same port under the name
// localhost, which the test treats as another origin; a plain-http URL on another host; and a file
// URL.
TEST_CASE("a redirect is reported and followed only as the delegate answers") {
  SessionFixture fixture;
  std::atomic<int> endHits{0};
  // The port is read once so the /elsewhere handler can build an absolute Location for this same
  // server.
  int port = fixture.server.port();
  fixture.server.server().Post("/start", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/end");
    res.set_content("moved", "text/plain");
  });
  fixture.server.server().Get("/end", [&](const httplib::Request& req, httplib::Response& res) {
    ++endHits;
    res.set_content("end " + req.method + " auth=" + req.get_header_value("Authorization"),
                    "text/plain");
  });
  fixture.server.server().Get(
      "/elsewhere", [port](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "http://localhost:" + std::to_string(port) + "/end");
      });
  fixture.server.server().Get("/remote", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://192.0.2.7/end");
  });
  fixture.server.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "file:///etc/passwd");
  });
  auto session = fixture.makeSession();

  // A 302 turns the POST into a GET and drops its body. The Authorization value is empty here
  // because none was set.
  SUBCASE("followed: a POST answered with 302 goes on as a GET") {
    URLRequest request = requestWithMethod(fixture.server.url("/start"), "POST");
    request.httpBody = Data::fromString("x");
    auto task = session->dataTaskWithRequest(request);
    fixture.run(task);
    CHECK(fixture.delegate->eventsText() == "redirect 302, response 200, data, complete");
    CHECK(fixture.delegate->body() == "end GET auth=");
    CHECK(endHits == 1);
    // currentRequest follows the redirect, while originalRequest keeps the first URL.
    CHECK(task->currentRequest().url->path() == "/end");
    CHECK(task->originalRequest().url->path() == "/start");
  }
  SUBCASE("stopped: the redirect response is the task's") {
    // Answering nullopt declines the redirect. The 302 then becomes the task's own response, and
    // its body "moved" is delivered.
    fixture.delegate->onRedirect = [](const auto&, const auto&) { return std::nullopt; };
    auto task =
        session->dataTaskWithRequest(requestWithMethod(fixture.server.url("/start"), "POST"));
    fixture.run(task);
    CHECK(fixture.delegate->eventsText() == "redirect 302, response 302, data, complete");
    CHECK(fixture.delegate->body() == "moved");
    CHECK(endHits == 0);
  }
  // The same Authorization header survives a same-origin redirect. It is stripped when the 307
  // sends the request to localhost.
  SUBCASE("credentials stay with their origin") {
    URLRequest sameOrigin = requestWithMethod(fixture.server.url("/start"), "POST");
    sameOrigin.setValueForHTTPHeaderField("Bearer token", "Authorization");
    fixture.run(session->dataTaskWithRequest(sameOrigin));
    CHECK(fixture.delegate->body() == "end GET auth=Bearer token");

    auto other = std::make_shared<RecordingDelegate>();
    // A fresh delegate keeps this task's events and completion count apart from the first task's.
    auto otherSession = URLSession::sessionWithConfiguration({}, other);
    URLRequest crossOrigin(fixture.server.url("/elsewhere"));
    crossOrigin.setValueForHTTPHeaderField("Bearer token", "Authorization");
    otherSession->dataTaskWithRequest(crossOrigin)->resume();
    REQUIRE(other->waitForCompletions());
    CHECK(other->body() == "end GET auth=");
    otherSession->invalidateAndCancel();
  }
  // Neither redirect reaches the delegate: the task completes with the error alone, so the events
  // are just "complete <code>".
  SUBCASE("a redirect to plain http elsewhere or to a file is refused without asking") {
    struct Case {
      const char* path;
      int64_t code;
    };
    for (Case c : {Case{"/remote", kURLErrorAppTransportSecurityRequiresSecureConnection},
                   Case{"/file", kURLErrorUnsupportedURL}}) {
      CAPTURE(c.path);
      auto other = std::make_shared<RecordingDelegate>();
      URLSessionConfiguration configuration;
      configuration.allowsFileURLs = true;  // for a task's own request, never for a redirect
      auto otherSession = URLSession::sessionWithConfiguration(configuration, other);
      otherSession->dataTaskWithRequest(URLRequest(fixture.server.url(c.path)))->resume();
      REQUIRE(other->waitForCompletions());
      CHECK(other->eventsText() == "complete " + std::to_string(c.code));
      otherSession->invalidateAndCancel();
    }
  }
}

// With a background configuration, the delegate hears "events finished" once every resumed task
// has completed. The 50 ms sleep keeps the slow and fast tasks overlapping.
TEST_CASE("a background session tells its delegate when the tasks it held have all completed") {
  SessionFixture fixture;
  fixture.server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.set_content("slow", "text/plain");
  });
  fixture.server.server().Get("/fast", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("fast", "text/plain");
  });
  auto session = fixture.makeSession(
      URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier("test.background"));
  REQUIRE(session->configuration().identifier == "test.background");
  // A task made but never resumed holds no events.
  auto idle = session->dataTaskWithRequest(URLRequest(fixture.server.url("/fast")));
  session->dataTaskWithRequest(URLRequest(fixture.server.url("/slow")))->resume();
  session->dataTaskWithRequest(URLRequest(fixture.server.url("/fast")))->resume();
  // The idle task was never resumed, and it must not hold back this event.
  REQUIRE(fixture.delegate->waitForEvent("events finished"));
  CHECK(fixture.delegate->eventsText() ==
        "response 200, data, complete, response 200, data, complete, events finished");

  SUBCASE("and again after the next batch of tasks") {
    session->dataTaskWithRequest(URLRequest(fixture.server.url("/fast")))->resume();
    REQUIRE(fixture.delegate->waitForCompletions(3));
    // An empty sync on the delegate queue waits for the blocks queued before it. The "events
    // finished" report after the third completion is therefore logged before the events are read.
    fixture.delegateQueues.back()->sync([] {});
    auto events = fixture.delegate->events();
    // There is one report per batch, so two after the second batch.
    CHECK(std::count(events.begin(), events.end(), "events finished") == 2);
    CHECK(events.back() == "events finished");
  }
  // The sync gives a stray report the time to show up before the events are compared.
  SUBCASE("an ordinary session never does") {
    auto plain = std::make_shared<RecordingDelegate>();
    auto ordinary = URLSession::sessionWithConfiguration({}, plain);
    ordinary->dataTaskWithRequest(URLRequest(fixture.server.url("/fast")))->resume();
    REQUIRE(plain->waitForCompletions());
    ordinary->delegateQueue()->sync([] {});
    CHECK(plain->eventsText() == "response 200, data, complete");
    ordinary->invalidateAndCancel();
  }
}

}  // namespace
}  // namespace platform
