#include "platform/gl/gl_context.h"

#include <utility>

#include "platform/foundation/log_sink.h"
#include "platform/gl/egl_display.h"
#include "platform/gl/egl_exit.h"

namespace platform {

// The calling thread's current context. Holding it strongly is what keeps a current context
// alive; at thread exit the context is released from EGL before the last reference goes, so
// that its destruction never meets a context that is still current. While a context is current
// the slot also holds a span of the thread's EGL use, so that the process's exit waits for the
// thread to let it go.
class GLContextThreadSlot {
 public:
  ~GLContextThreadSlot() {
    if (raw == nullptr) return;
    ScopedEGLUse use;  // nested in the slot's own span: never refused
    const EGLDisplayConnection* connection = EGLDisplayConnection::Shared();
    eglMakeCurrent(connection->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    raw = nullptr;
    owner.reset();
    eglReleaseThread();
    countUse();
  }

  // Points the slot at context after EGL has switched, and counts the thread's use to match; the
  // reference that is given up last, so that a destructor it triggers sees the slot already
  // pointing at the new context.
  void assign(GLContext* context, std::shared_ptr<GLContext> strong) {
    raw = context;
    std::shared_ptr<GLContext> previous = std::exchange(owner, std::move(strong));
    previous.reset();
    countUse();
  }

  // Brings the slot's span in line with whether a context is current. Called inside a span of
  // the caller's, where beginning another cannot be refused.
  void countUse() {
    const bool current = raw != nullptr;
    if (current == counted) return;
    if (current) {
      counted = BeginEGLUse();
    } else {
      EndEGLUse();
      counted = false;
    }
  }

  static bool makeCurrent(const EGLDisplayConnection* connection, const GLContext* context) {
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext egl = context != nullptr ? context->context_ : EGL_NO_CONTEXT;
    return eglMakeCurrent(connection->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, egl) == EGL_TRUE;
  }

  GLContext* raw = nullptr;
  std::shared_ptr<GLContext> owner;
  bool counted = false;
};

namespace {

thread_local GLContextThreadSlot tCurrent;

const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

}  // namespace

std::shared_ptr<GLContext> GLContext::create(std::shared_ptr<GLShareGroup> sharegroup,
                                             std::optional<Error>* error) {
  std::shared_ptr<GLContext> context(new GLContext(std::move(sharegroup), error));
  if (!context->isValid()) return nullptr;
  return context;
}

GLContext::GLContext(std::shared_ptr<GLShareGroup> sharegroup, std::optional<Error>* error) {
  std::optional<Error> failure;
  ScopedEGLUse use;
  const EGLDisplayConnection* connection =
      use.began() ? EGLDisplayConnection::Shared(&failure) : nullptr;
  if (!use.began()) failure = EGLClosedForExitError();
  if (connection != nullptr && sharegroup == nullptr) sharegroup = GLShareGroup::create(&failure);
  if (connection != nullptr && sharegroup != nullptr) {
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext context =
        eglCreateContext(connection->display(), connection->config(),
                         static_cast<EGLContext>(sharegroup->anchorContext()), kContextAttributes);
    if (context != EGL_NO_CONTEXT) {
      context_ = context;
      sharegroup_ = std::move(sharegroup);
      return;
    }
    failure = Error::withDescription(kGLErrorDomain, kGLErrorContextCreation,
                                     "cannot create an OpenGL ES 2.0 context (" +
                                         EGLDisplayConnection::ErrorName(eglGetError()) + ")");
  }
  LogSink::Log("GLContext: " + (failure ? failure->localizedDescription() : std::string()));
  if (error != nullptr) *error = std::move(failure);
}

GLContext::~GLContext() {
  // Once the process exits, a context another thread lets go of is left to the process's end.
  ScopedEGLUse use;
  if (context_ != nullptr && use.began()) {
    eglDestroyContext(EGLDisplayConnection::Shared()->display(), static_cast<EGLContext>(context_));
  }
}

bool GLContext::setCurrent(const std::shared_ptr<GLContext>& context) {
  if (context.get() == tCurrent.raw && context == tCurrent.owner) return true;
  if (context == nullptr && tCurrent.raw == nullptr) return true;
  if (context != nullptr && !context->isValid()) {
    LogSink::Log("GLContext: cannot make an invalid context current");
    return false;
  }
  ScopedEGLUse use;
  if (!use.began()) {
    LogSink::Log("GLContext: cannot make a context current: " +
                 EGLClosedForExitError().localizedDescription());
    return false;
  }
  if (context == nullptr) {
    GLContextThreadSlot::makeCurrent(EGLDisplayConnection::Shared(), nullptr);
    tCurrent.assign(nullptr, nullptr);
    return true;
  }
  if (!GLContextThreadSlot::makeCurrent(EGLDisplayConnection::Shared(), context.get())) {
    // EGL keeps the previous context current when the switch fails (a context current on
    // another thread gives EGL_BAD_ACCESS), so the slot stays as it was.
    LogSink::Log("GLContext: cannot make the context current (" +
                 EGLDisplayConnection::ErrorName(eglGetError()) + ")");
    return false;
  }
  tCurrent.assign(context.get(), context);
  return true;
}

std::shared_ptr<GLContext> GLContext::current() { return tCurrent.owner; }

GLContext* GLContext::currentUnretained() { return tCurrent.raw; }

bool GLContext::performWhileCurrent(const std::function<void()>& body) {
  if (tCurrent.raw == this) {
    body();
    return true;
  }
  if (!isValid()) return false;
  ScopedEGLUse use;
  if (!use.began()) return false;
  const EGLDisplayConnection* connection = EGLDisplayConnection::Shared();
  EGLDisplay display = connection->display();
  // Whatever was current is put back afterwards, whether it is one of ours or not.
  EGLDisplay previousDisplay = eglGetCurrentDisplay();
  EGLContext previousContext = eglGetCurrentContext();
  EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
  EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
  GLContext* previousRaw = tCurrent.raw;
  std::shared_ptr<GLContext> previousOwner = tCurrent.owner;
  if (!GLContextThreadSlot::makeCurrent(connection, this)) {
    LogSink::Log("GLContext: cannot make the context current (" +
                 EGLDisplayConnection::ErrorName(eglGetError()) + ")");
    return false;
  }
  tCurrent.raw = this;
  tCurrent.owner = weak_from_this().lock();
  tCurrent.countUse();

  struct Restore {
    EGLDisplay display, previousDisplay;
    EGLContext context;
    EGLSurface draw, read;
    GLContext* raw;
    std::shared_ptr<GLContext> owner;
    ~Restore() {
      if (context == EGL_NO_CONTEXT) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      } else {
        eglMakeCurrent(previousDisplay, draw, read, context);
      }
      tCurrent.raw = raw;
      tCurrent.countUse();
      std::shared_ptr<GLContext> self = std::exchange(tCurrent.owner, std::move(owner));
    }
  } restore{display,      previousDisplay, previousContext,         previousDraw,
            previousRead, previousRaw,     std::move(previousOwner)};
  body();
  return true;
}

}  // namespace platform
