#include "renderer/gl_render_target.h"

#include <utility>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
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
  packed_renderbuffer_ =
      AttachRenderbuffer(GL_DEPTH24_STENCIL8_OES, GL_DEPTH_ATTACHMENT, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            packed_renderbuffer_);
}

bool GLRenderTarget::CreateFramebuffer() {
  GLState* gl = GLState::Current();
  platform::GLContext* context = platform::GLContext::currentUnretained();
  if (framebuffer_ != 0 || gl == nullptr || context == nullptr || layer_ == nullptr) return false;
  gl->GenFramebuffers(1, &framebuffer_);
  gl->BindFramebuffer(framebuffer_);
  gl->GenRenderbuffers(1, &color_renderbuffer_);
  gl->BindRenderbuffer(color_renderbuffer_);
  if (!context->renderbufferStorage(GL_RENDERBUFFER, layer_)) {
    gl->DeleteRenderbuffers(1, &color_renderbuffer_);
    gl->DeleteFramebuffers(1, &framebuffer_);
    color_renderbuffer_ = 0;
    framebuffer_ = 0;
    return false;
  }
  GLint width = 0;
  GLint height = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            color_renderbuffer_);
  has_stencil_ = stencil_format_ != kStencilNone;
  has_depth_ = depth_format_ != kDepthNone;

  const bool packing = platform::GLExtensions::Shared().hasPackedDepthStencil();
  if (packing && stencil_format_ == kStencil8 && depth_format_ == kDepth24) {
    AttachPackedDepthStencil(width, height);
  } else {
    if (depth_format_ != kDepthNone) {
      depth_renderbuffer_ = AttachRenderbuffer(
          depth_format_ == kDepth16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24_OES,
          GL_DEPTH_ATTACHMENT, width, height);
    }
    if (stencil_format_ != kStencilNone) {
      stencil_renderbuffer_ =
          AttachRenderbuffer(GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT, width, height);
    }
  }
  // Some drivers (Mesa among them) refuse a framebuffer whose depth and stencil are separate
  // renderbuffers. The packed format holds both, with at least the depth asked for, so a
  // target that wants both still gets a complete framebuffer where packing is available.
  if (packing && depth_renderbuffer_ != 0 && stencil_renderbuffer_ != 0 &&
      glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    const uint32_t separate[2] = {depth_renderbuffer_, stencil_renderbuffer_};
    gl->DeleteRenderbuffers(2, separate);
    depth_renderbuffer_ = 0;
    stencil_renderbuffer_ = 0;
    AttachPackedDepthStencil(width, height);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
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
  gl->BindRenderbuffer(color_renderbuffer_);
  if (context != nullptr) context->renderbufferStorage(GL_RENDERBUFFER, nullptr);
  uint32_t renderbuffers[4] = {color_renderbuffer_, packed_renderbuffer_, depth_renderbuffer_,
                               stencil_renderbuffer_};
  gl->DeleteRenderbuffers(4, renderbuffers);
  color_renderbuffer_ = 0;
  packed_renderbuffer_ = 0;
  depth_renderbuffer_ = 0;
  stencil_renderbuffer_ = 0;
}

void GLRenderTarget::FrameStart() {
  if (framebuffer_ == 0 && !CreateFramebuffer()) {
    KRVCLog("GLRenderTarget::CreateFramebuffer() failed.");
  }
  if (framebuffer_ == 0) return;
  if (GLState* gl = GLState::Current()) gl->BindFramebuffer(framebuffer_);
  RenderTarget::FrameStart();
}

void GLRenderTarget::FrameEnd() {
  RenderTarget::FrameEnd();
  GLState* gl = GLState::Current();
  if (framebuffer_ == 0 || gl == nullptr) return;
  const platform::GLExtensions& extensions = platform::GLExtensions::Shared();
  if (extensions.hasDiscardFramebuffer() && (has_depth_ || has_stencil_)) {
    // OpenGL ES 2.0 has no separate read framebuffer: the draw target is GL_FRAMEBUFFER.
    const GLenum attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    extensions.glDiscardFramebufferEXT(GL_FRAMEBUFFER, 2, attachments);
  }
  gl->BindRenderbuffer(color_renderbuffer_);
  platform::GLContext* context = platform::GLContext::currentUnretained();
  if (present_ && context != nullptr) context->presentRenderbuffer(GL_RENDERBUFFER);
}

void GLRenderTarget::DidStopUsingResource() {
  DeleteFramebuffer();
  RenderTarget::DidStopUsingResource();
}

std::string GLRenderTarget::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
