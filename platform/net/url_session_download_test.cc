/*
 * Drives downloads, resume data, cookie handling and invalidation through sessions against the
 * fixture's local server, and checks the delegate's events in the order they arrive.
 */
#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "platform/foundation/exception.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_test_fixture.h"

namespace platform {
namespace {

using testing::RecordingDelegate;
using testing::SessionFixture;

TEST_CASE("a download lands in a private file that is removed after the delegate saw it") {
  SessionFixture fixture;
  std::string content(300000, '\0');
  // A repeating 23-letter pattern over 300000 bytes, so a lost or misplaced chunk changes the
  // comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('A' + i % 23);
  fixture.server.server().Get("/tile", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(content, "application/octet-stream");
  });
  std::string path;
  std::string seen;
  mode_t mode = 0;
  mode_t directoryMode = 0;
  // The file is read and its modes taken inside the callback, because it is removed once the
  // callback returns.
  fixture.delegate->onDownloaded = [&](const URL& location) {
    path = *location.filePath();
    seen = testing::ReadTextFile(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 0777;
    if (::stat(path.substr(0, path.rfind('/')).c_str(), &info) == 0)
      directoryMode = info.st_mode & 0777;
  };
  auto session = fixture.makeSession();
  auto task = session->downloadTaskWithRequest(URLRequest(fixture.server.url("/tile")));
  fixture.run(task);
  CHECK(fixture.delegate->eventsText() == "downloaded, complete");
  CHECK(seen.size() == content.size());
  CHECK((seen == content));
  // The file is readable by its owner only, and so is the directory it lies in.
  CHECK(mode == 0600);
  CHECK(directoryMode == 0700);
  CHECK(path.starts_with(fixture.root.path() + "/"));
  // After completion the file no longer exists.
  CHECK(::access(path.c_str(), F_OK) != 0);
  CHECK(fixture.delegate->bytesWritten() == static_cast<int64_t>(content.size()));
  CHECK(task->response()->statusCode == 200);
}

TEST_CASE("a cancelled download goes on from its resume data where it stopped") {
  SessionFixture fixture;
  std::string content(1 << 20, '\0');
  // The 1<<20 bytes (1048576) follow i*7 mod 251, so an offset error in the resumed part shows in
  // the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 % 251);
  std::atomic<bool> stalled{false};
  std::string rangeSeen;
  fixture.server.server().Get("/map.bin", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"v1\"");
    std::string range = req.get_header_value("Range");
    // Only a range request whose If-Range matches the ETag "v1" gets the remainder; any other
    // request gets the stalling answer.
    if (!range.empty() && req.get_header_value("If-Range") == "\"v1\"") {
      // The server library answers the range itself: 206 with the rest.
      rangeSeen = range;
      res.set_content(content, "application/octet-stream");
      return;
    }
    // The first request sends a quarter and then stalls until the test ends.
    res.set_content_provider(content.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call, at offset 0, writes 262144 bytes (a quarter); the
                               // next call starts at 262144, so the provider stalls and the
                               // transfer never gets further.
                               if (offset >= content.size() / 4) {
                                 stalled = true;
                                 fixture.server.waitForRelease();
                                 return false;
                               }
                               return sink.write(content.data() + offset, content.size() / 4);
                             });
  });
  auto session = fixture.makeSession();
  auto first = session->downloadTaskWithRequest(URLRequest(fixture.server.url("/map.bin")));
  first->resume();
  REQUIRE(RunLoop::main()->runUntil(
      [&] { return fixture.delegate->bytesWritten() >= int64_t(content.size() / 4); }, 10));
  std::optional<Data> resumeData;
  bool answered = false;
  // The resume data comes through this block; the task itself still completes, shown as "complete
  // -999" in the events.
  first->cancelByProducingResumeData([&](std::optional<Data> data) {
    resumeData = std::move(data);
    answered = true;
  });
  REQUIRE(fixture.delegate->waitForCompletions());
  CHECK(answered);
  REQUIRE(resumeData);
  // Releasing only now keeps the stalled handler from finishing the first answer before the
  // cancel.
  fixture.server.release();

  std::string downloaded;
  fixture.delegate->onDownloaded = [&](const URL& location) {
    downloaded = testing::ReadTextFile(*location.filePath());
  };
  auto second = session->downloadTaskWithResumeData(*resumeData);
  REQUIRE(second);
  fixture.run(second);
  REQUIRE(fixture.delegate->waitForCompletions(2));
  // The second task asked for the bytes from the quarter on: "bytes=262144-".
  CHECK(rangeSeen == "bytes=" + std::to_string(content.size() / 4) + "-");
  CHECK(downloaded.size() == content.size());
  CHECK((downloaded == content));
  // The count includes the quarter already on disk, not just the 206 remainder.
  CHECK(second->countOfBytesReceived() == int64_t(content.size()));
  CHECK(second->response()->statusCode == 206);
  CHECK(fixture.delegate->eventsText() ==
        "complete -999, resumed " + std::to_string(content.size() / 4) + ", downloaded, complete");

  // Resume data naming a file outside the private temporary directory is not resume data.
  for (const char* name : {"../download.x", "/etc/passwd", "other.x", "download.x/.."}) {
    CAPTURE(name);
    Value::Dictionary forged{{"url", Value("http://127.0.0.1/x")},
                             {"file", Value(name)},
                             {"offset", Value(0)},
                             {"validator", Value("\"v1\"")}};
    CHECK_FALSE(session->downloadTaskWithResumeData(Data::fromString(*Value(forged).toJSON())));
  }
}

// A cookie store that keeps one header value per host, enough to see what the session asks and
// hands over.
class HostCookieStore : public URLSessionCookieStore {
 public:
  std::optional<std::string> cookieHeaderForURL(const URL& url) override {
    std::lock_guard lock(mutex_);
    auto it = cookies_.find(url.host());
    return it == cookies_.end() ? std::nullopt : std::optional(it->second);
  }
  void storeSetCookieHeaders(const std::vector<std::string>& values, const URL& url) override {
    std::lock_guard lock(mutex_);
    // Keeps the part before the first ';', so "session=abc; Path=/" stores "session=abc"; a later
    // value for the same host replaces it.
    for (const auto& value : values) cookies_[url.host()] = value.substr(0, value.find(';'));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> cookies_;
};

TEST_CASE("the session hands response cookies to its store and asks it for each request") {
  SessionFixture fixture;
  fixture.server.server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_header("Location", "/whoami");
  });
  fixture.server.server().Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
  });
  URLSessionConfiguration configuration;
  configuration.HTTPCookieStorage = std::make_shared<HostCookieStore>();
  auto session = fixture.makeSession(configuration);
  // The default delegate follows the 302, so the cookie stored from /login must come back on the
  // request to /whoami.
  fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/login"))));
  CHECK(fixture.delegate->body() == "cookie=session=abc");
}

TEST_CASE("invalidating a session") {
  SessionFixture fixture;
  // The handler blocks until release, so the slow task is still running while the session is
  // listed and invalidated.
  fixture.server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    fixture.server.waitForRelease();
    res.set_content("done", "text/plain");
  });
  fixture.server.server().Get("/fast", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("fast", "text/plain");
  });
  auto session = fixture.makeSession();
  auto slow = session->dataTaskWithRequest(URLRequest(fixture.server.url("/slow")));
  slow->resume();
  // The answer comes on the session's delegate queue: the flag that publishes the list is atomic.
  std::vector<std::shared_ptr<URLSessionTask>> listed;
  std::atomic<bool> answered{false};
  session->getAllTasks([&](auto tasks) {
    listed = std::move(tasks);
    answered = true;
  });
  REQUIRE(RunLoop::main()->runUntil([&] { return answered.load(); }, 10));
  // Only the resumed slow task is listed.
  CHECK(listed == std::vector<std::shared_ptr<URLSessionTask>>{slow});

  SUBCASE("finish tasks, then invalidate") {
    session->finishTasksAndInvalidate();
    // New tasks are refused as soon as invalidation starts, even while the slow task still runs.
    CHECK_THROWS_AS(session->dataTaskWithRequest(URLRequest(fixture.server.url("/fast"))),
                    Exception);
    fixture.server.release();
    REQUIRE(fixture.delegate->waitForEvent("invalid"));
    // The slow task delivers its whole answer before the session turns invalid.
    CHECK(fixture.delegate->eventsText() == "response 200, data, complete, invalid");
  }
  SUBCASE("invalidate and cancel") {
    session->invalidateAndCancel();
    REQUIRE(fixture.delegate->waitForEvent("invalid"));
    // The cancelled task completes with -999 before the invalid callback; the release afterwards
    // lets the blocked handler return.
    CHECK(fixture.delegate->eventsText() == "complete -999, invalid");
    fixture.server.release();
  }
}

}  // namespace
}  // namespace platform
