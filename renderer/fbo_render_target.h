#pragma once

#include <cstdint>
#include <string>

#include "base/reffed_ptr.h"
#include "renderer/render_target.h"

namespace krvcore {
namespace renderer {

class TextureState;

// Draws into a texture (the off-screen snapshot path). The framebuffer and its depth and stencil
// renderbuffers exist between the first use and the last release; the target's size is the
// texture's and never changes.
class FBORenderTarget : public RenderTarget {
 public:
  FBORenderTarget(base::reffed_ptr<TextureState> texture, float scale);

  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  void PreDraw(EntityRenderer* renderer) override;
  void PostDraw(EntityRenderer* renderer) override;
  void FrameStart() override;
  void SetSize(int32_t width, int32_t height) override;
  std::string StringValue() const override;

  // Reads the whole target into buffer (width x height x 4 bytes, B G R A, rows bottom-up).
  // False, with buffer untouched, while the target is not in use.
  bool SnapshotToMemory(void* buffer);

  const base::reffed_ptr<TextureState>& texture() const { return texture_; }
  uint32_t framebuffer() const { return framebuffer_; }
  bool packed() const { return packed_; }
  uint32_t previous_framebuffer() const { return previous_framebuffer_; }

 protected:
  ~FBORenderTarget() override;

 private:
  void DeleteFramebuffer();
  void MakeRenderbuffer(uint32_t* name, uint32_t format, uint32_t attachment);
  void BindFramebuffer(uint32_t name);

  base::reffed_ptr<TextureState> texture_;
  uint32_t framebuffer_ = 0;
  uint32_t depth_renderbuffer_ = 0;
  uint32_t stencil_renderbuffer_ = 0;
  uint32_t packed_renderbuffer_ = 0;
  bool packed_ = false;
  uint32_t previous_framebuffer_ = 0;
};

}  // namespace renderer
}  // namespace krvcore
