#include "renderer/gl_scoped_context.h"

#include "renderer/ios_gl_context.h"

namespace krvcore {
namespace renderer {

GLScopedContext::GLScopedContext(std::shared_ptr<KRVIOSGLContext> context)
    : context_(std::move(context)), previous_(platform::GLContext::current()) {
  switched_ = KRVIOSGLContext::setCurrentContext(context_);
}

// Restoring through KRVIOSGLContext keeps the thread's state in step for every kind of previous
// context: its own state for ours, none for a foreign one or for no context.
GLScopedContext::~GLScopedContext() {
  if (switched_) KRVIOSGLContext::setCurrentContext(previous_);
}

}  // namespace renderer
}  // namespace krvcore
