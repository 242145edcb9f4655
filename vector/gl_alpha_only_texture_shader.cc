/*
 * Generates and drives the GLSL that draws a texture whose alpha channel alone gives coverage. A
 * state picks a colour mode and an AlphaOnlyTextureLayout. InstantiateProgram builds a program
 * from sources that VertexSource and FragmentSource assemble for exactly that combination, and
 * ProgramName names each combination differently. On each draw CopyDataToGL passes the slot-0
 * texture matrix and either the fixed colour or the state alpha to the program. The program's
 * setters cache these values and upload only changes, and BindUniforms uploads the cached values
 * after linking.
 */
#include "vector/gl_alpha_only_texture_shader.h"

#include "base/internal_report.h"
#include "platform/gl/gles.h"
#include "renderer/entity.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace vector {

std::string GLAlphaOnlyTextureShaderProgram::VertexSource(bool use_fixed_color,
                                                          AlphaOnlyTextureLayout layout) {
  // Four components enter the matrix product as they are; two are widened to (x, y, 0, 1).
  const bool full = layout.position_components == 4;
  std::string s = "uniform mat4 uMVPMatrix;\n";
  if (layout.texture_matrix) s += "uniform mat3 uTextureMatrix;\n";
  // The attributed mode scales the vertex alpha by uAlpha in the shader. The fixed mode has no
  // uAlpha, because CopyDataToGL folds the alpha into uColor instead.
  if (!use_fixed_color) s += "uniform float uAlpha;\n";
  s += full ? "attribute vec4 aPosition;\n" : "attribute vec2 aPosition;\n";
  s += "attribute vec2 aTextureCoord;\n";
  if (!use_fixed_color) s += "attribute vec4 aColor;\n";
  s += "varying mediump vec2 vTextureCoord;\n";
  if (!use_fixed_color) s += "varying lowp vec4 vColor;\n";
  s += "void main() {\n";
  s += full ? "  gl_Position = uMVPMatrix * aPosition;\n"
            : "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n";
  // The 3x3 matrix is applied to (s, t, 1), so it can translate the coordinates as well as scale
  // them.
  s += layout.texture_matrix
           ? "  vTextureCoord = (uTextureMatrix * vec3(aTextureCoord, 1.0)).xy;\n"
           : "  vTextureCoord = aTextureCoord;\n";
  if (!use_fixed_color) s += "  vColor = vec4(aColor.rgb, aColor.a * uAlpha);\n";
  s += "}\n";
  return s;
}

// Both modes keep the colour's RGB and take colour alpha times texture alpha as alpha; the
// texture's RGB is never used.
std::string GLAlphaOnlyTextureShaderProgram::FragmentSource(bool use_fixed_color) {
  if (use_fixed_color) {
    return "uniform sampler2D sTexture0;\n"
           "uniform lowp vec4 uColor;\n"
           "varying mediump vec2 vTextureCoord;\n"
           "void main() {\n"
           "  gl_FragColor = vec4(uColor.rgb, uColor.a * texture2D(sTexture0, vTextureCoord).a);\n"
           "}\n";
  }
  return "uniform sampler2D sTexture0;\n"
         "varying mediump vec2 vTextureCoord;\n"
         "varying lowp vec4 vColor;\n"
         "void main() {\n"
         "  gl_FragColor = vec4(vColor.rgb, (vColor * texture2D(sTexture0, vTextureCoord)).a);\n"
         "}\n";
}

GLAlphaOnlyTextureShaderProgram::GLAlphaOnlyTextureShaderProgram(bool use_fixed_color,
                                                                 AlphaOnlyTextureLayout layout)
    : renderer::ShaderProgram("GLAlphaOnlyTextureShaderProgram"),
      use_fixed_color_(use_fixed_color),
      layout_(layout) {
  SetShaderSources(VertexSource(use_fixed_color, layout), FragmentSource(use_fixed_color));
}

// Looks up only the locations this variant declares, so the others stay -1. It then uploads the
// cached values, so values set earlier carry over, and binds the sampler to texture unit 0.
void GLAlphaOnlyTextureShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  texture0_location_ = GetUniformLocation(program, "sTexture0");
  glUniform1i(texture0_location_, 0);
  if (layout_.texture_matrix) {
    texture_matrix_location_ = GetUniformLocation(program, "uTextureMatrix");
    glUniformMatrix3fv(texture_matrix_location_, 1, GL_FALSE, texture_matrix_.m);
  }
  if (use_fixed_color_) {
    color_location_ = GetUniformLocation(program, "uColor");
    glUniform4f(color_location_, color_.x, color_.y, color_.z, color_.w);
  } else {
    alpha_location_ = GetUniformLocation(program, "uAlpha");
    glUniform1f(alpha_location_, alpha_);
  }
}

void GLAlphaOnlyTextureShaderProgram::SetTextureMatrix(const math::Matrix3f& m) {
  if (!layout_.texture_matrix) KRV_REPORT_ERROR_INTERNAL("No texture matrix in this layout.");
  // An equal value returns before the upload, so repeated draws with the same matrix make no GL
  // call.
  if (m == texture_matrix_) return;
  texture_matrix_ = m;
  glUniformMatrix3fv(texture_matrix_location_, 1, GL_FALSE, m.m);
}

void GLAlphaOnlyTextureShaderProgram::SetColor(const math::Vector4f& color) {
  if (!use_fixed_color_) KRV_REPORT_ERROR_INTERNAL("Should not be called if !use_fixed_color.");
  if (color == color_) return;
  color_ = color;
  glUniform4f(color_location_, color.x, color.y, color.z, color.w);
}

void GLAlphaOnlyTextureShaderProgram::SetAlpha(float alpha) {
  if (use_fixed_color_) KRV_REPORT_ERROR_INTERNAL("Should not be called if use_fixed_color.");
  if (alpha == alpha_) return;
  alpha_ = alpha;
  glUniform1f(alpha_location_, alpha);
}

// For example, a fixed colour with 4-component positions and no texture matrix is named
// GLAlphaOnlyTextureShaderProgramFixedColorFullPositionNoTextureMatrix, while the default
// attributed layout keeps the bare name.
std::string GLAlphaOnlyTextureShaderState::ProgramName() const {
  std::string name = "GLAlphaOnlyTextureShaderProgram";
  if (use_fixed_color_) name += "FixedColor";
  if (layout_.position_components == 4) name += "FullPosition";
  if (!layout_.texture_matrix) name += "NoTextureMatrix";
  return name;
}

void GLAlphaOnlyTextureShaderState::CopyDataToGL(renderer::Entity* entity,
                                                 renderer::Camera3D* camera,
                                                 const math::Matrix4f& mvp,
                                                 renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* p = static_cast<GLAlphaOnlyTextureShaderProgram*>(program());
  // Without a program there is nowhere to upload values.
  if (p == nullptr) return;
  if (entity != nullptr && layout_.texture_matrix) {
    // Slot 0 holds a texture state for every entity drawn with this state.
    base::reffed_ptr<renderer::EntityState> texture =
        entity->State(renderer::kEntityStateTexture0, pass);
    if (texture != nullptr) {
      p->SetTextureMatrix(static_cast<renderer::TextureState*>(texture.get())->texture_matrix());
    }
  }
  if (use_fixed_color_) {
    // The state alpha multiplies the fixed colour's alpha: colour (1, 0, 0, 0.8) at alpha 0.5
    // uploads alpha 0.4.
    p->SetColor({color_.x, color_.y, color_.z, color_.w * alpha_});
  } else {
    p->SetAlpha(alpha_);
  }
}

base::reffed_ptr<renderer::ShaderProgram> GLAlphaOnlyTextureShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(
      new GLAlphaOnlyTextureShaderProgram(use_fixed_color_, layout_), base::kAdoptRef);
}

}  // namespace vector
}  // namespace krvcore
