#pragma once

#include <array>
#include <string>

#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

class EntityRenderer;
class RenderBin;

// A corner of a sprite quad in model space, with its texture coordinates.
struct SpriteQuadVertex {
  float x, y, z, s, t;
};
// The four corners of a sprite quad, drawn as the triangles 0, 1, 2 and 0, 3, 1.
using SpriteQuad = std::array<SpriteQuadVertex, 4>;

// The geometry of one pass of an entity: binds its buffers and attributes, issues the draw call
// and unbinds. The concrete buffers implement it on the GL side.
class VertexData : public Resource {
 public:
  virtual void PreDraw(EntityRenderer* renderer, RenderBin* bin) = 0;
  virtual void Draw(EntityRenderer* renderer) = 0;
  virtual void PostDraw(EntityRenderer* renderer) = 0;
  virtual std::string StringValue() const;
  // The corners of a sprite quad that can be drawn now, which lets consecutive sprites share
  // one draw call; null for other geometry and for geometry without its GL objects.
  virtual const SpriteQuad* sprite_quad() const { return nullptr; }

 protected:
  ~VertexData() override = default;
};

}  // namespace renderer
}  // namespace krvcore
