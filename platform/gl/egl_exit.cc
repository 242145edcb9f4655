#include "platform/gl/egl_exit.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/exit_waited_work.h"
#include "platform/gl/egl_display.h"

namespace platform {
namespace {

// How long exit waits for the other threads: a round of GL work (a tile's entities, a texture
// upload) takes far less, so this only keeps a thread that holds a context while it waits for
// something the exiting process never gives from hanging the process's end.
constexpr auto kEGLUseExitWait = std::chrono::seconds(10);

// The calling thread's depth of spans. Its address names the thread among the users, and it is
// plain data so that it outlasts the thread's other thread-local objects: exit destroys those of
// its own thread before it runs the exit handlers.
thread_local int tSpanDepth = 0;
// Set on the thread that runs exit once the handler has run there.
thread_local bool tRunsExit = false;

// How long exit waits for threads that had begun to end when it began: their last steps take
// microseconds.
constexpr auto kEndingThreadExitWait = std::chrono::seconds(1);

// The threads inside a span.
ExitWaitedWork& EGLUsers() {
  static ExitWaitedWork& users = *new ExitWaitedWork(kEGLUseExitWait);
  return users;
}

// A thread that has used EGL frees its per-thread EGL and driver state as it ends, after every
// object of ours on it is gone, and libEGL's teardown at exit frees that state too: the two must
// not meet, even when the thread holds no context (a pool thread retiring when idle). So such a
// thread says when it begins to end; exit waits until the ones that had begun are gone, and one
// that begins after exit has begun never ends (the process's end takes it).
struct EndingEGLThreads {
  std::mutex mutex;
  std::vector<pid_t> ending;
  bool exiting = false;
};

EndingEGLThreads& EndingThreads() {
  static EndingEGLThreads& threads = *new EndingEGLThreads;
  return threads;
}

pid_t ThreadID() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool ThreadIsGone(pid_t thread) {
  return syscall(SYS_tgkill, getpid(), thread, 0) != 0 && errno == ESRCH;
}

// Made on a thread's first span; destroyed when the thread ends (or, on exit's own thread, as exit
// begins).
class EGLThreadEnd {
 public:
  EGLThreadEnd() : thread_(ThreadID()) {}
  ~EGLThreadEnd() {
    EndingEGLThreads& threads = EndingThreads();
    std::unique_lock lock(threads.mutex);
    if (threads.exiting && !tRunsExit) {
      lock.unlock();
      for (;;) pause();
    }
    threads.ending.push_back(thread_);
  }
  EGLThreadEnd(const EGLThreadEnd&) = delete;
  EGLThreadEnd& operator=(const EGLThreadEnd&) = delete;

  void noteUse() const {}

 private:
  const pid_t thread_;
};

thread_local EGLThreadEnd tThreadEnd;

// Exit's own thread is left out: it goes on to libEGL's teardown itself.
void WaitForEndingEGLThreads() {
  EndingEGLThreads& threads = EndingThreads();
  std::vector<pid_t> ending;
  {
    std::lock_guard lock(threads.mutex);
    threads.exiting = true;
    ending.swap(threads.ending);
  }
  const pid_t self = ThreadID();
  const auto deadline = std::chrono::steady_clock::now() + kEndingThreadExitWait;
  for (const pid_t thread : ending) {
    while (thread != self && !ThreadIsGone(thread) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void WaitForOtherEGLUsersAtExit() {
  tRunsExit = true;
  EGLUsers().end(&tSpanDepth);
  EGLUsers().finish();
  WaitForEndingEGLThreads();
}

}  // namespace

void WaitForEGLUseAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(WaitForOtherEGLUsersAtExit); });
}

bool BeginEGLUse() {
  if (tSpanDepth == 0 && !tRunsExit) {
    if (!EGLUsers().start(&tSpanDepth)) return false;
    tThreadEnd.noteUse();
  }
  ++tSpanDepth;
  return true;
}

void EndEGLUse() {
  if (--tSpanDepth == 0) EGLUsers().end(&tSpanDepth);
}

Error EGLClosedForExitError() {
  return Error::withDescription(kGLErrorDomain, kGLErrorProcessExiting,
                                "the process is exiting: EGL is closed to this thread");
}

}  // namespace platform
