/*
 * Draws into a platform layer through a framebuffer built lazily at frame start. A colour
 * renderbuffer gets its storage from the layer through the current context. Depth and stencil
 * renderbuffers are chosen from the formats asked for and from whether anything tests depth. The
 * framebuffer is deleted when the size changes or the resource goes unused, and FrameStart builds
 * it again. FrameEnd discards depth and stencil where the driver allows it, then presents the
 * colour renderbuffer.
 */
#include "renderer/gl_render_target.h"

#include <utility>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
#include "renderer/fixed_function_states.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {
namespace ios {

GLRenderTarget::GLRenderTarget(std::shared_ptr<platform::GLLayer> layer,
                               DepthBufferFormat depth_format, StencilBufferFormat stencil_format,
                               int32_t width, int32_t height, float scale)
    : RenderTarget(width, height, scale),
      layer_(std::move(layer)),
      depth_format_(depth_format),
      stencil_format_(stencil_format) {}

GLRenderTarget::~GLRenderTarget() = default;

void GLRenderTarget::SetSize(int32_t width, int32_t height) {
  // The layer's storage has the old size; the next frame start asks it again.
  if (width != this->width() || height != this->height()) DeleteFramebuffer();
  RenderTarget::SetSize(width, height);
}

// Creates, sizes and attaches one renderbuffer to the framebuffer bound now, and answers its name
// so it can be deleted later; a current GLState and the target's framebuffer bound are needed.
uint32_t GLRenderTarget::AttachRenderbuffer(uint32_t format, uint32_t attachment, int32_t width,
                                            int32_t height) {
  GLState* gl = GLState::Current();
  uint32_t name = 0;
  gl->GenRenderbuffers(1, &name);
  gl->BindRenderbuffer(name);
  glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
  return name;
}

void GLRenderTarget::AttachPackedDepthStencil(int32_t width, int32_t height) {
  // One renderbuffer fills both the depth and the stencil attachment points; only
  // packed_renderbuffer_ records it, so one deletion frees both.
  packed_renderbuffer_ =
      AttachRenderbuffer(GL_DEPTH24_STENCIL8_OES, GL_DEPTH_ATTACHMENT, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            packed_renderbuffer_);
}

bool GLRenderTarget::WantsDepth() const {
  // Depth is wanted only with a depth format and either this target's depth test or some
  // DepthBufferState in use.
  return depth_format_ != kDepthNone && (depth_test_enabled() || DepthBufferState::AnyInUse());
}

void GLRenderTarget::AttachDepthAndStencil() {
  GLState* gl = GLState::Current();
  // A depth buffer nothing tests is a full-screen buffer for nothing: at 4 bytes a pixel the
  // packed one is as large as the colour buffer, the stencil alone a quarter of it.
  depth_wanted_ = WantsDepth();
  // An unwanted depth is treated as none whatever the format; depth_wanted_ keeps the decision, so
  // FrameStart can see it change.
  const DepthBufferFormat depth = depth_wanted_ ? depth_format_ : kDepthNone;
  has_stencil_ = stencil_format_ != kStencilNone;
  has_depth_ = depth != kDepthNone;

  const bool packing = platform::GLExtensions::Shared().hasPackedDepthStencil();
  // Packing needs exactly 24-bit depth with 8-bit stencil; for example kDepth16 with kStencil8
  // gets two separate buffers.
  if (packing && stencil_format_ == kStencil8 && depth == kDepth24) {
    AttachPackedDepthStencil(attached_width_, attached_height_);
  } else {
    if (depth != kDepthNone) {
      depth_renderbuffer_ = AttachRenderbuffer(
          depth == kDepth16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24_OES,
          GL_DEPTH_ATTACHMENT, attached_width_, attached_height_);
    }
    if (stencil_format_ != kStencilNone) {
      stencil_renderbuffer_ = AttachRenderbuffer(GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT,
                                                 attached_width_, attached_height_);
    }
  }
  // Some drivers (Mesa among them) refuse a framebuffer whose depth and stencil are separate
  // renderbuffers. The packed format holds both, with at least the depth asked for, so a
  // target that wants both still gets a complete framebuffer where packing is available.
  if (packing && depth_renderbuffer_ != 0 && stencil_renderbuffer_ != 0 &&
      glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    const uint32_t separate[2] = {depth_renderbuffer_, stencil_renderbuffer_};
    // Both separate buffers are deleted before the packed one replaces them, so neither is left
    // allocated.
    gl->DeleteRenderbuffers(2, separate);
    depth_renderbuffer_ = 0;
    stencil_renderbuffer_ = 0;
    AttachPackedDepthStencil(attached_width_, attached_height_);
  }
  // A driver that refuses stencil alone gets the packed buffer.
  if (packing && depth == kDepthNone && stencil_renderbuffer_ != 0 &&
      glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    gl->DeleteRenderbuffers(1, &stencil_renderbuffer_);
    stencil_renderbuffer_ = 0;
    // The packed buffer carries depth too, so has_depth_ now follows the configured depth format.
    has_depth_ = depth_format_ != kDepthNone;
    AttachPackedDepthStencil(attached_width_, attached_height_);
  }
}

void GLRenderTarget::DetachDepthAndStencil() {
  // Only depth and stencil are detached; the colour attachment and the framebuffer binding stay as
  // they are.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  const uint32_t renderbuffers[3] = {packed_renderbuffer_, depth_renderbuffer_,
                                     stencil_renderbuffer_};
  // All three slots are passed; any buffer not made holds 0 there.
  GLState::Current()->DeleteRenderbuffers(3, renderbuffers);
  packed_renderbuffer_ = 0;
  depth_renderbuffer_ = 0;
  stencil_renderbuffer_ = 0;
  // Cleared, so FrameEnd discards nothing until AttachDepthAndStencil sets them again.
  has_depth_ = false;
  has_stencil_ = false;
}

bool GLRenderTarget::CreateFramebuffer() {
  GLState* gl = GLState::Current();
  platform::GLContext* context = platform::GLContext::currentUnretained();
  // Answers false when a framebuffer already exists, when no state or context is current, or when
  // there is no layer.
  if (framebuffer_ != 0 || gl == nullptr || context == nullptr || layer_ == nullptr) return false;
  gl->GenFramebuffers(1, &framebuffer_);
  gl->BindFramebuffer(framebuffer_);
  gl->GenRenderbuffers(1, &color_renderbuffer_);
  gl->BindRenderbuffer(color_renderbuffer_);
  // The layer supplies the colour storage; when it refuses, both names are deleted and zeroed, so
  // the next FrameStart tries again.
  if (!context->renderbufferStorage(GL_RENDERBUFFER, layer_)) {
    gl->DeleteRenderbuffers(1, &color_renderbuffer_);
    gl->DeleteFramebuffers(1, &framebuffer_);
    color_renderbuffer_ = 0;
    framebuffer_ = 0;
    return false;
  }
  GLint width = 0;
  GLint height = 0;
  // The size is read from the layer-backed storage, not from width() and height(), so depth and
  // stencil match the colour buffer.
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            color_renderbuffer_);
  attached_width_ = width;
  attached_height_ = height;
  AttachDepthAndStencil();
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // An incomplete framebuffer is deleted whole, and the next frame builds it again.
    DeleteFramebuffer();
    return false;
  }
  return true;
}

void GLRenderTarget::DeleteFramebuffer() {
  if (framebuffer_ == 0) return;
  GLState* gl = GLState::Current();
  platform::GLContext* context = platform::GLContext::currentUnretained();
  if (gl == nullptr) return;  // The names belong to a context that is not current here.
  gl->DeleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
  // The colour renderbuffer is bound so that the null storage call applies to it before it is
  // deleted.
  gl->BindRenderbuffer(color_renderbuffer_);
  if (context != nullptr) context->renderbufferStorage(GL_RENDERBUFFER, nullptr);
  uint32_t renderbuffers[4] = {color_renderbuffer_, packed_renderbuffer_, depth_renderbuffer_,
                               stencil_renderbuffer_};
  // Names never made are 0 in these four slots.
  gl->DeleteRenderbuffers(4, renderbuffers);
  color_renderbuffer_ = 0;
  packed_renderbuffer_ = 0;
  depth_renderbuffer_ = 0;
  stencil_renderbuffer_ = 0;
}

void GLRenderTarget::FrameStart() {
  // The framebuffer is made on the first frame and after each deletion; a failure is logged on
  // every frame that tries.
  if (framebuffer_ == 0 && !CreateFramebuffer()) {
    KRVCLog("GLRenderTarget::CreateFramebuffer() failed.");
  }
  // With no framebuffer the base FrameStart is skipped as well.
  if (framebuffer_ == 0) return;
  GLState* gl = GLState::Current();
  if (gl != nullptr) {
    gl->BindFramebuffer(framebuffer_);
    // Depth comes and goes with what tests it (3-D buildings); the frame clears it anyway.
    if (WantsDepth() != depth_wanted_) {
      // The buffers are rebuilt only when the need for depth changed since the last attach.
      DetachDepthAndStencil();
      AttachDepthAndStencil();
    }
  }
  RenderTarget::FrameStart();
}

void GLRenderTarget::FrameEnd() {
  RenderTarget::FrameEnd();
  GLState* gl = GLState::Current();
  if (framebuffer_ == 0 || gl == nullptr) return;
  const platform::GLExtensions& extensions = platform::GLExtensions::Shared();
  // Discarding tells the driver the depth and stencil contents need not outlive the frame; it is
  // skipped when neither is attached.
  if (extensions.hasDiscardFramebuffer() && (has_depth_ || has_stencil_)) {
    // OpenGL ES 2.0 has no separate read framebuffer: the draw target is GL_FRAMEBUFFER.
    const GLenum attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    extensions.glDiscardFramebufferEXT(GL_FRAMEBUFFER, 2, attachments);
  }
  // Presenting acts on the bound renderbuffer, so the colour renderbuffer is bound first; present_
  // lets a target skip presenting.
  gl->BindRenderbuffer(color_renderbuffer_);
  platform::GLContext* context = platform::GLContext::currentUnretained();
  if (present_ && context != nullptr) context->presentRenderbuffer(GL_RENDERBUFFER);
}

void GLRenderTarget::DidStopUsingResource() {
  // The GL objects go before the base class's own handling.
  DeleteFramebuffer();
  RenderTarget::DidStopUsingResource();
}

std::string GLRenderTarget::StringValue() const {
  // The short class name in angle brackets.
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
