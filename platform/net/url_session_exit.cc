#include "platform/net/url_session_exit.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/exit_waited_work.h"

namespace platform {

namespace {

// How long exit waits for the loops: a loop ends within one pass over its transfers, so this only
// keeps a loop stuck in a callback from hanging the process's end.
constexpr auto kSessionLoopExitWait = std::chrono::seconds(10);

// The loops not yet ended.
ExitWaitedWork& SessionLoops() {
  static ExitWaitedWork& loops = *new ExitWaitedWork(kSessionLoopExitWait);
  return loops;
}

void EndSessionLoopsAtExit() { SessionLoops().finish(); }

}  // namespace

void InitializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libcurl has OpenSSL install its exit handler here (unless something in the process did so
    // before); a handler installed after it runs before it, while OpenSSL is whole.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit(EndSessionLoopsAtExit);
  });
}

bool URLSessionLoopStarted(URLSessionLoop& loop) {
  return SessionLoops().start(&loop, [&loop] { loop.stopForExit(); });
}

void URLSessionLoopEnded(URLSessionLoop& loop) { SessionLoops().end(&loop); }

}  // namespace platform
