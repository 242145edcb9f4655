#pragma once

#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Glyphs from alpha-only atlases: the colour of each vertex, its alpha scaled by the texel's
// alpha. Unlike vector drawing's alpha-only texture state it takes full positions and no texture
// matrix, which the glyph quads of GL text carry. An opacity scales the whole text, so owners
// fade a text without rebuilding its vertex colours.
class GLGlyphTextureShaderState : public renderer::ShaderState {
 public:
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLGlyphTextureShaderProgram"; }

  float opacity() const { return opacity_; }
  void set_opacity(float opacity) { opacity_ = opacity; }

 private:
  float opacity_ = 1.0f;
};

}  // namespace vector
}  // namespace krvcore
