/*
 * Compiles the depth-texture shader pair and keeps its alpha and texture-matrix uniforms in
 * members. A value set before linking is still uploaded at bind time, and setting the same value
 * again makes no GL call. The vertex stage multiplies the whole homogeneous texture coordinate by
 * the vertex depth, and the fragment stage's texture2DProj divides by the interpolated third
 * component, which undoes the depth per pixel.
 */
#include "panoramas/engine/kerbline_depth_texture_shader_program.h"

#include "platform/gl/gles.h"

namespace krvcore::kerbline {

namespace {

// For depth d, the coordinate (s, t, 1) is sent on as (d·s, d·t, d). Linear interpolation of both
// the numerator and d, followed by the per-pixel division, yields the depth-weighted coordinate.
constexpr char kVertexSource[] =
    "uniform mat4 uMVPMatrix;\n"
    "uniform mat3 uTextureMatrix;\n"
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTextureCoord;\n"
    "attribute float aDepth;\n"
    "varying mediump vec3 vTextureCoord;\n"
    "void main() {\n"
    "  gl_Position = uMVPMatrix * aPosition;\n"
    "  vTextureCoord = uTextureMatrix * vec3(aTextureCoord, 1.0) * aDepth;\n"
    "}\n";

// Only the alpha is scaled by uAlpha; the colour channels pass through unchanged.
constexpr char kFragmentSource[] =
    "varying mediump vec3 vTextureCoord;\n"
    "uniform lowp float uAlpha;\n"
    "uniform sampler2D sTexture0;\n"
    "void main() {\n"
    "  lowp vec4 color = texture2DProj(sTexture0, vTextureCoord);\n"
    "  gl_FragColor = vec4(color.rgb, color.a * uAlpha);\n"
    "}\n";

}  // namespace

KerblineDepthTextureShaderProgram::KerblineDepthTextureShaderProgram()
    : ShaderProgram("KerblineDepthTextureShaderProgram", kVertexSource, kFragmentSource) {}

void KerblineDepthTextureShaderProgram::SetAlpha(float alpha) {
  // The comparison is exact, so any change, however small, is uploaded. glUniform writes to the
  // program in use, so this must be called while this program is bound.
  if (alpha == alpha_) return;
  alpha_ = alpha;
  glUniform1f(alphaLocation_, alpha);
}

void KerblineDepthTextureShaderProgram::SetTextureMatrix(const math::Matrix3f& matrix) {
  if (matrix == textureMatrix_) return;
  textureMatrix_ = matrix;
  glUniformMatrix3fv(textureMatrixLocation_, 1, GL_FALSE, matrix.m);
}

// Runs with the linked program. It re-reads the locations and re-sends the cached values, so an
// alpha or matrix set earlier survives a relink. sTexture0 is tied to texture unit 0.
void KerblineDepthTextureShaderProgram::BindUniforms(uint32_t program) {
  ShaderProgram::BindUniforms(program);
  glUniform1i(GetUniformLocation(program, "sTexture0"), 0);
  alphaLocation_ = GetUniformLocation(program, "uAlpha");
  glUniform1f(alphaLocation_, alpha_);
  textureMatrixLocation_ = GetUniformLocation(program, "uTextureMatrix");
  glUniformMatrix3fv(textureMatrixLocation_, 1, GL_FALSE, textureMatrix_.m);
}

void KerblineDepthTextureShaderProgram::BindAttributes(uint32_t program) {
  ShaderProgram::BindAttributes(program);
  // glBindAttribLocation only takes effect at the next link, so depth has to be bound before
  // linking.
  glBindAttribLocation(program, kDepthAttribute, "aDepth");
}

}  // namespace krvcore::kerbline
