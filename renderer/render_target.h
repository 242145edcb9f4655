#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "model/vector4f.h"
#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

class EntityRenderer;

// The surface cameras draw into. Its pixel size, scale and centre offset define every camera's
// viewport and projection; it clears itself when a drawn frame starts and finishes the frame at
// its end. The layer and framebuffer kinds derive from it on the GL side.
class RenderTarget : public Resource {
 public:
  class SizeChangedListener {
   public:
    virtual void OnRenderTargetSizeChanged(RenderTarget* target, int32_t width, int32_t height) = 0;

   protected:
    ~SizeChangedListener() = default;
  };

  enum CullingMode : int32_t { kCullNone = 0, kCullClockwise = 1, kCullCounterClockwise = 2 };

  RenderTarget(int32_t width, int32_t height, float scale);
  RenderTarget(int32_t width, int32_t height, float scale, math::Vector2f center_offset);

  virtual void PreDraw(EntityRenderer* renderer);
  virtual void PostDraw(EntityRenderer* renderer);
  virtual void FrameStart();
  virtual void FrameEnd();
  // Stores a different size and tells every listener; an unchanged size does nothing.
  virtual void SetSize(int32_t width, int32_t height);
  virtual std::string StringValue() const;

  // A plain target with the same size, scale and centre offset, for projection queries made
  // away from the rendering thread.
  base::reffed_ptr<RenderTarget> Clone() const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  float scale() const { return scale_; }
  math::Vector2f center_offset() const { return center_offset_; }
  void set_center_offset(math::Vector2f offset);
  math::Vector4f clear_color() const { return clear_color_; }
  void SetClearColor(math::Vector4f rgba) { clear_color_ = rgba; }
  int32_t culling_mode() const { return culling_mode_; }
  void set_culling_mode(int32_t mode) { culling_mode_ = mode; }
  bool depth_test_enabled() const { return depth_test_enabled_; }
  void set_depth_test_enabled(bool enabled) { depth_test_enabled_ = enabled; }

  void AddSizeChangeListener(SizeChangedListener* listener);
  void RemoveSizeChangeListener(SizeChangedListener* listener);

 protected:
  ~RenderTarget() override = default;

 private:
  void NotifySizeListeners();

  int32_t width_;
  int32_t height_;
  float scale_;
  math::Vector4f clear_color_{0, 0, 0, 1};
  std::set<SizeChangedListener*> size_listeners_;
  math::Vector2f center_offset_;
  int32_t culling_mode_ = kCullCounterClockwise;
  bool depth_test_enabled_ = true;
};

// The plain target under its own name.
class ViewRenderTarget : public RenderTarget {
 public:
  using RenderTarget::RenderTarget;
  std::string StringValue() const override;

 protected:
  ~ViewRenderTarget() override = default;
};

}  // namespace renderer
}  // namespace krvcore
