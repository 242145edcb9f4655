#pragma once

#include <cstdint>
#include <string>

#include "model/matrix3f.h"
#include "model/vector4f.h"
#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// An alpha texture coloured by a vertex colour (attributed) or by one fixed colour. The texture
// coordinates pass through the texture matrix of the entity's slot-0 texture.
struct GLAttributedShader {
  static const char k_vsh[];
  static const char k_fsh[];
};
struct GLFixedColorShader {
  static const char k_vsh[];
  static const char k_fsh[];
};

class GLAlphaOnlyTextureShaderProgram : public renderer::ShaderProgram {
 public:
  explicit GLAlphaOnlyTextureShaderProgram(bool use_fixed_color);
  void BindUniforms(uint32_t program) override;
  void SetTextureMatrix(const math::Matrix3f& m);
  void SetColor(const math::Vector4f& color);
  void SetAlpha(float alpha);
  bool use_fixed_color() const { return use_fixed_color_; }

 protected:
  ~GLAlphaOnlyTextureShaderProgram() override = default;

 private:
  bool use_fixed_color_;
  math::Matrix3f texture_matrix_;
  math::Vector4f color_{1, 1, 1, 1};
  float alpha_ = 1.0f;
  int32_t texture0_location_ = -1;
  int32_t texture_matrix_location_ = -1;
  int32_t color_location_ = -1;
  int32_t alpha_location_ = -1;
};

class GLAlphaOnlyTextureShaderState : public renderer::ShaderState {
 public:
  // Attributed: the vertex colour.
  GLAlphaOnlyTextureShaderState() = default;
  // Fixed colour (RGBA).
  explicit GLAlphaOnlyTextureShaderState(const math::Vector4f& color)
      : use_fixed_color_(true), color_(color) {}
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override {
    return use_fixed_color_ ? "GLAlphaOnlyTextureShaderProgramFixedColor"
                            : "GLAlphaOnlyTextureShaderProgram";
  }
  float alpha() const { return alpha_; }
  void set_alpha(float alpha) { alpha_ = alpha; }

 protected:
  ~GLAlphaOnlyTextureShaderState() override = default;

 private:
  bool use_fixed_color_ = false;
  math::Vector4f color_;
  float alpha_ = 1.0f;
};

}  // namespace vector
}  // namespace krvcore
