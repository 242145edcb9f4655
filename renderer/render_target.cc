/*
 * Keeps a drawing surface's size, scale, centre offset and per-frame GL settings, and issues them
 * through the current GL commands. Before a camera draws it sets the whole-surface viewport. At
 * frame start it does a full clear and sets depth and culling state, and at frame end it unbinds
 * the vertex array. Each GL step does nothing when no GL commands are current. Size and offset
 * changes reach the registered listeners.
 */
#include "renderer/render_target.h"

#include <vector>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/gl_commands.h"

namespace krvcore {
namespace renderer {

RenderTarget::RenderTarget(int32_t width, int32_t height, float scale)
    : RenderTarget(width, height, scale, math::Vector2f{0, 0}) {}

RenderTarget::RenderTarget(int32_t width, int32_t height, float scale, math::Vector2f center_offset)
    : width_(width), height_(height), scale_(scale), center_offset_(center_offset) {}

void RenderTarget::PreDraw(EntityRenderer*) {
  if (GLCommands* gl = GLCommands::Current()) gl->SetViewport(0, 0, width_, height_);
}

void RenderTarget::PostDraw(EntityRenderer*) {}

void RenderTarget::FrameStart() {
  GLCommands* gl = GLCommands::Current();
  if (gl == nullptr) return;
  gl->SetClearColor(clear_color_);
  gl->SetClearStencil(0);
  // Colour, depth and stencil are all cleared, the stencil to 0.
  gl->Clear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit);
  gl->SetCapabilityEnabled(kGLDepthTest, depth_test_enabled_);
  switch (culling_mode_) {
    case kCullClockwise:
      gl->SetFrontFace(kGLClockwise);
      gl->SetCapabilityEnabled(kGLCullFace, true);
      break;
    case kCullCounterClockwise:
      gl->SetFrontFace(kGLCounterClockwise);
      gl->SetCapabilityEnabled(kGLCullFace, true);
      break;
    // Any stored mode other than the two culling ones, kCullNone included, turns culling off.
    default:
      gl->SetCapabilityEnabled(kGLCullFace, false);
      break;
  }
}

void RenderTarget::FrameEnd() {
  if (GLCommands* gl = GLCommands::Current()) gl->BindVertexArray(0);
}

void RenderTarget::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  NotifySizeListeners();
}

void RenderTarget::set_center_offset(math::Vector2f offset) {
  if (offset == center_offset_) return;
  center_offset_ = offset;
  // Listeners are told of an offset change too, with the width and height unchanged.
  NotifySizeListeners();
}

void RenderTarget::NotifySizeListeners() {
  // A listener may remove itself while it is told; walk a copy.
  const std::vector<SizeChangedListener*> listeners(size_listeners_.begin(), size_listeners_.end());
  for (SizeChangedListener* listener : listeners) {
    listener->OnRenderTargetSizeChanged(this, width_, height_);
  }
}

std::string RenderTarget::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

std::string ViewRenderTarget::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

base::reffed_ptr<RenderTarget> RenderTarget::Clone() const {
  // The clone is always a plain RenderTarget and starts with the default clear colour, culling,
  // depth test and no listeners.
  return base::reffed_ptr<RenderTarget>(new RenderTarget(width_, height_, scale_, center_offset_),
                                        base::kAdoptRef);
}

void RenderTarget::AddSizeChangeListener(SizeChangedListener* listener) {
  // Null is ignored, and a listener added twice is held once.
  if (listener != nullptr) size_listeners_.insert(listener);
}

void RenderTarget::RemoveSizeChangeListener(SizeChangedListener* listener) {
  size_listeners_.erase(listener);
}

}  // namespace renderer
}  // namespace krvcore
