#pragma once

#include "platform/foundation/error.h"

namespace platform {

// The threads that use EGL, as the process's exit sees them.
//
// libEGL tears its state down in its library destructor as the process exits, and with it the
// driver it loaded: an EGL call made then on another thread uses destroyed locks, and GL drawn
// with a context still current runs into a driver that is gone. A tile still being built on a
// pooled context as an application returned from main did exactly that. So a thread is counted
// from the moment it begins to use EGL to the moment it is done with it, a context current on
// it counting as use, and exit waits until the other threads are done, then lets none begin.
// Exit's own thread goes on: it tears the process's objects down before libEGL does.

// Registers the exit handler that waits; called once, right after EGL is initialised. Exit runs
// its handlers in the reverse order of their registration, so this one runs before whatever the
// initialisation set up to run at exit, and before every library destructor, libEGL's among them,
// which run after the handlers registered once the program has started.
void WaitForEGLUseAtExit();

// Begins a span of the calling thread's EGL use; spans nest. False, and nothing begun, once the
// process has begun to exit, unless the thread is inside a span already or is exit's own: the
// caller must then make no EGL call and act as if no context could be had.
[[nodiscard]] bool BeginEGLUse();
// Ends the span that the matching BeginEGLUse began.
void EndEGLUse();

// What a refused caller answers for the EGL work it could not do (kGLErrorProcessExiting).
Error EGLClosedForExitError();

// A span for a scope; check began() before any EGL call.
class ScopedEGLUse {
 public:
  ScopedEGLUse() : began_(BeginEGLUse()) {}
  ~ScopedEGLUse() {
    if (began_) EndEGLUse();
  }
  ScopedEGLUse(const ScopedEGLUse&) = delete;
  ScopedEGLUse& operator=(const ScopedEGLUse&) = delete;

  bool began() const { return began_; }

 private:
  const bool began_;
};

}  // namespace platform
