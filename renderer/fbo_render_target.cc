/*
 * Creates a framebuffer around a texture when the target is first used, with depth and stencil
 * storage as one packed renderbuffer or two separate ones, and deletes it on last release. Drawing
 * and clearing bind that framebuffer and then restore the binding saved at creation, and snapshots
 * read it back into memory as B, G, R, A bytes.
 */
#include "renderer/fbo_render_target.h"

#include <utility>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace renderer {

FBORenderTarget::FBORenderTarget(base::reffed_ptr<TextureState> texture, float scale)
    : RenderTarget(texture != nullptr ? texture->width() : 0,
                   texture != nullptr ? texture->height() : 0, scale),
      texture_(std::move(texture)) {}

FBORenderTarget::~FBORenderTarget() = default;

void FBORenderTarget::BindFramebuffer(uint32_t name) {
  if (GLState* gl = GLState::Current()) gl->BindFramebuffer(name);
}

// Generates and binds a renderbuffer, sizes it to the target and attaches it to the bound
// framebuffer; a packed depth-stencil buffer is attached at both the depth and the stencil points.
void FBORenderTarget::MakeRenderbuffer(uint32_t* name, uint32_t format, uint32_t attachment) {
  GLState* gl = GLState::Current();
  gl->GenRenderbuffers(1, name);
  gl->BindRenderbuffer(*name);
  glRenderbufferStorage(GL_RENDERBUFFER, format, width(), height());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, *name);
  if (attachment == GL_DEPTH_ATTACHMENT && format == GL_DEPTH24_STENCIL8_OES) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *name);
  }
}

bool FBORenderTarget::WillStartUsingResource() {
  GLState* gl = GLState::Current();
  // A zero texture name has no storage to render into, so it is refused before any GL object is
  // made.
  if (texture_ == nullptr || texture_->texture() == 0) {
    KRV_REPORT_ERROR_INTERNAL("Attempted to start using FBORenderTarget with a zero texture ID.");
    return false;
  }
  if (gl == nullptr || !texture_->UsingRef()) return false;
  // The binding before this target is saved so every later bind of the framebuffer can be undone.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  previous_framebuffer_ = static_cast<uint32_t>(previous);
  gl->GenFramebuffers(1, &framebuffer_);
  gl->BindFramebuffer(framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->texture(),
                         0);
  // Without packed depth-stencil support, stencil and depth get a renderbuffer each.
  packed_ = platform::GLExtensions::Shared().hasPackedDepthStencil();
  if (packed_) {
    MakeRenderbuffer(&packed_renderbuffer_, GL_DEPTH24_STENCIL8_OES, GL_DEPTH_ATTACHMENT);
  } else {
    MakeRenderbuffer(&stencil_renderbuffer_, GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT);
    MakeRenderbuffer(&depth_renderbuffer_, GL_DEPTH_COMPONENT16, GL_DEPTH_ATTACHMENT);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    KRV_REPORT_ERROR_INTERNAL("Incomplete framebuffer.");
    // On an incomplete framebuffer every object made so far and the texture's use are given back,
    // leaving the target as it was.
    DeleteFramebuffer();
    texture_->UsingUnref();
    return false;
  }
  gl->BindFramebuffer(previous_framebuffer_);
  return true;
}

void FBORenderTarget::DeleteFramebuffer() {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  // Deleting the bound framebuffer would leave the context drawing into the default one; go
  // back to where drawing went before this target.
  gl->BindFramebuffer(previous_framebuffer_);
  if (framebuffer_ != 0) gl->DeleteFramebuffers(1, &framebuffer_);
  // Names still 0 are ignored by glDeleteRenderbuffers, so all three can be passed whichever
  // layout was made.
  const uint32_t renderbuffers[3] = {depth_renderbuffer_, stencil_renderbuffer_,
                                     packed_renderbuffer_};
  gl->DeleteRenderbuffers(3, renderbuffers);
  // Zeroing framebuffer_ is what marks the target as not in use for FrameStart and
  // SnapshotToMemory.
  framebuffer_ = depth_renderbuffer_ = stencil_renderbuffer_ = packed_renderbuffer_ = 0;
}

void FBORenderTarget::DidStopUsingResource() {
  DeleteFramebuffer();
  if (texture_ != nullptr) texture_->UsingUnref();
  RenderTarget::DidStopUsingResource();
}

void FBORenderTarget::PreDraw(EntityRenderer* renderer) {
  BindFramebuffer(framebuffer_);
  RenderTarget::PreDraw(renderer);
}

void FBORenderTarget::PostDraw(EntityRenderer*) { BindFramebuffer(previous_framebuffer_); }

void FBORenderTarget::FrameStart() {
  if (framebuffer_ == 0) return;  // Not in use: clearing would hit whatever is bound.
  BindFramebuffer(framebuffer_);
  RenderTarget::FrameStart();
  BindFramebuffer(previous_framebuffer_);
}

void FBORenderTarget::SetSize(int32_t width, int32_t height) {
  // Only an unchanged size is accepted; any other size is reported and ignored, since the storage
  // follows the texture.
  if (width == this->width() && height == this->height()) return;
  KRV_REPORT_ERROR_INTERNAL("Can't update size of FBORenderTarget");
}

bool FBORenderTarget::SnapshotToMemory(void* buffer) {
  if (framebuffer_ == 0 || buffer == nullptr) return false;
  BindFramebuffer(framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // BGRA reads are an extension; RGBA always works, and swapping red and blue keeps the layout
  // the snapshot path expects.
  {
    platform::GLDriverLock lock;
    glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  // Each pixel is 4 bytes; a 32 by 32 target swaps bytes 0 and 2 in each of 1024 pixels.
  const size_t count = static_cast<size_t>(width()) * static_cast<size_t>(height());
  for (size_t i = 0; i < count; ++i) std::swap(bytes[i * 4], bytes[i * 4 + 2]);
  BindFramebuffer(previous_framebuffer_);
  return true;
}

std::string FBORenderTarget::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace renderer
}  // namespace krvcore
