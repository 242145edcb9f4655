/*
 * Tests the update check in three ways: real fetches over HTTPS against a loopback server trusted
 * through a test CA, the once-per-process entry point through the fetcher's global test hook, and
 * how the endpoint is derived when the server is replaced. CheckLines runs one check with standard
 * output redirected and the log captured. It pumps the main run loop until the completion sets its
 * flag.
 */
#include "services/sdk_update_check.h"

#include <doctest/doctest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/net_test_support.h"

namespace {

using platform::testing::LoopbackServer;
using platform::testing::ScratchRoot;
using platform::testing::TestCertificates;

// Sends the process's standard output to a temporary file for its life; text() is what was
// written there.
class StandardOutputCapture {
 public:
  // Flushes first so that text already buffered goes to the real stdout and not into the capture
  // file. dup keeps the original descriptor so that restore can put it back.
  StandardOutputCapture() : file_(std::tmpfile()) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StandardOutputCapture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    // Restores first so that pending stdout bytes reach the file before it is rewound and read. A
    // later call reads the same text, because the file receives nothing more.
    restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  void restore() {
    // A saved_ of -1 means the redirection is already undone, so text() and the destructor
    // together close the saved descriptor only once.
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

// What one check logs; empty when it did not finish in time. The check writes nothing to
// standard output.
std::vector<std::string> CheckLines(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher) {
  StandardOutputCapture output;
  platform::ScopedLogCapture log;
  bool done = false;
  KRVSDKUpdateCheck::checkWithFetcher(fetcher, [&] { done = true; });
  // runUntil gives false when the limit of 20 passes without done being set. The empty vector then
  // fails every case, because each case expects at least the version line.
  if (!platform::RunLoop::main()->runUntil([&] { return done; }, 20)) return {};
  CHECK(output.text().empty());
  return log.lines();
}

}  // namespace

TEST_CASE("The update check logs a newer version from the HTTPS endpoint") {
  ScratchRoot root;
  TestCertificates certificates(root);
  LoopbackServer server(certificates.issue("server", {"IP:127.0.0.1"}));
  auto answer = [](int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/plain");
    };
  };
  server.server().Get("/newer", answer(200, " \n2.3.0\r\n"));
  server.server().Get("/same", answer(200, "2.2.30010"));
  server.server().Get("/older", answer(200, "2.1.99999"));
  server.server().Get("/words", answer(200, "latest"));
  server.server().Get("/latin1", answer(200, "9\xe9"));
  server.server().Get("/gone", answer(404, "9.0.0"));
  server.start();

  // The version prints with four components, and KRVAllSDKName is empty here, so each logged line
  // starts with a space.
  const std::string current = " version: 2.2.30010.0";  // no SDK class registered here
  struct Case {
    const char* path;
    std::vector<std::string> lines;
  };
  // Only /newer expects a second line, because its body trims to 2.3.0, which is above the current
  // version. The equal, older, non-numeric, non-UTF-8 and 404 answers are expected to log only the
  // version line.
  const Case cases[] = {
      {"/newer", {current, "New version of  available: 2.3.0.0"}},
      {"/same", {current}},
      {"/older", {current}},
      {"/words", {current}},
      {"/latin1", {current}},
      {"/gone", {current}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.path);
    platform::URLSessionConfiguration configuration;
    configuration.additionalCAFile = certificates.caPath();
    auto fetcher = std::make_shared<KRVx_QXBSessionFetcher>(
        platform::URLRequest(server.url(c.path)), configuration);
    CHECK(CheckLines(fetcher) == c.lines);
  }
}

TEST_CASE("The process checks its endpoint once, over HTTPS") {
  // The fetcher's testing hook answers, so nothing leaves the machine.
  std::vector<std::string> asked;
  // The hook answers every fetch with "3.0" and records the URL that was asked for.
  KRVx_QXBSessionFetcher::setGlobalTestBlock(
      [&](const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
          KRVx_QXBSessionFetcher::TestResponse respond) {
        asked.push_back(fetcher->request()->url->absoluteString());
        respond(platform::HTTPURLResponse(*fetcher->request()->url, 200, {}),
                platform::Data::fromString("3.0"), std::nullopt);
      });
  platform::ScopedLogCapture log;
  KRVAllSDKCheckForUpdates();
  // The second call must not fetch again, because call_once lets only the first call through.
  KRVAllSDKCheckForUpdates();
  const bool logged = platform::RunLoop::main()->runUntil(
      [&] { return log.contains("New version of  available: 3.0.0.0"); }, 20);
  // Once the hook is cleared, a test process returns early from KRVAllSDKCheckForUpdates, so the
  // third call adds nothing to asked.
  KRVx_QXBSessionFetcher::setGlobalTestBlock(nullptr);
  CHECK(logged);
  KRVAllSDKCheckForUpdates();
  REQUIRE(asked.size() == 1);
  // With no replaced server, the default argument yields the production endpoint constant.
  CHECK(asked[0] == KRVSDKUpdateCheck::kUpdateURL);
  CHECK(asked[0].starts_with("https://"));
}

TEST_CASE("A process whose server was replaced asks that server for the newest version") {
  struct Case {
    std::optional<std::string> server;
    std::string endpoint;
  };
  // A replaced server keeps only its scheme, host and port. Its path and query are dropped in
  // favour of the fixed endpoint path.
  const Case cases[] = {
      {std::nullopt, KRVSDKUpdateCheck::kUpdateURL},
      {"http://127.0.0.1:8123/vqd/mmap", "http://127.0.0.1:8123/maps/api/sdk/ios/version"},
      {"https://maps.example.test/a/b?c=d", "https://maps.example.test/maps/api/sdk/ios/version"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.server.value_or("(none)"));
    std::optional<platform::URL> server;
    if (c.server) server = platform::URL::fromString(*c.server);
    CHECK(KRVSDKUpdateCheck::updateURLForServerURL(server) == c.endpoint);
  }
}
