#pragma once

// Test support (included by tests only): contexts made current for a test's scope and small
// framebuffers to draw into and read back.

#include <doctest/doctest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gl/gl_context.h"
#include "platform/gl/gles.h"

namespace platform::testing {

// Makes a new context (or the given one) current for the scope and clears the thread's current
// context afterwards, so no test leaks a current context into the next.
class ScopedCurrentContext {
 public:
  explicit ScopedCurrentContext(std::shared_ptr<GLContext> context = GLContext::create())
      : context_(std::move(context)) {
    REQUIRE(context_ != nullptr);
    REQUIRE(GLContext::setCurrent(context_));
  }
  ~ScopedCurrentContext() { GLContext::setCurrent(nullptr); }
  ScopedCurrentContext(const ScopedCurrentContext&) = delete;
  ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

  const std::shared_ptr<GLContext>& context() const { return context_; }

 private:
  std::shared_ptr<GLContext> context_;
};

// A framebuffer with a colour texture of the given size, bound while it lives.
class ScopedTextureFramebuffer {
 public:
  ScopedTextureFramebuffer(int width, int height) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    REQUIRE(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
  }
  ~ScopedTextureFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
  }
  ScopedTextureFramebuffer(const ScopedTextureFramebuffer&) = delete;
  ScopedTextureFramebuffer& operator=(const ScopedTextureFramebuffer&) = delete;

 private:
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
};

// The RGBA bytes of one pixel of the bound framebuffer, in GL's bottom-up coordinates.
inline std::array<uint8_t, 4> ReadPixel(int x, int y) {
  std::array<uint8_t, 4> pixel{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

}  // namespace platform::testing
