/*
 * Declares the flat-colour water shader sources, the GL program that owns the colour uniform, and
 * the per-draw state that carries a fixed ARGB colour into that program. The state creates its
 * program through InstantiateProgram and pushes its colour in CopyDataToGL. The program caches the
 * last colour it sent, so repeated draws with one colour make a single GL upload.
 */
#pragma once

#include <cstdint>
#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Water drawn in one flat colour over its whole coverage.
struct WaterBlurFullCoverage {
  static const char k_vsh[];
  static const char k_fsh[];
};

class GLWaterShaderProgram : public renderer::ShaderProgram {
 public:
  explicit GLWaterShaderProgram(const std::string& name);
  void BindUniforms(uint32_t program) override;
  // An ARGB colour, sent as (R, G, B) / 255 when it changed.
  void SetFillColor(uint32_t argb);

 protected:
  ~GLWaterShaderProgram() override = default;

 private:
  // The last colour uploaded; it means something only once fill_color_set_ is true.
  uint32_t fill_color_ = 0;
  bool fill_color_set_ = false;
  // -1 until BindUniforms finds uFillColor in the linked program.
  int32_t fill_color_location_ = -1;
};

class GLWaterBlurFullCoverageShaderState : public renderer::ShaderState {
 public:
  explicit GLWaterBlurFullCoverageShaderState(uint32_t argb) : fill_color_(argb) {}
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLWaterBlurFullCoverageShaderState"; }
  uint32_t fill_color() const { return fill_color_; }

 protected:
  ~GLWaterBlurFullCoverageShaderState() override = default;

 private:
  uint32_t fill_color_;
};

}  // namespace vector
}  // namespace krvcore
