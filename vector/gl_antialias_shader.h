/*
 * Declares the antialiased and gradient line shaders. Each has a holder for its sources, a program
 * that caches uniform locations, and a state that keeps the colour and/or width and hands the
 * program a slope on each draw. Each state names its program with a fixed string of its own.
 */
#pragma once

#include <cstdint>
#include <string>

#include "model/vector4f.h"
#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Lines whose edges fade out across a fringe: one colour (antialias) or a vertex colour times a
// gradient texture across the line (gradient). Both send their values on every draw.
struct GLAntialiasShader {
  static const char k_vsh[];
  static const char k_fsh[];
};
struct GLGradientShader {
  static const char k_vsh[];
  static const char k_fsh[];
};

class GLAntialiasShaderProgram : public renderer::ShaderProgram {
 public:
  GLAntialiasShaderProgram();
  void BindUniforms(uint32_t program) override;
  void SetColorAndSlope(const math::Vector4f& color, float slope);

 protected:
  ~GLAntialiasShaderProgram() override = default;

 private:
  // Both stay -1 until BindUniforms looks them up.
  int32_t color_location_ = -1;
  int32_t slope_location_ = -1;
};

class GLAntialiasShaderState : public renderer::ShaderState {
 public:
  // Alpha gained per unit of distance from a line edge. Its reciprocal, about 1.43, is the fringe
  // that AntialiasWidth adds to wide strokes.
  static constexpr float kAlphaSlope = 0.7f;
  GLAntialiasShaderState(const math::Vector4f& color, float width)
      : color_(color), width_(width) {}
  // The fringe width for a stroke width.
  static float AntialiasWidth(float stroke_width);
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLAntialiasShader"; }

 protected:
  ~GLAntialiasShaderState() override = default;

 private:
  math::Vector4f color_;
  // Multiplied by kAlphaSlope to give the shader's slope.
  float width_;
};

class GLGradientShaderProgram : public renderer::ShaderProgram {
 public:
  GLGradientShaderProgram();
  void BindUniforms(uint32_t program) override;
  void SetSlope(float slope);

 protected:
  ~GLGradientShaderProgram() override = default;

 private:
  int32_t slope_location_ = -1;
};

class GLGradientShaderState : public renderer::ShaderState {
 public:
  explicit GLGradientShaderState(float width) : width_(width) {}
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLGradientShader"; }

 protected:
  ~GLGradientShaderState() override = default;

 private:
  // Scaled by half of kAlphaSlope to give the slope across the -1..1 coordinate.
  float width_;
};

}  // namespace vector
}  // namespace krvcore
