#pragma once

namespace platform {

// Held, for the length of the call, around every GL call that queues or flushes drawing or moves
// pixels or buffer data on the CPU: draws, clears, flushes, finishes, read-backs, texture and
// buffer uploads and mipmap generation, whichever context and thread make it.
//
// Mesa's software rasteriser, before the CPU writes or reads a resource, asks every context of
// the display whether its queued drawing uses that resource, and walks each context's scenes for
// the answer without any lock of that context. The thread that draws with a context meanwhile
// bins into those scenes and frees their memory when it reuses them. A tile's texture upload on a
// pooled context while the main thread drew a frame therefore read freed memory and brought the
// process down. Uploads taking turns among themselves do not prevent it: an upload must not
// overlap drawing on another context, and drawing must not overlap an upload.
//
// Only GL calls run while it is held, never a wait for anything else, so it cannot close a cycle
// with another lock. Recursive, so that a helper holding it may call another.
class GLDriverLock {
 public:
  GLDriverLock();
  ~GLDriverLock();
  GLDriverLock(const GLDriverLock&) = delete;
  GLDriverLock& operator=(const GLDriverLock&) = delete;
};

}  // namespace platform
