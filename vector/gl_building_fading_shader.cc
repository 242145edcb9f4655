/*
 * Defines two vertex shaders for buildings that fade out with depth, together with the program and
 * state classes that feed their uniforms. Both shaders share one uniform header and one fade step.
 * Each multiplies the vertex colour's alpha by a fade factor taken from clip-space depth, and the
 * second also multiplies by uAlpha. In BindUniforms the program classes look up their uniform
 * locations and resend the cached values. After that, SetFadeDepths and SetAlpha send a value only
 * when it changes. The state classes call these from CopyDataToGL, taking the fade depths from the
 * map camera.
 */
#include "vector/gl_building_fading_shader.h"

#include "platform/gl/gles.h"
#include "vector/camera.h"
#include "vector/gl_basic_shader.h"

namespace krvcore {
namespace vector {

// Declarations shared by both shaders; the alpha variant adds its uAlpha uniform after them.
#define KRV_FADING_VERTEX_HEAD       \
  "uniform mat4 uMVPMatrix;\n"       \
  "uniform float uFadeStart;\n"      \
  "uniform float uFadeEnd;\n"        \
  "attribute vec4 aPosition;\n"      \
  "attribute lowp vec4 aColor;\n"    \
  "varying lowp vec4 vColor;\n"

// The depth is normalised device z (z divided by w). The fade is 1 at or before uFadeStart, 0 at
// or past uFadeEnd, and smooth in between. Example: start 0.2, end 0.6, depth 0.4 gives t = 0.5,
// smoothstep 0.5, so fade 0.5.
#define KRV_FADING_VERTEX_FADE                                                              \
  "  gl_Position = uMVPMatrix * aPosition;\n"                                               \
  "  float fade = 1.0 - smoothstep(uFadeStart, uFadeEnd, gl_Position.z / gl_Position.w);\n"

// Only the alpha is scaled; the colour channels pass through unchanged.
const char GLBuildingFadingShader::k_vsh[] =
    KRV_FADING_VERTEX_HEAD
    "void main() {\n"
    KRV_FADING_VERTEX_FADE
    "  vColor = vec4(aColor.rgb, aColor.a * fade);\n"
    "}\n";

// The state's alpha multiplies on top of the vertex alpha and the fade.
const char GLBuildingFadingShaderWithAlpha::k_vsh[] =
    KRV_FADING_VERTEX_HEAD
    "uniform lowp float uAlpha;\n"
    "void main() {\n"
    KRV_FADING_VERTEX_FADE
    "  vColor = vec4(aColor.rgb, uAlpha * aColor.a * fade);\n"
    "}\n";

#undef KRV_FADING_VERTEX_HEAD
#undef KRV_FADING_VERTEX_FADE

// The programs differ only in vertex source; both use the basic shader's fragment stage.
GLBaseFadingShaderProgram::GLBaseFadingShaderProgram(const std::string& name,
                                                     const char* vertex_source)
    : renderer::ShaderProgram(name, vertex_source, GLBasicShader::k_fsh) {}

// Locations are looked up afresh on each bind. The cached values are then resent, so depths set
// before the bind still reach the program.
void GLBaseFadingShaderProgram::BindUniforms(uint32_t program) {
  renderer::ShaderProgram::BindUniforms(program);
  fade_start_location_ = GetUniformLocation(program, "uFadeStart");
  glUniform1f(fade_start_location_, fade_start_);
  fade_end_location_ = GetUniformLocation(program, "uFadeEnd");
  glUniform1f(fade_end_location_, fade_end_);
}

// Each end is sent only on its first call or when it changes. The set flags make the first call
// send even a value equal to the default 0.
void GLBaseFadingShaderProgram::SetFadeDepths(float start, float end) {
  if (!fade_start_set_ || start != fade_start_) {
    fade_start_set_ = true;
    fade_start_ = start;
    glUniform1f(fade_start_location_, start);
  }
  if (!fade_end_set_ || end != fade_end_) {
    fade_end_set_ = true;
    fade_end_ = end;
    glUniform1f(fade_end_location_, end);
  }
}

// The name matches GLBuildingFadingShaderState::ProgramName.
GLBuildingFadingShaderProgram::GLBuildingFadingShaderProgram()
    : GLBaseFadingShaderProgram("GLBuildingFadingShaderProgram", GLBuildingFadingShader::k_vsh) {}

// The name matches GLBuildingFadingAlphaShaderState::ProgramName.
GLBuildingFadingAlphaShaderProgram::GLBuildingFadingAlphaShaderProgram()
    : GLBaseFadingShaderProgram("GLBuildingFadingAlphaShaderProgram",
                                GLBuildingFadingShaderWithAlpha::k_vsh) {}

// The base binds the fade uniforms first, then uAlpha is looked up and its cached value resent.
void GLBuildingFadingAlphaShaderProgram::BindUniforms(uint32_t program) {
  GLBaseFadingShaderProgram::BindUniforms(program);
  alpha_location_ = GetUniformLocation(program, "uAlpha");
  glUniform1f(alpha_location_, alpha_);
}

// Same rule as SetFadeDepths: skipped only when already sent with this exact value.
void GLBuildingFadingAlphaShaderProgram::SetAlpha(float alpha) {
  if (alpha_set_ && alpha == alpha_) return;
  alpha_set_ = true;
  alpha_ = alpha;
  glUniform1f(alpha_location_, alpha);
}

// Buildings are drawn by map cameras only; without one the fade depths stay as they are.
void GLBuildingFadingShaderState::CopyDataToGL(renderer::Entity* entity,
                                               renderer::Camera3D* camera,
                                               const math::Matrix4f& mvp,
                                               renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  // static_cast, so the program must be a GLBaseFadingShaderProgram, as InstantiateProgram makes.
  auto* p = static_cast<GLBaseFadingShaderProgram*>(program());
  if (p == nullptr || camera == nullptr) return;
  auto* map_camera = static_cast<Camera*>(camera);
  p->SetFadeDepths(map_camera->GetBuildingsFadeStartZ(), map_camera->GetBuildingsFadeEndZ());
}

// kAdoptRef takes over the new program's starting reference instead of adding another.
base::reffed_ptr<renderer::ShaderProgram> GLBuildingFadingShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(new GLBuildingFadingShaderProgram(),
                                                   base::kAdoptRef);
}

void GLBuildingFadingAlphaShaderState::CopyDataToGL(renderer::Entity* entity,
                                                    renderer::Camera3D* camera,
                                                    const math::Matrix4f& mvp,
                                                    renderer::PassID pass) {
  renderer::ShaderState::CopyDataToGL(entity, camera, mvp, pass);
  auto* p = static_cast<GLBuildingFadingAlphaShaderProgram*>(program());
  if (p == nullptr) return;
  // The alpha is pushed before the camera check, so it still updates when there is no camera.
  p->SetAlpha(alpha());
  if (camera == nullptr) return;
  auto* map_camera = static_cast<Camera*>(camera);
  p->SetFadeDepths(map_camera->GetBuildingsFadeStartZ(), map_camera->GetBuildingsFadeEndZ());
}

base::reffed_ptr<renderer::ShaderProgram> GLBuildingFadingAlphaShaderState::InstantiateProgram() {
  return base::reffed_ptr<renderer::ShaderProgram>(new GLBuildingFadingAlphaShaderProgram(),
                                                   base::kAdoptRef);
}

}  // namespace vector
}  // namespace krvcore
