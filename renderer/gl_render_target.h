#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/render_target.h"

namespace platform {
class GLLayer;
}

namespace krvcore {
namespace renderer {
namespace ios {

// Draws into the colour renderbuffer that a GL layer gives a view, and presents every finished
// frame to that layer. The framebuffer is made lazily at a frame start, and again after a size
// change or after the target stopped being used, so it always has the layer's current size. A
// target with a depth format holds a depth buffer only while a frame can test depth (its own
// depth test on, or a depth state in use); otherwise its stencil stands alone.
class GLRenderTarget : public RenderTarget {
 public:
  enum DepthBufferFormat : int32_t { kDepthNone = 0, kDepth16 = 1, kDepth24 = 2 };
  enum StencilBufferFormat : int32_t { kStencilNone = 0, kStencil8 = 1 };

  GLRenderTarget(std::shared_ptr<platform::GLLayer> layer, DepthBufferFormat depth_format,
                 StencilBufferFormat stencil_format, int32_t width, int32_t height, float scale);

  void SetSize(int32_t width, int32_t height) override;
  void FrameStart() override;
  void FrameEnd() override;
  void DidStopUsingResource() override;
  std::string StringValue() const override;

  bool present() const { return present_; }
  void set_present(bool present) { present_ = present; }
  const std::shared_ptr<platform::GLLayer>& layer() const { return layer_; }
  uint32_t framebuffer() const { return framebuffer_; }
  uint32_t color_renderbuffer() const { return color_renderbuffer_; }
  uint32_t packed_depth_stencil_renderbuffer() const { return packed_renderbuffer_; }
  uint32_t depth_renderbuffer() const { return depth_renderbuffer_; }
  uint32_t stencil_renderbuffer() const { return stencil_renderbuffer_; }
  bool has_depth() const { return has_depth_; }
  bool has_stencil() const { return has_stencil_; }

 protected:
  ~GLRenderTarget() override;

 private:
  bool CreateFramebuffer();
  void DeleteFramebuffer();
  // A new renderbuffer of the given storage, attached to the bound framebuffer; its name.
  uint32_t AttachRenderbuffer(uint32_t format, uint32_t attachment, int32_t width, int32_t height);
  // Whether this frame needs a depth buffer: the target's own depth test, or a depth state in
  // use.
  bool WantsDepth() const;
  // The depth and stencil renderbuffers the formats and WantsDepth() ask for, attached to the
  // bound framebuffer at the colour renderbuffer's size; and their removal.
  void AttachDepthAndStencil();
  void DetachDepthAndStencil();
  // One 24-bit depth and 8-bit stencil renderbuffer as both attachments.
  void AttachPackedDepthStencil(int32_t width, int32_t height);

  std::shared_ptr<platform::GLLayer> layer_;
  DepthBufferFormat depth_format_;
  StencilBufferFormat stencil_format_;
  bool present_ = true;
  uint32_t framebuffer_ = 0;
  uint32_t color_renderbuffer_ = 0;
  uint32_t packed_renderbuffer_ = 0;
  uint32_t depth_renderbuffer_ = 0;
  uint32_t stencil_renderbuffer_ = 0;
  int32_t attached_width_ = 0;
  int32_t attached_height_ = 0;
  bool has_stencil_ = false;
  bool has_depth_ = false;
  // What WantsDepth() answered when the depth and stencil were attached.
  bool depth_wanted_ = false;
};

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
