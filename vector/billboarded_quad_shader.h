#pragma once

#include <cstdint>
#include <string>

#include "model/matrix4f.h"
#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Flat textured quads that face the viewer: each vertex is a pixel offset from its quad's anchor,
// turned and scaled into world units by one rotation matrix shared by every quad of an entity.
// Icon quads may also be snapped to whole pixels of the viewport.
class BillboardedQuadShaderProgram : public renderer::ShaderProgram {
 public:
  enum TextureType : int32_t {
    kTextureTypeAlphaOnly = 0,           // glyph coverage coloured by a vertex colour
    kTextureTypePremultipliedAlpha = 1,  // premultiplied icons faded by a vertex alpha
  };
  static constexpr uint32_t kLabelCenterAttribute = 10;
  static constexpr uint32_t kAlphaAttribute = 11;

  BillboardedQuadShaderProgram(TextureType texture_type, bool pixel_aligned);

  // The program's identity for sharing: alpha-only programs are never pixel aligned.
  static std::string ProgramName(TextureType texture_type, bool pixel_aligned);

  void BindUniforms(uint32_t program) override;
  void BindAttributes(uint32_t program) override;

  // Each sends its value only when it differs from the one last sent.
  void SetRotationMatrix(const math::Matrix4f& m);
  void SetViewportMatrices(const math::Matrix4f& viewport, const math::Matrix4f& inverse);

  TextureType texture_type() const { return texture_type_; }
  bool pixel_aligned() const { return pixel_aligned_; }

 protected:
  ~BillboardedQuadShaderProgram() override = default;

 private:
  TextureType texture_type_;
  int32_t sampler_location_ = -1;
  math::Matrix4f rotation_matrix_;
  int32_t rotation_matrix_location_ = -1;
  math::Matrix4f viewport_matrix_;
  math::Matrix4f inverse_viewport_matrix_;
  int32_t viewport_matrix_location_ = -1;
  int32_t inverse_viewport_matrix_location_ = -1;
  bool pixel_aligned_;
};

// The per-entity state of the billboarded-quad program. Its owner writes the matrices before
// drawing; CopyDataToGL sends them with the entity's model-view-projection.
class BillboardedQuadShaderState : public renderer::ShaderState {
 public:
  BillboardedQuadShaderState(BillboardedQuadShaderProgram::TextureType texture_type,
                             bool pixel_aligned);

  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera, const math::Matrix4f& mvp,
                    renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override;

  BillboardedQuadShaderProgram::TextureType texture_type() const { return texture_type_; }
  bool pixel_aligned() const { return pixel_aligned_; }
  const math::Matrix4f& rotation_matrix() const { return rotation_matrix_; }
  void set_rotation_matrix(const math::Matrix4f& m) { rotation_matrix_ = m; }
  const math::Matrix4f& viewport_matrix() const { return viewport_matrix_; }
  const math::Matrix4f& inverse_viewport_matrix() const { return inverse_viewport_matrix_; }
  void set_viewport_matrices(const math::Matrix4f& viewport, const math::Matrix4f& inverse) {
    viewport_matrix_ = viewport;
    inverse_viewport_matrix_ = inverse;
  }

 protected:
  ~BillboardedQuadShaderState() override = default;

 private:
  BillboardedQuadShaderProgram::TextureType texture_type_;
  bool pixel_aligned_;
  math::Matrix4f rotation_matrix_;
  math::Matrix4f viewport_matrix_;
  math::Matrix4f inverse_viewport_matrix_;
};

}  // namespace vector
}  // namespace krvcore
