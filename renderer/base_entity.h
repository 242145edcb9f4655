#pragma once

#include <string>
#include <vector>

#include "renderer/render_pass.h"
#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

class Entity;
class EntityRenderer;
class RenderBin;

// The drawable unit that render bins hold. Bins take a use of it while they hold it, so its GL
// objects exist exactly while some bin can draw it.
class BaseEntity : public Resource {
 public:
  virtual std::vector<PassID> GetPasses() const = 0;
  virtual bool ShouldDraw(PassID pass) const = 0;
  virtual void Draw(EntityRenderer* renderer, RenderBin* bin, PassID pass) = 0;
  virtual std::string StringValue() const = 0;
  // The concrete entity whose passes may be drawn as sprite batches, else null.
  virtual Entity* AsEntity() { return nullptr; }

 protected:
  ~BaseEntity() override = default;
};

}  // namespace renderer
}  // namespace krvcore
