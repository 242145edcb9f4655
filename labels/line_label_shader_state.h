#pragma once

#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Glyph quads that lie on the ground plane, positioned in world units relative to their batch's
// origin: each vertex keeps its colour, with its alpha scaled by the alpha-only atlas texel.
class LineLabelShaderState : public renderer::ShaderState {
 public:
  static constexpr char kProgramName[] = "LineLabelShaderProgram";

  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return kProgramName; }
};

// The program of LineLabelShaderState; the texture sampler reads unit 0.
class LineLabelShaderProgram : public renderer::ShaderProgram {
 public:
  LineLabelShaderProgram();
  void BindUniforms(uint32_t program) override;

 private:
  int32_t texture_location_ = -1;
};

}  // namespace vector
}  // namespace krvcore
