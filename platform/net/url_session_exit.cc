#include "platform/net/url_session_exit.h"

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

namespace {

// How long exit waits for the loops: a loop ends within one pass over its transfers, so this only
// keeps a loop stuck in a callback from hanging the process's end.
constexpr auto kSessionLoopExitWait = std::chrono::seconds(10);

// The loops not yet ended, each with the process it runs in: a child made by fork has none of its
// parent's threads, and exit there waits only for its own. Never destroyed: loops end on other
// threads while exit destroys static objects.
struct SessionLoopRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  std::map<URLSessionLoop*, pid_t> running;
  bool exiting = false;

  bool anyRunningIn(pid_t process) const {
    for (const auto& [loop, owner] : running) {
      if (owner == process) return true;
    }
    return false;
  }
};

SessionLoopRegistry& SessionLoops() {
  static SessionLoopRegistry& registry = *new SessionLoopRegistry;
  return registry;
}

void EndSessionLoopsAtExit() {
  SessionLoopRegistry& registry = SessionLoops();
  const pid_t process = getpid();
  std::unique_lock lock(registry.mutex);
  registry.exiting = true;
  for (const auto& [loop, owner] : registry.running) {
    if (owner == process) loop->stop();
  }
  registry.ended.wait_for(lock, kSessionLoopExitWait,
                          [&] { return !registry.anyRunningIn(process); });
}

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
  SessionLoopRegistry& registry = SessionLoops();
  std::lock_guard lock(registry.mutex);
  if (registry.exiting) return false;
  registry.running[&loop] = getpid();
  return true;
}

void URLSessionLoopEnded(URLSessionLoop& loop) {
  SessionLoopRegistry& registry = SessionLoops();
  std::lock_guard lock(registry.mutex);
  if (registry.running.erase(&loop) > 0) registry.ended.notify_all();
}

}  // namespace platform
