#include <doctest/doctest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/net_test_support.h"
#include "platform/net/url_session.h"
#include "tests/support/case_in_copy.h"

namespace platform {
namespace {

using krv_testing::ProgramRun;
using krv_testing::RunCaseInCopy;
using testing::LoopbackServer;
using testing::ScratchRoot;
using testing::TestCertificates;

constexpr char kSessionExitCase[] =
    "A process ends cleanly while its URL sessions end on other threads";
// Set in the copy of the test program that plays the exiting process: the TLS server's base URL
// and the CA file that vouches for it.
constexpr char kSessionExitServerVariable[] = "KRV_URL_SESSION_EXIT_SERVER";
constexpr char kSessionExitCAVariable[] = "KRV_URL_SESSION_EXIT_CA";
constexpr auto kSessionExitWait = std::chrono::seconds(10);

// Holds blocks of the sessions' delegate queues until the process has begun to exit, so that
// the sessions whose last references those blocks own are torn down while it exits.
class ExitGate {
 public:
  // In a block of a delegate queue: counts itself, then waits until the gate opens.
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool waitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kSessionExitWait, [&] { return arrived_ >= count; });
  }
  // A session that only the held blocks keep alive now.
  void watch(std::weak_ptr<URLSession> session) { watched_.push_back(std::move(session)); }
  // Lets the blocks go, and returns once the watched sessions are being torn down (bounded).
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + kSessionExitWait;
    for (const auto& session : watched_) {
      while (!session.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
  std::vector<std::weak_ptr<URLSession>> watched_;
};

// Holds a session until released. Once armed, the next release waits at the gate and then lets
// the session go, so that its last reference goes on the thread that released it.
class GatedRelease {
 public:
  void arm(std::shared_ptr<URLSession> session, ExitGate& gate) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    gate_ = &gate;
  }
  void release() {
    ExitGate* gate = nullptr;
    {
      std::lock_guard lock(mutex_);
      gate = std::exchange(gate_, nullptr);
    }
    if (!gate) return;
    gate->pass();
    std::lock_guard lock(mutex_);
    session_.reset();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<URLSession> session_;
  ExitGate* gate_ = nullptr;
};

// Counts its session's completions; an armed release goes in the next one, on the delegate
// queue.
class ExitingDelegate : public URLSessionDelegate {
 public:
  void didCompleteWithError(URLSession&, const Task&, const std::optional<Error>& error) override {
    {
      std::lock_guard lock(mutex_);
      ++completions_;
      failures_ += error ? 1 : 0;
    }
    completed_.notify_all();
    releaseInCompletion.release();
  }
  // True once the count of completions came, all without an error.
  bool waitForSuccesses(int count) {
    std::unique_lock lock(mutex_);
    return completed_.wait_for(lock, kSessionExitWait, [&] { return completions_ >= count; }) &&
           failures_ == 0;
  }

  GatedRelease releaseInCompletion;
  // The session that holds this delegate, held in turn, as a fetcher holds the session it made
  // for itself.
  std::shared_ptr<URLSession> holdsItsSession;

 private:
  std::mutex mutex_;
  std::condition_variable completed_;
  int completions_ = 0;
  int failures_ = 0;
};

// Keeps no cookies; an armed release goes in the next request's question for them, which the
// session asks on its own thread.
class ReleasingCookieStore : public URLSessionCookieStore {
 public:
  std::optional<std::string> cookieHeaderForURL(const URL&) override {
    releaseInQuestion.release();
    return std::nullopt;
  }
  void storeSetCookieHeaders(const std::vector<std::string>&, const URL&) override {}

  GatedRelease releaseInQuestion;
};

// How a session of the exiting process ends.
enum class SessionEnd {
  // Kept to the process's end, a request still running.
  KeptToExit,
  // Held only by its delegate, which it holds in turn, a request still running: nothing but its
  // loop reaches it as the process ends, and a loop that let go of it then would leave it leaked.
  HeldByItsDelegate,
  // Its last reference goes in a completion callback on its delegate queue.
  ReleasedInCallback,
  // Its last reference goes in a call of its cookie store on its own thread.
  ReleasedOnItsThread,
  // Invalidated; the queued invalidation holds its last reference.
  InvalidatedAndCancelled,
  FinishedAndInvalidated,
};

// The exiting process's part: sessions that have each made a TLS connection, left to end in
// each of those ways as the process returns from main.
void EndSessionsWhileExiting(const std::string& server, const std::string& caFile) {
  // Never destroyed: blocks and kept sessions outlive every static the exit destroys.
  static ExitGate& gate = *new ExitGate;
  static auto& kept = *new std::vector<std::shared_ptr<URLSession>>;
  URLSessionConfiguration configuration;
  configuration.additionalCAFile = caFile;
  const URL tile = *URL::fromString(server + "/tile");
  const URL held = *URL::fromString(server + "/held");
  int gated = 0;
  for (SessionEnd end :
       {SessionEnd::KeptToExit, SessionEnd::HeldByItsDelegate, SessionEnd::ReleasedInCallback,
        SessionEnd::ReleasedOnItsThread, SessionEnd::InvalidatedAndCancelled,
        SessionEnd::FinishedAndInvalidated}) {
    for (int copy = 0; copy < 2; ++copy) {
      CAPTURE(static_cast<int>(end));
      auto delegate = std::make_shared<ExitingDelegate>();
      auto cookies = std::make_shared<ReleasingCookieStore>();
      configuration.HTTPCookieStorage = cookies;
      auto session = URLSession::sessionWithConfiguration(configuration, delegate);
      session->dataTaskWithRequest(URLRequest(tile))->resume();
      REQUIRE(delegate->waitForSuccesses(1));
      if (end == SessionEnd::KeptToExit || end == SessionEnd::HeldByItsDelegate) {
        if (end == SessionEnd::KeptToExit) {
          kept.push_back(session);
        } else {
          delegate->holdsItsSession = session;
        }
        session->dataTaskWithRequest(URLRequest(held))->resume();
        continue;
      }
      if (end == SessionEnd::ReleasedInCallback || end == SessionEnd::ReleasedOnItsThread) {
        GatedRelease& release = end == SessionEnd::ReleasedInCallback
                                    ? delegate->releaseInCompletion
                                    : cookies->releaseInQuestion;
        release.arm(session, gate);
        session->dataTaskWithRequest(URLRequest(tile))->resume();
      } else {
        session->delegateQueue()->async([] { gate.pass(); });
        if (end == SessionEnd::InvalidatedAndCancelled) {
          session->invalidateAndCancel();
        } else {
          session->finishTasksAndInvalidate();
        }
      }
      gate.watch(session);
      ++gated;
    }
  }
  REQUIRE(gate.waitForArrivals(gated));
  // Made after the first session, so exit destroys it before it runs the handlers the sessions
  // installed: the held blocks go as the process exits.
  struct OpenAtExit {
    ~OpenAtExit() { gate.open(); }
  };
  static OpenAtExit openAtExit;
}

}  // namespace

// Sessions of every kind end while the process exits: their loops, and the pool threads that
// tear them down, must be done with libcurl and OpenSSL before OpenSSL's exit handler frees its
// state. A fault shows as the copy's sanitizer report or crash.
TEST_CASE(kSessionExitCase) {
  if (const char* server = std::getenv(kSessionExitServerVariable)) {
    const char* caFile = std::getenv(kSessionExitCAVariable);
    REQUIRE(caFile);
    EndSessionsWhileExiting(server, caFile);
    return;
  }
  ScratchRoot root;
  TestCertificates certificates(root);
  LoopbackServer server(certificates.issue("server", {"IP:127.0.0.1"}));
  server.server().Get("/tile", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("tile", "text/plain");
  });
  server.server().Get("/held", [&server](const httplib::Request&, httplib::Response& res) {
    server.waitForRelease();
    res.set_content("late", "text/plain");
  });
  server.start();
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
  ProgramRun run = RunCaseInCopy(
      kSessionExitCase, {std::string(kSessionExitServerVariable) + "=" + base,
                         std::string(kSessionExitCAVariable) + "=" + certificates.caPath()});
  server.release();
  CAPTURE(run.output);
  // Ended by exit with 0: no crash, and no sanitizer report, which sets a failing exit code.
  CHECK(run.status == 0);
  CHECK(run.output.find("Sanitizer") == std::string::npos);
}

}  // namespace platform
