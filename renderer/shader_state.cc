/*
 * Ties each shader state to a ShaderProgram shared through the current GL state. The state's first
 * use takes one use of the program and its last release gives that use back. PreDraw binds the
 * program, and CopyDataToGL sends the MVP through the program's remembered value.
 */
#include "renderer/shader_state.h"

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {

bool ShaderState::WillStartUsingResource() {
  GLState* gl = GLState::Current();
  if (gl == nullptr) {
    KRV_REPORT_ERROR_INTERNAL("Shader state used without a current GL state");
    return false;
  }
  ShaderProgram* program = gl->GetShaderProgram(this);
  // If the program refuses its use, program_ stays empty and this state refuses its own use too,
  // so its count goes back to 0.
  if (program == nullptr || !program->UsingRef()) return false;
  program_.reset(program);
  return true;
}

void ShaderState::DidStopUsingResource() {
  // Nothing is held when the first use failed, so there is nothing to give back.
  if (!program_) return;
  program_->UsingUnref();
  program_ = nullptr;
}

void ShaderState::PreDraw(EntityRenderer*, EntityState*) {
  GLState* gl = GLState::Current();
  // Binding through GLState lets its remembered current program skip a glUseProgram when the same
  // program is already bound.
  if (gl != nullptr && program_) gl->UseProgram(program_->program());
}

void ShaderState::PostDraw(EntityRenderer*, EntityState*) {}

std::string ShaderState::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: state=%s program=%s>",
                                            KRV_SHORT_CLASS_NAME().c_str(), DisplayName(type()),
                                            ProgramName().c_str());
}

void ShaderState::CopyDataToGL(Entity*, Camera3D*, const math::Matrix4f& mvp, PassID) {
  if (program_) program_->SetMVPMatrix(mvp);
}

}  // namespace renderer
}  // namespace krvcore
