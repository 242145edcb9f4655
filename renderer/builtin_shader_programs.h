#pragma once

#include "model/matrix3f.h"
#include "model/vector4f.h"
#include "renderer/shader_program.h"

namespace krvcore {
namespace renderer {

// One flat colour.
class ColoredShaderProgram : public ShaderProgram {
 public:
  ColoredShaderProgram();
  void BindUniforms(uint32_t program) override;
  void SetColor(math::Vector4f color);

 private:
  int32_t color_location_ = -1;
  math::Vector4f last_color_;
  bool color_stale_ = true;
};

// The colour of each vertex.
class DefaultShaderProgram : public ShaderProgram {
 public:
  DefaultShaderProgram();
};

// The colour of each vertex with its alpha scaled.
class DefaultAlphaShaderProgram : public ShaderProgram {
 public:
  DefaultAlphaShaderProgram();
  void BindUniforms(uint32_t program) override;
  void SetAlpha(float alpha);

 private:
  int32_t alpha_location_ = -1;
  float last_alpha_ = 1.0f;
  bool alpha_stale_ = true;
};

// The texel of unit 0.
class TextureShaderProgram : public ShaderProgram {
 public:
  TextureShaderProgram();
  void BindUniforms(uint32_t program) override;
};

// The texel of unit 0 through a texture matrix, times a tint. The premultiplied and straight
// variants share their sources; only the colour sent differs.
class AdjustableTextureShaderProgram : public ShaderProgram {
 public:
  explicit AdjustableTextureShaderProgram(bool premultiplied);
  void BindUniforms(uint32_t program) override;
  void SetTextureMatrix(const math::Matrix3f& m);
  void SetTintColorAndAlpha(math::Vector4f tint, float alpha);

  bool premultiplied() const { return premultiplied_; }

 private:
  void SetColorUniform();

  const bool premultiplied_;
  int32_t texture_matrix_location_ = -1;
  int32_t color_location_ = -1;
  math::Matrix3f last_texture_matrix_;
  float last_alpha_ = 1.0f;
  math::Vector4f last_tint_{1, 1, 1, 1};
};

}  // namespace renderer
}  // namespace krvcore
