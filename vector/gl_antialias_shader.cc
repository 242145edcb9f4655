/*
 * Holds the GLSL and GL glue for two line shaders that fade out a line's edges. Each state derives
 * a slope from its width in CopyDataToGL and hands it to its program, whose BindUniforms only
 * looks up locations. The fragment shader turns the across-line coordinate into an alpha that
 * rises from 0 at either edge and is clamped at 1. The gradient variant also multiplies in a
 * vertex colour and a texture sampled across the line.
 */
#include "vector/gl_antialias_shader.h"

#include <cmath>

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

// The across-line coordinate is 0 and 1 at the two edges and 0.5 at the centre.
const char GLAntialiasShader::k_vsh[] =
    "uniform mat4 uMVPMatrix;\n"
    "attribute vec2 aPosition;\n"
    "attribute vec2 aTextureCoord;\n"
    "varying mediump float vTextureCoord;\n"
    "void main() {\n"
    "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n"
    "  vTextureCoord = aTextureCoord.s;\n"
    "}\n";

// With slope = 0.7 * width, alpha reaches 1 at 1 / slope from an edge in the 0-to-1 coordinate.
// Width 4 gives slope 2.8, a ramp of 0.357 of the width, which is about 1.43 units, so the fringe
// keeps the same width for any stroke.
const char GLAntialiasShader::k_fsh[] =
    "uniform lowp vec4 uColor;\n"
    "uniform mediump float uSlope;\n"
    "varying mediump float vTextureCoord;\n"
    "void main() {\n"
    "  mediump float alpha = min(1.0, uSlope * (0.5 - abs(vTextureCoord - 0.5)));\n"
    "  gl_FragColor = vec4(uColor.rgb, uColor.a * alpha);\n"
    "}\n";

// The across-line coordinate is -1 and +1 at the two edges and 0 at the centre.
const char GLGradientShader::k_vsh[] =
    "uniform mat4 uMVPMatrix;\n"
    "attribute vec2 aPosition;\n"
    "attribute vec4 aColor;\n"
    "attribute float aTextureCoord;\n"
    "varying mediump float vTextureCoord;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n"
    "  vTextureCoord = aTextureCoord;\n"
    "  vColor = aColor;\n"
    "}\n";

const char GLGradientShader::k_fsh[] =
    "uniform mediump float uSlope;\n"
    "uniform sampler2D sTexture0;\n"
    "varying mediump float vTextureCoord;\n"
    "varying lowp vec4 vColor;\n"
    "void main() {\n"
    "  mediump float alpha = min(1.0, uSlope * (1.0 - abs(vTextureCoord)));\n"
    "  mediump float u = (vTextureCoord + 1.0) * 0.5;\n"
    "  gl_FragColor = vec4(vColor.rgb, vColor.a * alpha) *\n"
    "      texture2D(sTexture0, vec2(u, 0.5));\n"
    "}\n";

GLAntialiasShaderProgram::GLAntialiasShaderProgram()
    : renderer::ShaderProgram("GLAntialiasShaderProgram", GLAntialiasShader::k_vsh,
                              GLAntialiasShader::k_fsh) {}

void GLAntialiasShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  color_location_ = GetUniformLocation(program, "uColor");
  slope_location_ = GetUniformLocation(program, "uSlope");
}

void GLAntialiasShaderProgram::SetColorAndSlope(const math::Vector4f& color, float slope) {
  // Both values are uploaded on every call, with no cache of earlier values.
  glUniform4f(color_location_, color.x, color.y, color.z, color.w);
  glUniform1f(slope_location_, slope);
}

// Below 1.4285715 (1 / kAlphaSlope) the result is 2 * sqrt(w * 1.4285715), and from there on it is
// w + 1.4285715; both give about 2.857 where they meet. For example, w = 0.7 gives 2.0, w = 3
// gives about 4.43, and w <= 0 gives 0.
float GLAntialiasShaderState::AntialiasWidth(float stroke_width) {
  constexpr float kInverseSlope = 1.4285715f;
  if (stroke_width <= 0) return 0;
  if (stroke_width < kInverseSlope) return 2.0f * std::sqrt(stroke_width * kInverseSlope);
  return stroke_width + kInverseSlope;
}

void GLAntialiasShaderState::CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                                          const math::Matrix4f& mvp, renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  if (auto* p = static_cast<GLAntialiasShaderProgram*>(program())) {
    p->SetColorAndSlope(color_, width_ * kAlphaSlope);
  }
}

base::reffed_ptr<renderer::ShaderProgram> GLAntialiasShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(new GLAntialiasShaderProgram(),
                                                   base::kAdoptRef);
}

GLGradientShaderProgram::GLGradientShaderProgram()
    : renderer::ShaderProgram("GLGradientShaderProgram", GLGradientShader::k_vsh,
                              GLGradientShader::k_fsh) {}

void GLGradientShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  slope_location_ = GetUniformLocation(program, "uSlope");
}

void GLGradientShaderProgram::SetSlope(float slope) { glUniform1f(slope_location_, slope); }

void GLGradientShaderState::CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                                         const math::Matrix4f& mvp, renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  if (auto* p = static_cast<GLGradientShaderProgram*>(program())) {
    // Half the antialias slope for the same width, because this coordinate runs from -1 to 1:
    // width 4 gives 1.4.
    p->SetSlope(GLAntialiasShaderState::kAlphaSlope * 0.5f * width_);
  }
}

base::reffed_ptr<renderer::ShaderProgram> GLGradientShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(new GLGradientShaderProgram(), base::kAdoptRef);
}

}  // namespace vector
}  // namespace krvcore
