/*
 * Holds GLSL ES sources and program setup for drawing 2-D positions in their vertex colours, with
 * one variant that scales each colour's alpha by the uAlpha uniform. Both vertex shaders share one
 * head and the basic fragment shader. Each shader state instantiates its program and adopts the
 * new object's reference. The alpha program sends uAlpha when its uniforms are bound and
 * afterwards only when it changes, using the value that each draw's CopyDataToGL takes from the
 * state.
 */
#include "vector/gl_basic_shader.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

// Both vertex sources declare uAlpha; only the alpha one uses it.
#define KRV_BASIC_VERTEX_HEAD        \
  "uniform mat4 uMVPMatrix;\n"       \
  "uniform float uAlpha;\n"          \
  "attribute vec2 aPosition;\n"      \
  "attribute vec4 aColor;\n"         \
  "varying lowp vec4 vColor;\n"      \
  "void main() {\n"                  \
  "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n"

const char GLBasicShader::k_vsh[] =
    KRV_BASIC_VERTEX_HEAD
    "  vColor = aColor;\n"
    "}\n";

const char GLBasicShader::k_fsh[] =
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "  gl_FragColor = vColor;\n"
    "}\n";

const char GLAlphaShader::k_vsh[] =
    KRV_BASIC_VERTEX_HEAD
    "  vColor = vec4(aColor.rgb, aColor.a * uAlpha);\n"
    "}\n";

#undef KRV_BASIC_VERTEX_HEAD

GLBasicShaderProgram::GLBasicShaderProgram()
    : renderer::ShaderProgram("GLBasicShaderProgram", GLBasicShader::k_vsh, GLBasicShader::k_fsh) {}

base::reffed_ptr<renderer::ShaderProgram> GLBasicShaderState::InstantiateProgram() {
  // kAdoptRef makes the pointer take over the new object's reference instead of adding one.
  return base::reffed_ptr<renderer::ShaderProgram>(new GLBasicShaderProgram(), base::kAdoptRef);
}

GLAlphaShaderProgram::GLAlphaShaderProgram()
    : renderer::ShaderProgram("GLAlphaShaderProgram", GLAlphaShader::k_vsh, GLBasicShader::k_fsh) {}

void GLAlphaShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  alpha_location_ = GetUniformLocation(program, "uAlpha");
  glUniform1f(alpha_location_, alpha_);
}

void GLAlphaShaderProgram::SetAlpha(float alpha) {
  // Skipping an unchanged value avoids a redundant glUniform1f on every draw.
  if (alpha == alpha_) return;
  alpha_ = alpha;
  glUniform1f(alpha_location_, alpha);
}

void GLAlphaShaderState::CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                                      const math::Matrix4f& mvp, renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  // Nothing is sent until a program exists.
  if (auto* p = static_cast<GLAlphaShaderProgram*>(program())) p->SetAlpha(alpha());
}

base::reffed_ptr<renderer::ShaderProgram> GLAlphaShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(new GLAlphaShaderProgram(), base::kAdoptRef);
}

}  // namespace vector
}  // namespace krvcore
