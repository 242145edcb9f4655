/*
 * Makes a GL share group by creating an OpenGL ES 2.0 anchor context on the shared EGL display,
 * which the group's later contexts share with. Both creation and destruction run inside
 * ScopedEGLUse and give up when it does not begin; creation then reports EGLClosedForExitError.
 */
#include "platform/gl/gl_share_group.h"

#include "platform/gl/egl_display.h"
#include "platform/gl/egl_exit.h"

namespace platform {
namespace {

const EGLint kAnchorContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

}  // namespace

std::shared_ptr<GLShareGroup> GLShareGroup::create(std::optional<Error>* error) {
  ScopedEGLUse use;
  if (!use.began()) {
    if (error != nullptr) *error = EGLClosedForExitError();
    return nullptr;
  }
  const EGLDisplayConnection* connection = EGLDisplayConnection::Shared(error);
  if (connection == nullptr) return nullptr;
  // eglCreateContext creates a context for the currently bound API, so ES is bound first;
  // EGL_NO_CONTEXT as the share argument starts a new set of shared objects.
  eglBindAPI(EGL_OPENGL_ES_API);
  EGLContext anchor = eglCreateContext(connection->display(), connection->config(), EGL_NO_CONTEXT,
                                       kAnchorContextAttributes);
  if (anchor == EGL_NO_CONTEXT) {
    if (error != nullptr) {
      *error = Error::withDescription(kGLErrorDomain, kGLErrorContextCreation,
                                      "cannot create an OpenGL ES 2.0 context (" +
                                          EGLDisplayConnection::ErrorName(eglGetError()) + ")");
    }
    return nullptr;
  }
  return std::shared_ptr<GLShareGroup>(new GLShareGroup(anchor));
}

GLShareGroup::~GLShareGroup() {
  // Once the process exits, a group another thread lets go of is left to the process's end.
  ScopedEGLUse use;
  if (!use.began()) return;
  eglDestroyContext(EGLDisplayConnection::Shared()->display(), static_cast<EGLContext>(anchor_));
}

}  // namespace platform
