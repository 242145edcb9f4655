/*
 * Builds a GL program from two GLSL sources at the resource's first use and deletes it at the last
 * release. WillStartUsingResource compiles each stage with LoadShader and links both in
 * CreateProgram, with attribute locations bound by BindAttributes. It then makes the program
 * current briefly to run BindUniforms, and restores the program that was current before.
 * SetMVPMatrix remembers the last matrix it sent so that repeated draws with the same value skip
 * the upload, and each rebuild marks that memory stale.
 */
#include "renderer/shader_program.h"

#include <vector>

#include "base/internal_report.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {

ShaderProgram::ShaderProgram(const std::string&, std::string vertex_source,
                             std::string fragment_source)
    : vertex_source_(std::move(vertex_source)), fragment_source_(std::move(fragment_source)) {}

// Both sources start empty; SetShaderSources has to fill them before the first use, because that
// is when they are compiled.
ShaderProgram::ShaderProgram(const std::string&) {}

// A program still in use at destruction would leak its GL program; the use counts release it
// first, so there is nothing to do here.
ShaderProgram::~ShaderProgram() = default;

void ShaderProgram::SetShaderSources(std::string vertex_source, std::string fragment_source) {
  vertex_source_ = std::move(vertex_source);
  fragment_source_ = std::move(fragment_source);
}

namespace {

// The info log of a shader or program, or "Unknown" when GL gives none.
template <typename GetIv, typename GetLog>
std::string InfoLog(uint32_t object, GetIv get_iv, GetLog get_log) {
  GLint length = 0;
  get_iv(object, GL_INFO_LOG_LENGTH, &length);
  // A length of 0 means GL has no log, and the result is "Unknown".
  if (length <= 0) return "Unknown";
  // One extra zero byte keeps the buffer terminated even if GL fills all length characters.
  std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
  get_log(object, length, nullptr, log.data());
  return log.data();
}

}  // namespace

uint32_t ShaderProgram::LoadShader(uint32_t type, const std::string& source) {
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  const GLchar* text = source.data();
  // Passing an explicit length means the source text needs no terminator.
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_FALSE) {
    const std::string log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    KRV_REPORT_ERROR_INTERNAL("Could not compile shader %d:\n%s", static_cast<int>(type),
                              log.c_str());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

uint32_t ShaderProgram::CreateProgram(const std::string& vertex_source,
                                      const std::string& fragment_source) {
  const GLuint vertex = LoadShader(GL_VERTEX_SHADER, vertex_source);
  if (vertex == 0) return 0;
  const GLuint fragment = LoadShader(GL_FRAGMENT_SHADER, fragment_source);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return 0;
  }
  const GLuint program = glCreateProgram();
  if (program == 0) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 0;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Attribute bindings take effect only when the program is linked, so they must come before
  // glLinkProgram.
  BindAttributes(program);
  glLinkProgram(program);
  // The linked program no longer needs its shaders, so they are detached and deleted right away;
  // only the program name has to be freed later.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    const std::string log = InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    KRV_REPORT_ERROR_INTERNAL("Could not link program:\n%s", log.c_str());
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

bool ShaderProgram::WillStartUsingResource() {
  GLState* gl = GLState::Current();
  if (gl == nullptr) {
    // Programs belong to a context: without one current there is nothing to build them in.
    KRV_REPORT_ERROR_INTERNAL("Shader program used without a current GL state");
    return false;
  }
  program_ = CreateProgram(vertex_source_, fragment_source_);
  if (program_ == 0) return false;
  GLint previous = 0;
  // The previous program is saved so that building a program mid-frame leaves the bound program
  // unchanged; uniform calls made in BindUniforms apply to whichever program is current, hence the
  // temporary UseProgram.
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl->UseProgram(program_);
  BindUniforms(program_);
  gl->UseProgram(static_cast<uint32_t>(previous));
  return true;
}

void ShaderProgram::DidStopUsingResource() {
  if (program_ == 0) return;
  glDeleteProgram(program_);
  // The cache must not skip a later glUseProgram of a new program that GL gives the same name.
  if (GLState* gl = GLState::Current(); gl != nullptr && gl->current_program() == program_) {
    gl->UseProgram(0);
  }
  program_ = 0;
}

void ShaderProgram::BindAttributes(uint32_t program) {
  glBindAttribLocation(program, kPositionAttribute, "aPosition");
  glBindAttribLocation(program, kNormalAttribute, "aNormal");
  glBindAttribLocation(program, kColorAttribute, "aColor");
  glBindAttribLocation(program, kTextureCoordAttribute, "aTextureCoord");
}

void ShaderProgram::BindUniforms(uint32_t program) {
  mvp_location_ = GetUniformLocation(program, "uMVPMatrix");
  // Locations can change with each rebuild, so being stale forces the next SetMVPMatrix to send
  // its matrix even when it equals the remembered value.
  mvp_stale_ = true;
}

int32_t ShaderProgram::GetUniformLocation(uint32_t program, const char* name) {
  return glGetUniformLocation(program, name);
}

void ShaderProgram::SetMVPMatrix(const math::Matrix4f& m) {
  // For example, two entities drawn in a row with the same MVP send it only once.
  if (!mvp_stale_ && mvp_value_ == m) return;
  mvp_value_ = m;
  mvp_stale_ = false;
  glUniformMatrix4fv(mvp_location_, 1, GL_FALSE, m.m);
}

}  // namespace renderer
}  // namespace krvcore
