#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/reffed_ptr.h"
#include "renderer/animation_3d.h"
#include "renderer/behavior.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity.h"
#include "renderer/fixed_function_states.h"
#include "renderer/model_renderer_value.h"
#include "renderer/render_pass.h"
#include "vector/camera.h"

// Draws one colour over everything the map camera sees, in one pass, and fades it towards the
// requested visibility. A fade-out that ends removes the behaviour and runs its completion.
class ColoredOverlayBehavior : public krvcore::renderer::Behavior {
 public:
  static constexpr double kFadeDuration = 0.2;

  // `color` is ARGB (alpha in the top byte). Starts towards `visible` at `alphaFactor`.
  ColoredOverlayBehavior(krvcore::renderer::PassID pass,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
                         krvcore::base::reffed_ptr<krvcore::renderer::BlendState> blend,
                         bool stencilCheck, uint32_t color, bool visible, float alphaFactor,
                         krvcore::renderer::EntityRenderer* renderer,
                         std::function<void()> completion);

  bool Initialize(krvcore::renderer::EntityRenderer* renderer) override;
  bool Cleanup(krvcore::renderer::EntityRenderer* renderer) override;
  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // The requested visibility: written on the model side, read here on the render side.
  krvcore::vector::ModelRendererValue<bool>& targetState() { return *targetState_; }
  krvcore::renderer::EntityRenderer* renderer() const { return renderer_; }
  float alphaFactor() const { return shaderState_->alpha_factor(); }

 protected:
  ~ColoredOverlayBehavior() override = default;

 private:
  krvcore::renderer::PassID pass_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  krvcore::base::reffed_ptr<krvcore::renderer::BlendState> blendState_;
  bool stencilCheck_;
  krvcore::base::reffed_ptr<krvcore::renderer::ColoredShaderState> shaderState_;
  krvcore::base::reffed_ptr<krvcore::renderer::Entity> entity_;
  krvcore::base::reffed_ptr<krvcore::vector::ModelRendererValue<bool>> targetState_;
  bool currentState_;
  krvcore::renderer::EntityRenderer* renderer_;
  std::unique_ptr<krvcore::renderer::Animation3D> animation_;
  float fadeStart_ = 0;
  float fadeEnd_ = 0;
  std::function<void()> completion_;
};
