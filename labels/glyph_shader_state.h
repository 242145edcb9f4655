#pragma once

#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Glyphs from alpha-only atlases: the colour of each vertex, its alpha scaled by the texel's
// alpha.
class GLAlphaOnlyTextureShaderState : public renderer::ShaderState {
 public:
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLAlphaOnlyTextureShaderProgram"; }
};

}  // namespace vector
}  // namespace krvcore
