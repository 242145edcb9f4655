/*
 * Builds the GL program that draws line-label glyphs. The vertex shader moves each 2D position by
 * the MVP matrix and passes the texture coordinate and colour through. The fragment shader keeps
 * the vertex colour's RGB and takes its alpha from the vertex alpha times the sampled texel's
 * alpha.
 */
#include "labels/line_label_shader_state.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

namespace {

constexpr char kLineLabelVertexShader[] =
    "uniform mat4 uMVPMatrix;\n"
    "attribute vec2 aPosition;\n"
    "attribute vec2 aTextureCoord;\n"
    "attribute vec4 aColor;\n"
    "varying vec2 vTextureCoord;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n"
    "  vTextureCoord = aTextureCoord;\n"
    "  vColor = aColor;\n"
    "}\n";

constexpr char kLineLabelFragmentShader[] =
    "precision mediump float;\n"
    "varying vec2 vTextureCoord;\n"
    "varying vec4 vColor;\n"
    "uniform sampler2D sTexture0;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(vColor.rgb, (vColor * texture2D(sTexture0, vTextureCoord)).a);\n"
    "}\n";

}  // namespace

LineLabelShaderProgram::LineLabelShaderProgram()
    : ShaderProgram(LineLabelShaderState::kProgramName, kLineLabelVertexShader,
                    kLineLabelFragmentShader) {}

void LineLabelShaderProgram::BindUniforms(uint32_t program) {
  ShaderProgram::BindUniforms(program);
  texture_location_ = GetUniformLocation(program, "sTexture0");
  // The sampler reads unit 0, so the glyph texture has to be bound there when drawing.
  glUniform1i(texture_location_, 0);
}

base::reffed_ptr<renderer::ShaderProgram> LineLabelShaderState::InstantiateProgram() {
  // Each call makes a new program object.
  return base::MakeReffed<LineLabelShaderProgram>();
}

}  // namespace vector
}  // namespace krvcore
