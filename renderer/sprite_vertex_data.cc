/*
 * Builds the vertices of one textured sprite quad cut from an atlas region.
 * CreateSpriteVertexDataFromAtlas does the geometry: it centres the region on offset, turns it,
 * divides it by scale and gives each corner its atlas coordinates. The icon and entity builders
 * both go through it, and SpriteQuadVertexData keeps a copy of the four corners beside the six
 * shared indices.
 */
#include "renderer/sprite_vertex_data.h"

#include <array>
#include <cmath>

#include "platform/gl/gles.h"

namespace krvcore {
namespace renderer {
namespace {

// Two triangles over the corner order used below (0 bottom-left, 1 top-right, 2 top-left, 3
// bottom-right), sharing the diagonal from 0 to 1.
constexpr std::array<unsigned short, 6> kSpriteQuadIndices = {0, 1, 2, 0, 3, 1};

}  // namespace

// The copy in quad_ is what sprite_quad() answers once a vertex array exists.
SpriteQuadVertexData::SpriteQuadVertexData(const SpriteQuad& quad, const std::string& name)
    : InterleavedVertexData(quad.data(), sizeof(quad), kSpriteQuadIndices.data(),
                            sizeof(kSpriteQuadIndices), kVertexPosition3D | kVertexTexCoord2D,
                            GL_TRIANGLES, name),
      quad_(quad) {}

base::reffed_ptr<InterleavedVertexData> CreateSpriteVertexDataFromAtlas(
    math::Vector2f atlas_size, math::Vector2f origin, math::Vector2f size, math::Vector2f offset,
    float z, float angle, float scale, const std::string& name) {
  const float hx = size.x / 2;
  const float hy = size.y / 2;
  // This order must match kSpriteQuadIndices and the texture array below.
  const std::array<math::Vector2f, 4> corners = {
      math::Vector2f{-hx, -hy}, {hx, hy}, {-hx, hy}, {hx, -hy}};
  // With atlas 16 x 16, origin {0, 12} and size {8, 4}, s runs from 0 to 0.5 and t from 0.75 to 1.
  const float s0 = origin.x / atlas_size.x;
  const float s1 = (origin.x + size.x) / atlas_size.x;
  const float t0 = origin.y / atlas_size.y;
  const float t1 = (origin.y + size.y) / atlas_size.y;
  // The top corners take t0, so the region's first texture row lands on the quad's top edge.
  const std::array<math::Vector2f, 4> texture = {
      math::Vector2f{s0, t1}, {s1, t0}, {s0, t0}, {s1, t1}};
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  SpriteQuad quad;
  for (size_t i = 0; i < corners.size(); ++i) {
    const math::Vector2f corner = corners[i];
    // Offset is added before the division, so it is in the pixel units of size. At size 8 x 4,
    // scale 64 and angle 0, the corners sit at x plus or minus 0.0625 and y plus or minus 0.03125.
    quad[i] = {(offset.x + corner.x * c - corner.y * s) / scale,
               (offset.y + corner.x * s + corner.y * c) / scale, z, texture[i].x, texture[i].y};
  }
  return base::MakeReffed<SpriteQuadVertexData>(quad, "Sprite Quad - " + name);
}

base::reffed_ptr<InterleavedVertexData> CreateSpriteVertexDataForIcon(const SpriteIcon& icon,
                                                                      math::Vector2f offset,
                                                                      float scale,
                                                                      const std::string& name) {
  const SpriteIconRegion region = icon.sprite_region();
  const SpriteIconRegion drawn = icon.drawn_region();
  const float atlas_height = static_cast<float>(icon.texture()->height());
  const math::Vector2f size = {static_cast<float>(drawn.width), static_cast<float>(drawn.height)};
  // Half pixels at most: these sums are exact.
  const math::Vector2f part_offset = {
      static_cast<float>(drawn.x - region.x) + (size.x - static_cast<float>(region.width)) / 2,
      static_cast<float>(drawn.y - region.y) + (size.y - static_cast<float>(region.height)) / 2};
  // part_offset is the centre of the drawn part minus the centre of the region: region {4, 4, 20,
  // 24} with drawn {8, 7, 10, 16} gives {-1, -1}. The origin turns the bottom-counted row into a
  // texture row: 32 - 7 - 16 = 9.
  return CreateSpriteVertexDataFromAtlas(
      {static_cast<float>(icon.texture()->width()), atlas_height},
      {static_cast<float>(drawn.x), atlas_height - static_cast<float>(drawn.y) - size.y}, size,
      {offset.x + part_offset.x, offset.y + part_offset.y}, 0, 0, scale, name);
}

base::reffed_ptr<Entity> CreateSpriteEntityFromAtlas(
    math::Vector2f atlas_size, math::Vector2f origin, math::Vector2f size, math::Vector2f offset,
    float z, float angle, float scale, const base::reffed_ptr<TextureState>& texture_state,
    const base::reffed_ptr<BlendState>& blend_state,
    const base::reffed_ptr<TextureShaderState>& shader_state, PassID pass,
    const std::string& name) {
  auto entity = base::MakeReffed<Entity>();
  entity->SetVertexData(
      CreateSpriteVertexDataFromAtlas(atlas_size, origin, size, offset, z, angle, scale, name),
      pass);
  entity->SetState(texture_state, pass);
  entity->SetState(blend_state, pass);
  entity->SetState(shader_state, pass);
  return entity;
}

}  // namespace renderer
}  // namespace krvcore
