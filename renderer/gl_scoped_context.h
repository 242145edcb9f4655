#pragma once

#include <memory>

#include "platform/gl/gl_context.h"

class KRVIOSGLContext;

namespace krvcore {
namespace renderer {

// Switches the calling thread to a context for a scope and back to whatever was current before
// (with the matching GL state when that was one of ours; with none for a foreign context).
class GLScopedContext {
 public:
  explicit GLScopedContext(std::shared_ptr<KRVIOSGLContext> context);
  ~GLScopedContext();
  GLScopedContext(const GLScopedContext&) = delete;
  GLScopedContext& operator=(const GLScopedContext&) = delete;

  // Whether the switch took place.
  bool is_current() const { return switched_; }

 private:
  std::shared_ptr<KRVIOSGLContext> context_;
  std::shared_ptr<platform::GLContext> previous_;
  bool switched_ = false;
};

}  // namespace renderer
}  // namespace krvcore
