/*
 * Defines shaders that draw water geometry in one opaque colour, the GL program that feeds that
 * colour to the fragment shader, and the shader state that holds the colour. Each draw, the
 * state's CopyDataToGL runs the base copy and then hands its ARGB colour to the program. The
 * program uploads the colour only when it differs from the last one sent. BindUniforms must run
 * before SetFillColor, because SetFillColor writes through the uniform location that BindUniforms
 * records.
 */
#include "vector/gl_water_shader.h"

#include "platform/gl/gles.h"

namespace krvcore {
namespace vector {

// Vertex shader: each 2D position is lifted to z = 0, w = 1 and transformed by the MVP matrix, and
// nothing else is passed on to the fragment stage.
const char WaterBlurFullCoverage::k_vsh[] =
    "uniform mat4 uMVPMatrix;\n"
    "attribute mediump vec2 aPosition;\n"
    "void main() {\n"
    "  gl_Position = uMVPMatrix * vec4(aPosition, 0.0, 1.0);\n"
    "}\n";

// Fragment shader: every fragment gets the fill colour with alpha forced to 1.
const char WaterBlurFullCoverage::k_fsh[] =
    "uniform lowp vec3 uFillColor;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(uFillColor, 1.0);\n"
    "}\n";

GLWaterShaderProgram::GLWaterShaderProgram(const std::string& name)
    : renderer::ShaderProgram(name, WaterBlurFullCoverage::k_vsh, WaterBlurFullCoverage::k_fsh) {}

void GLWaterShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  // Looked up after the base bindings; until this runs, the location stays -1.
  fill_color_location_ = GetUniformLocation(program, "uFillColor");
}

void GLWaterShaderProgram::SetFillColor(uint32_t argb) {
  // Skips the GL call when this colour was the last one sent; the flag makes the very first call
  // send even for colour 0.
  if (fill_color_set_ && argb == fill_color_) return;
  fill_color_set_ = true;
  fill_color_ = argb;
  // Example: 0xFF3366CC sends (0x33, 0x66, 0xCC) / 255 ≈ (0.2, 0.4, 0.8), and the top byte is
  // ignored.
  glUniform3f(fill_color_location_, static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
              static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
              static_cast<float>(argb & 0xFF) / 255.0f);
}

void GLWaterBlurFullCoverageShaderState::CopyDataToGL(renderer::Entity* entity,
                                                      renderer::Camera3D* camera,
                                                      const math::Matrix4f& mvp,
                                                      renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  // The static cast relies on program() being the GLWaterShaderProgram that InstantiateProgram
  // creates; with no program yet, the colour is not sent.
  if (auto* p = static_cast<GLWaterShaderProgram*>(program())) p->SetFillColor(fill_color_);
}

base::reffed_ptr<renderer::ShaderProgram> GLWaterBlurFullCoverageShaderState::InstantiateProgram() {
  // The program is created under ProgramName(), which is the same string for every instance of
  // this state.
  return base::reffed_ptr<renderer::ShaderProgram>(new GLWaterShaderProgram(ProgramName()),
                                                   base::kAdoptRef);
}

}  // namespace vector
}  // namespace krvcore
