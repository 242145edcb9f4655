#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity.h"
#include "renderer/fixed_function_states.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/sprite_icon.h"
#include "renderer/texture_state.h"

namespace krvcore {
namespace renderer {

// The GL buffers of one sprite quad, with a copy of its corners kept for drawing it in a batch.
class SpriteQuadVertexData : public InterleavedVertexData {
 public:
  SpriteQuadVertexData(const SpriteQuad& quad, const std::string& name);

  const SpriteQuad* sprite_quad() const override { return vertex_array() != 0 ? &quad_ : nullptr; }

 protected:
  ~SpriteQuadVertexData() override = default;

 private:
  const SpriteQuad quad_;
};

// One textured quad of an atlas region: size pixels of the atlas from origin, centred on offset,
// turned by angle (radians) and divided by scale. Four vertices of x, y, z, s, t and the indices
// 0, 1, 2, 0, 3, 1, named "Sprite Quad - " and the name.
base::reffed_ptr<InterleavedVertexData> CreateSpriteVertexDataFromAtlas(
    math::Vector2f atlas_size, math::Vector2f origin, math::Vector2f size, math::Vector2f offset,
    float z, float angle, float scale, const std::string& name);

// The quad of an atlas icon whose region rows count from the bottom while the texture's first
// row is the bitmap's top row: the full region would be centred on offset and divided by scale,
// but only the icon's drawn part is made, at its place in that full quad. The pixels are those
// of the full quad; the icon's texture must exist.
base::reffed_ptr<InterleavedVertexData> CreateSpriteVertexDataForIcon(const SpriteIcon& icon,
                                                                      math::Vector2f offset,
                                                                      float scale,
                                                                      const std::string& name);

// A plain entity drawing that quad in one pass with the given texture, blending and shader, for
// sprites that need no behaviour of their own.
base::reffed_ptr<Entity> CreateSpriteEntityFromAtlas(
    math::Vector2f atlas_size, math::Vector2f origin, math::Vector2f size, math::Vector2f offset,
    float z, float angle, float scale, const base::reffed_ptr<TextureState>& texture_state,
    const base::reffed_ptr<BlendState>& blend_state,
    const base::reffed_ptr<TextureShaderState>& shader_state, PassID pass, const std::string& name);

}  // namespace renderer
}  // namespace krvcore
