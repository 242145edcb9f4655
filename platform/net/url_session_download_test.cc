#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('A' + i % 23);
  fixture.server.server().Get("/tile", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(content, "application/octet-stream");
  });
  std::string path;
  std::string seen;
  mode_t mode = 0;
  mode_t directoryMode = 0;
  fixture.delegate->onDownloaded = [&](const URL& location) {
    path = *location.filePath();
    seen = testing::ReadTextFile(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 0777;
    if (::stat(path.substr(0, path.rfind('/')).c_str(), &info) == 0) directoryMode = info.st_mode & 0777;
  };
  auto session = fixture.makeSession();
  auto task = session->downloadTaskWithRequest(URLRequest(fixture.server.url("/tile")));
  fixture.run(task);
  CHECK(fixture.delegate->eventsText() == "downloaded, complete");
  CHECK(seen.size() == content.size());
  CHECK((seen == content));
  CHECK(mode == 0600);
  CHECK(directoryMode == 0700);
  CHECK(path.starts_with(fixture.root.path() + "/"));
  CHECK(::access(path.c_str(), F_OK) != 0);
  CHECK(fixture.delegate->bytesWritten() == static_cast<int64_t>(content.size()));
  CHECK(task->response()->statusCode == 200);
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
  fixture.run(session->dataTaskWithRequest(URLRequest(fixture.server.url("/login"))));
  CHECK(fixture.delegate->body() == "cookie=session=abc");
}

TEST_CASE("invalidating a session") {
  SessionFixture fixture;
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
  std::vector<std::shared_ptr<URLSessionTask>> listed;
  bool answered = false;
  session->getAllTasks([&](auto tasks) {
    listed = std::move(tasks);
    answered = true;
  });
  REQUIRE(RunLoop::main()->runUntil([&] { return answered; }, 10));
  CHECK(listed == std::vector<std::shared_ptr<URLSessionTask>>{slow});

  SUBCASE("finish tasks, then invalidate") {
    session->finishTasksAndInvalidate();
    CHECK_THROWS_AS(session->dataTaskWithRequest(URLRequest(fixture.server.url("/fast"))), Exception);
    fixture.server.release();
    REQUIRE(fixture.delegate->waitForEvent("invalid"));
    CHECK(fixture.delegate->eventsText() == "response 200, data, complete, invalid");
  }
  SUBCASE("invalidate and cancel") {
    session->invalidateAndCancel();
    REQUIRE(fixture.delegate->waitForEvent("invalid"));
    CHECK(fixture.delegate->eventsText() == "complete -999, invalid");
    fixture.server.release();
  }
}

}  // namespace
}  // namespace platform
