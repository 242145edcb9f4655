#pragma once

// Test support (included by tests only): a context of ours made current for a test's scope, a
// framebuffer with colour, depth and stencil to draw into, a quad drawn through entity states
// the way the entity renderer applies them, and contexts borrowed from a pool at once.

#include <doctest/doctest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "model/matrix4f.h"
#include "platform/gl/gles.h"
#include "renderer/entity_state.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_state.h"
#include "renderer/ios_gl_context.h"
#include "renderer/shader_state.h"
#include "renderer/vertex_data.h"

namespace renderer_gl_test {

using krvcore::renderer::EntityState;
using krvcore::renderer::GLState;
using krvcore::renderer::ShaderState;
using krvcore::renderer::VertexData;

class ScopedKRVContext {
 public:
  // In the system share group, as drawing contexts are, so that names recycled and recovered
  // through the pool are this context's names.
  ScopedKRVContext()
      : context_(KRVIOSGLContext::initWithAPISharegroup(
            kKRVRenderingAPIOpenGLES2,
            krvcore::renderer::GLContextPool::GetGLContextPool()->GetSystemSharegroup())) {
    REQUIRE(context_ != nullptr);
    REQUIRE(KRVIOSGLContext::setCurrentContext(context_));
    REQUIRE(GLState::Current() == context_->glState());
  }
  ~ScopedKRVContext() { KRVIOSGLContext::setCurrentContext(nullptr); }
  ScopedKRVContext(const ScopedKRVContext&) = delete;
  ScopedKRVContext& operator=(const ScopedKRVContext&) = delete;

  GLState* state() const { return context_->glState(); }
  const std::shared_ptr<KRVIOSGLContext>& context() const { return context_; }

 private:
  std::shared_ptr<KRVIOSGLContext> context_;
};

// Colour texture plus a packed depth-stencil renderbuffer, bound through the state cache.
class ScopedRenderFramebuffer {
 public:
  ScopedRenderFramebuffer(GLState* gl, int width, int height) : gl_(gl) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl->GenRenderbuffers(1, &depth_stencil_);
    gl->BindRenderbuffer(depth_stencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    gl->GenFramebuffers(1, &framebuffer_);
    gl->BindFramebuffer(framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_stencil_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth_stencil_);
    REQUIRE(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl->Viewport(0, 0, width, height);
    gl->ClearColor({0, 0, 0, 0});
    gl->ClearStencil(0);
    gl->ClearDepth(1.0f);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  ~ScopedRenderFramebuffer() {
    gl_->BindFramebuffer(0);
    gl_->DeleteFramebuffers(1, &framebuffer_);
    gl_->DeleteRenderbuffers(1, &depth_stencil_);
    glDeleteTextures(1, &texture_);
  }
  ScopedRenderFramebuffer(const ScopedRenderFramebuffer&) = delete;
  ScopedRenderFramebuffer& operator=(const ScopedRenderFramebuffer&) = delete;

 private:
  GLState* gl_;
  GLuint texture_ = 0;
  GLuint depth_stencil_ = 0;
  GLuint framebuffer_ = 0;
};

// Borrows `count` contexts of the pool at once, one per thread, then gives them all back;
// whether each borrower got one.
inline bool BorrowAtOnce(krvcore::renderer::GLContextPool& pool, int count) {
  std::latch all_borrowed(count);
  std::atomic<int> with_context{0};
  std::vector<std::thread> borrowers;
  for (int i = 0; i < count; ++i) {
    borrowers.emplace_back([&] {
      krvcore::renderer::GLContextToken token = pool.UseAGLContext();
      if (token != nullptr) ++with_context;
      all_borrowed.arrive_and_wait();
      pool.ReleaseAGLContext(token);
    });
  }
  for (std::thread& borrower : borrowers) borrower.join();
  return with_context == count;
}

inline std::array<uint8_t, 4> Pixel(int x, int y) {
  std::array<uint8_t, 4> pixel{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

// An axis-aligned quad from (x0, y0) to (x1, y1) at depth z, with a vertex colour and texture
// coordinates 0..1, from client memory at the engine's attribute locations.
inline void DrawQuad(float x0, float y0, float x1, float y1, float z = 0,
                     std::array<float, 4> color = {1, 1, 1, 1}) {
  const float positions[] = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z};
  const float texcoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
  std::vector<float> colors;
  for (int i = 0; i < 4; ++i) colors.insert(colors.end(), color.begin(), color.end());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (GLState* gl = GLState::Current()) gl->BindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, colors.data());
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, texcoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(2);
  glDisableVertexAttribArray(4);
}

// Draws vertex data through a shader state with the identity matrix, so positions are clip
// coordinates; the caller holds both in use.
inline void DrawInClipSpace(VertexData* data, ShaderState* state) {
  state->PreDraw(nullptr, nullptr);
  state->CopyDataToGL(nullptr, nullptr, krvcore::math::Matrix4f::Identity(), 0);
  data->PreDraw(nullptr, nullptr);
  data->Draw(nullptr);
  data->PostDraw(nullptr);
  state->PostDraw(nullptr, nullptr);
}

// Switches a slot from one state to the next the way the entity renderer does.
inline void SwitchState(EntityState* from, EntityState* to) {
  if (from == to) return;
  if (from != nullptr) from->PostDraw(nullptr, to);
  if (to != nullptr) to->PreDraw(nullptr, from);
}

}  // namespace renderer_gl_test
