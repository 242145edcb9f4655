#pragma once

#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Glyphs from alpha-only atlases: the colour of each vertex, its alpha scaled by the texel's
// alpha. Unlike vector drawing's alpha-only texture state it takes full positions and no texture
// matrix, which the glyph quads of GL text carry.
class GLGlyphTextureShaderState : public renderer::ShaderState {
 public:
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLGlyphTextureShaderProgram"; }
};

}  // namespace vector
}  // namespace krvcore
