#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "model/vector2f.h"
#include "renderer/interleaved_vertex_data.h"

namespace krvcore {
namespace renderer {

// One textured quad of an atlas region: size pixels of the atlas from origin, centred on offset,
// turned by angle (radians) and divided by scale. Four vertices of x, y, z, s, t and the indices
// 0, 1, 2, 0, 3, 1, named "Sprite Quad - " and the name.
base::reffed_ptr<InterleavedVertexData> CreateSpriteVertexDataFromAtlas(
    math::Vector2f atlas_size, math::Vector2f origin, math::Vector2f size, math::Vector2f offset,
    float z, float angle, float scale, const std::string& name);

}  // namespace renderer
}  // namespace krvcore
