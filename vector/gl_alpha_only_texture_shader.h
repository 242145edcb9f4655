#pragma once

#include <cstdint>
#include <string>

#include "model/matrix3f.h"
#include "model/vector4f.h"
#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// The vertex layout an alpha-only texture state draws: positions of 2 components (x, y on the
// plane) or 4 (full positions, as GL text's glyph quads carry), and texture coordinates either
// passed through the texture matrix of the entity's slot-0 texture or taken as they are.
struct AlphaOnlyTextureLayout {
  int position_components = 2;
  bool texture_matrix = true;
  bool operator==(const AlphaOnlyTextureLayout&) const = default;
};

// An alpha texture coloured by a vertex colour (attributed) or by one fixed colour, the alpha
// scaled by the state's alpha.
class GLAlphaOnlyTextureShaderProgram : public renderer::ShaderProgram {
 public:
  GLAlphaOnlyTextureShaderProgram(bool use_fixed_color, AlphaOnlyTextureLayout layout);
  void BindUniforms(uint32_t program) override;
  void SetTextureMatrix(const math::Matrix3f& m);
  void SetColor(const math::Vector4f& color);
  void SetAlpha(float alpha);
  bool use_fixed_color() const { return use_fixed_color_; }

  // The program's sources for a colour mode and a layout.
  static std::string VertexSource(bool use_fixed_color, AlphaOnlyTextureLayout layout);
  static std::string FragmentSource(bool use_fixed_color);

 protected:
  ~GLAlphaOnlyTextureShaderProgram() override = default;

 private:
  bool use_fixed_color_;
  AlphaOnlyTextureLayout layout_;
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
  explicit GLAlphaOnlyTextureShaderState(AlphaOnlyTextureLayout layout = {}) : layout_(layout) {}
  // Fixed colour (RGBA).
  explicit GLAlphaOnlyTextureShaderState(const math::Vector4f& color,
                                         AlphaOnlyTextureLayout layout = {})
      : use_fixed_color_(true), color_(color), layout_(layout) {}
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  // Programs are shared by name, so every colour mode and layout has its own.
  std::string ProgramName() const override;
  float alpha() const { return alpha_; }
  void set_alpha(float alpha) { alpha_ = alpha; }

 protected:
  ~GLAlphaOnlyTextureShaderState() override = default;

 private:
  bool use_fixed_color_ = false;
  math::Vector4f color_;
  AlphaOnlyTextureLayout layout_;
  float alpha_ = 1.0f;
};

}  // namespace vector
}  // namespace krvcore
