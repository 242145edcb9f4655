#pragma once

#include <cstdint>

#include "model/matrix3f.h"
#include "renderer/shader_program.h"

namespace krvcore::kerbline {

// Draws depth-displaced sphere patches so that every pixel samples the panorama image in its own
// viewing direction: the texture coordinate travels multiplied by the vertex depth and is divided
// back per pixel (a projective lookup), which interpolates it as on the unit sphere.
class KerblineDepthTextureShaderProgram : public krvcore::renderer::ShaderProgram {
 public:
  // The vertex attribute carrying each vertex's depth.
  static constexpr uint32_t kDepthAttribute = 6;

  KerblineDepthTextureShaderProgram();

  // Uniform uploads are skipped when the value equals the last one sent.
  void SetAlpha(float alpha);
  void SetTextureMatrix(const math::Matrix3f& matrix);

  void BindUniforms(uint32_t program) override;
  void BindAttributes(uint32_t program) override;

  float alpha() const { return alpha_; }
  const math::Matrix3f& textureMatrix() const { return textureMatrix_; }

 private:
  int32_t alphaLocation_ = -1;
  float alpha_ = 1.0f;
  int32_t textureMatrixLocation_ = -1;
  math::Matrix3f textureMatrix_;
};

}  // namespace krvcore::kerbline
