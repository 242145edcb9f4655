#pragma once

#include <string>

#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

class EntityRenderer;
class RenderBin;

// The geometry of one pass of an entity: binds its buffers and attributes, issues the draw call
// and unbinds. The concrete buffers implement it on the GL side.
class VertexData : public Resource {
 public:
  virtual void PreDraw(EntityRenderer* renderer, RenderBin* bin) = 0;
  virtual void Draw(EntityRenderer* renderer) = 0;
  virtual void PostDraw(EntityRenderer* renderer) = 0;
  virtual std::string StringValue() const;

 protected:
  ~VertexData() override = default;
};

}  // namespace renderer
}  // namespace krvcore
