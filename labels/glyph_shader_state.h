#pragma once

#include "vector/gl_alpha_only_texture_shader.h"

namespace krvcore {
namespace vector {

// Glyphs from alpha-only atlases: the alpha-only texture state in its attributed colour mode, on
// the full positions and untransformed atlas coordinates that the glyph quads of GL text carry.
// Its alpha is the text's opacity, so owners fade a text without rebuilding its vertex colours.
class GLGlyphTextureShaderState : public GLAlphaOnlyTextureShaderState {
 public:
  static constexpr AlphaOnlyTextureLayout kLayout{4, false};

  GLGlyphTextureShaderState() : GLAlphaOnlyTextureShaderState(kLayout) {}

  float opacity() const { return alpha(); }
  void set_opacity(float opacity) { set_alpha(opacity); }
};

}  // namespace vector
}  // namespace krvcore
