#include "renderer/gl_render_target.h"

#include <doctest/doctest.h>

#include "platform/gl/gl_extensions.h"
#include "platform/gl/gl_layer.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/fixed_function_states.h"
#include "renderer/gl_render_test_support.h"

namespace gl_render_target_cases {

using namespace krvcore::renderer;
using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::renderer::ios::GLRenderTarget;
using renderer_gl_test::ScopedKRVContext;

namespace {

std::shared_ptr<platform::GLLayer> LayerOfSize(double width, double height) {
  auto layer = std::make_shared<platform::GLLayer>();
  layer->setBounds(platform::Rect(0, 0, width, height));
  return layer;
}

}  // namespace

TEST_CASE("GL target on a layer clears and presents its frame") {
  ScopedKRVContext scope;
  auto layer = LayerOfSize(16, 8);
  reffed_ptr<GLRenderTarget> target(
      new GLRenderTarget(layer, GLRenderTarget::kDepth24, GLRenderTarget::kStencil8, 16, 8, 1),
      kAdoptRef);
  REQUIRE(target->UsingRef());
  target->SetClearColor({0, 0, 1, 1});
  target->FrameStart();
  REQUIRE(target->framebuffer() != 0);
  CHECK(target->has_depth());
  CHECK(target->has_stencil());
  if (platform::GLExtensions::Shared().hasPackedDepthStencil()) {
    CHECK(target->packed_depth_stencil_renderbuffer() != 0);
    CHECK(target->depth_renderbuffer() == 0);
  }
  // A scissored clear marks one corner, so the frame's orientation is checked too.
  scope.state()->Scissor(0, 0, 1, 1);
  scope.state()->EnableScissorTest();
  scope.state()->ClearColor({1, 0, 0, 1});
  scope.state()->Clear(GL_COLOR_BUFFER_BIT);
  scope.state()->DisableScissorTest();
  target->FrameEnd();
  std::shared_ptr<const platform::GLFrame> frame = layer->lastPresentedFrame();
  REQUIRE(frame != nullptr);
  CHECK(frame->width() == 16);
  CHECK(frame->height() == 8);
  CHECK(frame->rgbaAt(8, 4) == 0x0000FFFFu);
  // GL's first row is the bottom one; frames run top to bottom.
  CHECK(frame->rgbaAt(0, 7) == 0xFF0000FFu);

  SUBCASE("a new size rebuilds the framebuffer from the layer") {
    layer->setBounds(platform::Rect(0, 0, 4, 6));
    target->SetSize(4, 6);
    CHECK(target->framebuffer() == 0);
    target->FrameStart();
    target->FrameEnd();
    frame = layer->lastPresentedFrame();
    REQUIRE(frame != nullptr);
    CHECK(frame->width() == 4);
    CHECK(frame->height() == 6);
  }
  SUBCASE("without presenting the layer keeps its frame") {
    target->set_present(false);
    target->FrameStart();
    target->FrameEnd();
    CHECK(layer->lastPresentedFrame() == frame);
  }
  target->UsingUnref();
  CHECK(target->framebuffer() == 0);
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL target depth and stencil formats") {
  ScopedKRVContext scope;
  auto layer = LayerOfSize(4, 4);
  SUBCASE("16-bit depth is a renderbuffer of its own") {
    reffed_ptr<GLRenderTarget> target(
        new GLRenderTarget(layer, GLRenderTarget::kDepth16, GLRenderTarget::kStencilNone, 4, 4, 1),
        kAdoptRef);
    REQUIRE(target->UsingRef());
    target->FrameStart();
    CHECK(target->framebuffer() != 0);
    CHECK(target->packed_depth_stencil_renderbuffer() == 0);
    CHECK(target->depth_renderbuffer() != 0);
    CHECK(target->stencil_renderbuffer() == 0);
    target->FrameEnd();
    target->UsingUnref();
  }
  SUBCASE("no depth and no stencil") {
    reffed_ptr<GLRenderTarget> target(new GLRenderTarget(layer, GLRenderTarget::kDepthNone,
                                                         GLRenderTarget::kStencilNone, 4, 4, 1),
                                      kAdoptRef);
    REQUIRE(target->UsingRef());
    target->FrameStart();
    CHECK(target->framebuffer() != 0);
    CHECK_FALSE(target->has_depth());
    CHECK(target->depth_renderbuffer() == 0);
    target->FrameEnd();
    CHECK(layer->lastPresentedFrame() != nullptr);
    target->UsingUnref();
  }
  SUBCASE("a layer without pixels gives no framebuffer") {
    auto empty = LayerOfSize(0, 0);
    reffed_ptr<GLRenderTarget> target(
        new GLRenderTarget(empty, GLRenderTarget::kDepth24, GLRenderTarget::kStencil8, 0, 0, 1),
        kAdoptRef);
    target->FrameStart();
    CHECK(target->framebuffer() == 0);
    CHECK(target->color_renderbuffer() == 0);
    target->FrameEnd();
    CHECK(empty->lastPresentedFrame() == nullptr);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

namespace {

// Marks the left half of the bound framebuffer in the stencil buffer, then fills the whole of it
// with green where the stencil is marked: only a working stencil buffer leaves the right half
// as cleared.
void DrawThroughStencilMask(GLState* gl) {
  reffed_ptr<ColoredShaderState> green(new ColoredShaderState({0, 1, 0, 1}), kAdoptRef);
  REQUIRE(green->UsingRef());
  green->PreDraw(nullptr, nullptr);
  green->CopyDataToGL(nullptr, nullptr, krvcore::math::Matrix4f::Identity(), nullptr);
  gl->EnableStencilTest();
  gl->StencilMask(0xFF);
  gl->StencilFunc(GL_ALWAYS, 1, 0xFF);
  gl->StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  gl->ColorMask(false, false, false, false);
  renderer_gl_test::DrawQuad(-1, -1, 0, 1);
  gl->ColorMask(true, true, true, true);
  gl->StencilFunc(GL_EQUAL, 1, 0xFF);
  gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  renderer_gl_test::DrawQuad(-1, -1, 1, 1);
  gl->DisableStencilTest();
  green->PostDraw(nullptr, nullptr);
  green->UsingUnref();
}

// The presented frame of DrawThroughStencilMask over a blue clear, 8 x 4 pixels.
void CheckStencilMaskedFrame(const platform::GLLayer& layer) {
  std::shared_ptr<const platform::GLFrame> frame = layer.lastPresentedFrame();
  REQUIRE(frame != nullptr);
  CHECK(frame->rgbaAt(1, 2) == 0x00FF00FFu);
  CHECK(frame->rgbaAt(6, 2) == 0x0000FFFFu);
}

// A depth state in use, as an entity of a renderer holding one makes it, for a scope.
class DepthStateInUse {
 public:
  DepthStateInUse() : state_(new DepthBufferState(GL_LESS), kAdoptRef) {
    REQUIRE(state_->UsingRef());
  }
  ~DepthStateInUse() { state_->UsingUnref(); }

 private:
  reffed_ptr<DepthBufferState> state_;
};

}  // namespace

TEST_CASE("GL target with depth and stencil is complete and its stencil works") {
  ScopedKRVContext scope;
  const bool packing = platform::GLExtensions::Shared().hasPackedDepthStencil();
  struct Case {
    const char* label;
    GLRenderTarget::DepthBufferFormat depth;
  };
  // 16-bit depth with a separate 8-bit stencil is what drivers without packing get; drivers that
  // refuse the separate pair get the packed buffer instead.
  for (const Case& c : {Case{"16-bit depth", GLRenderTarget::kDepth16},
                        Case{"24-bit depth", GLRenderTarget::kDepth24}}) {
    INFO(c.label);
    auto layer = LayerOfSize(8, 4);
    reffed_ptr<GLRenderTarget> target(
        new GLRenderTarget(layer, c.depth, GLRenderTarget::kStencil8, 8, 4, 1), kAdoptRef);
    REQUIRE(target->UsingRef());
    target->SetClearColor({0, 0, 1, 1});
    target->set_culling_mode(RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    // The target's own depth test is off: an entity's depth state is what asks for depth.
    DepthStateInUse depthInUse;
    target->FrameStart();
    REQUIRE(target->framebuffer() != 0);
    CHECK(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    CHECK(target->has_depth());
    CHECK(target->has_stencil());
    const bool separate = target->depth_renderbuffer() != 0 && target->stencil_renderbuffer() != 0;
    CHECK(separate != (target->packed_depth_stencil_renderbuffer() != 0));
    if (packing && c.depth == GLRenderTarget::kDepth24) CHECK_FALSE(separate);
    target->PreDraw(nullptr);
    DrawThroughStencilMask(scope.state());
    target->FrameEnd();
    CheckStencilMaskedFrame(*layer);
    target->UsingUnref();
    CHECK(target->packed_depth_stencil_renderbuffer() == 0);
    CHECK(target->depth_renderbuffer() == 0);
    CHECK(target->stencil_renderbuffer() == 0);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

TEST_CASE("GL target holds a depth buffer only while a frame can test depth") {
  ScopedKRVContext scope;
  auto layer = LayerOfSize(8, 4);
  reffed_ptr<GLRenderTarget> target(
      new GLRenderTarget(layer, GLRenderTarget::kDepth24, GLRenderTarget::kStencil8, 8, 4, 1),
      kAdoptRef);
  REQUIRE(target->UsingRef());
  target->SetClearColor({0, 0, 1, 1});
  target->set_culling_mode(RenderTarget::kCullNone);
  // Draws a frame through the stencil (with the target's depth test off: the mask's two quads
  // lie at the same depth) and checks what the target held during it.
  auto frameWithDepth = [&](bool depth) {
    target->FrameStart();
    REQUIRE(target->framebuffer() != 0);
    CHECK(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    CHECK(target->has_stencil());
    CHECK(target->has_depth() == depth);
    if (!depth) {
      // Stencil alone, or the packed buffer where a driver refuses stencil alone.
      CHECK((target->stencil_renderbuffer() != 0) !=
            (target->packed_depth_stencil_renderbuffer() != 0));
      CHECK(target->depth_renderbuffer() == 0);
    }
    target->PreDraw(nullptr);
    if (target->depth_test_enabled()) {
      target->FrameEnd();
      return;
    }
    DrawThroughStencilMask(scope.state());
    target->FrameEnd();
    CheckStencilMaskedFrame(*layer);
  };

  SUBCASE("the target's own depth test keeps it") { frameWithDepth(true); }
  SUBCASE("with the depth test off it comes and goes with the depth states in use") {
    target->set_depth_test_enabled(false);
    // A driver that refuses stencil alone keeps the packed buffer's depth throughout.
    target->FrameStart();
    const bool stencilAlone = target->stencil_renderbuffer() != 0;
    target->FrameEnd();
    const uint32_t colour = target->color_renderbuffer();
    frameWithDepth(!stencilAlone);
    {
      DepthStateInUse depthInUse;
      frameWithDepth(true);
      frameWithDepth(true);
    }
    frameWithDepth(!stencilAlone);
    // Only the depth and stencil were swapped: the colour buffer and its layer stayed.
    CHECK(target->color_renderbuffer() == colour);
  }
  target->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace gl_render_target_cases
