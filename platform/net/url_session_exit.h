#pragma once

namespace platform {

// A thread that drives libcurl for a URL session, as the process's exit sees it.
//
// libcurl sets up OpenSSL, whose exit handler frees OpenSSL's locks and tables. A session's loop
// that still ran then (a session kept for the life of the process, or one whose last reference
// went on the loop's own thread, which then ends by itself), or whose session a thread of the
// dispatch pool was still tearing down (a callback or an invalidation that dropped the last
// reference as the process returned from main), would reach into freed memory. So each loop is
// counted here from its making until it has freed everything of libcurl and OpenSSL it held, or
// has stopped for good; exit stops every loop and waits for them before OpenSSL's handler runs.
// A loop stopped by exit frees nothing and makes no further call: what it holds, transfers under
// way among them, stays as it is for the process's end to take.
class URLSessionLoop {
 public:
  // At the process's exit: the loop makes no further libcurl call, then calls
  // URLSessionLoopEnded and never returns. Any thread, any number of times; it only asks.
  virtual void stopForExit() = 0;

 protected:
  ~URLSessionLoop() = default;
};

// Sets up libcurl for the process on the first call (any thread).
void InitializeCurlOnce();

// Counts the loop among those exit stops. False once the process has begun to exit: the loop must
// stop at once, before it makes a connection.
bool URLSessionLoopStarted(URLSessionLoop& loop);

// The loop has freed everything of libcurl it held, or stopped for the process's exit (calling it
// again does nothing).
void URLSessionLoopEnded(URLSessionLoop& loop);

}  // namespace platform
