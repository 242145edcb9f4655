#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/error.h"
#include "platform/gl/gl_share_group.h"
#include "platform/gl/gles.h"

namespace platform {

class GLLayer;

// An OpenGL ES 2.0 rendering context. Contexts are made current per thread: a thread draws with
// the context it last set, and another thread sees its own (or none). A context can be current
// on one thread at a time. The current context is held strongly by its thread until replaced,
// cleared or the thread ends, so a context is never destroyed while current anywhere.
//
// The engine derives its own context class from this one; the constructor is therefore
// protected, and a subclass checks isValid() after construction the way create() does.
class GLContext : public std::enable_shared_from_this<GLContext> {
 public:
  // A context in the given share group (a new group when null). Null with the reason in error
  // when EGL cannot make one; the failure is also logged.
  static std::shared_ptr<GLContext> create(std::shared_ptr<GLShareGroup> sharegroup = nullptr,
                                           std::optional<Error>* error = nullptr);

  virtual ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  const std::shared_ptr<GLShareGroup>& sharegroup() const { return sharegroup_; }

  // Makes context current on the calling thread; null clears the thread's current context.
  // False (and logged) when the context is invalid or current on another thread, or when the
  // thread had none and the process has begun to exit (platform/gl/egl_exit.h), in which case the
  // thread keeps the context it had.
  static bool setCurrent(const std::shared_ptr<GLContext>& context);
  // The calling thread's current context, or null.
  static std::shared_ptr<GLContext> current();
  // The same without taking a reference. During performWhileCurrent called from a destructor
  // this is the only way to see the context, as no shared pointer to it exists any more.
  static GLContext* currentUnretained();

  // Runs body with this context current on the calling thread and then restores whatever was
  // current before (ours or another EGL context, or none). Works inside a subclass destructor,
  // which is where GL objects owned by the context are released. False when the context could
  // not be made current; body then does not run.
  bool performWhileCurrent(const std::function<void()>& body);

  // Allocates storage for the renderbuffer bound to target (GL_RENDERBUFFER) from the layer:
  // RGBA8 of the layer's pixel size (bounds times contents scale). Null detaches the bound
  // renderbuffer from its layer and drops its storage. This context must be current. False, with
  // nothing attached, when no renderbuffer is bound, the layer has no pixels, the size exceeds
  // GL_MAX_RENDERBUFFER_SIZE or GL cannot allocate it.
  bool renderbufferStorage(GLenum target, const std::shared_ptr<GLLayer>& drawable);

  // Hands the finished frame of the renderbuffer bound to target to its layer: the pixels are
  // read back top-down as RGBA8 and become the layer's last presented frame. This context must
  // be current and the renderbuffer must have its storage from a layer that still exists. The
  // framebuffer binding and pack alignment are left as they were.
  bool presentRenderbuffer(GLenum target);

  // Whether construction made an EGL context; create() answers null for an invalid one.
  bool isValid() const { return context_ != nullptr; }

 protected:
  explicit GLContext(std::shared_ptr<GLShareGroup> sharegroup,
                     std::optional<Error>* error = nullptr);

 private:
  friend class GLContextThreadSlot;

  // The layer whose storage the renderbuffer holds, if any and still alive.
  std::shared_ptr<GLLayer> layerForRenderbuffer(GLuint renderbuffer);
  // Checked precondition of the drawable operations; logs what went wrong.
  bool checkDrawableCall(GLenum target, const char* operation, GLuint* renderbuffer) const;

  std::shared_ptr<GLShareGroup> sharegroup_;
  void* context_ = nullptr;  // EGLContext

  std::mutex drawablesMutex_;
  std::map<GLuint, std::weak_ptr<GLLayer>> drawables_;
};

}  // namespace platform
