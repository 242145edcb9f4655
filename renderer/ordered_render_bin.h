#pragma once

#include <list>
#include <string>
#include <vector>

#include "renderer/render_bin.h"

namespace krvcore {
namespace renderer {

// Draws its entities in insertion order.
class OrderedRenderBin : public RenderBin {
 public:
  using RenderBin::RenderBin;
  ~OrderedRenderBin() override;

  void Draw(EntityRenderer* renderer) override { Draw(renderer, true); }
  // Composite bins bracket once themselves and draw their parts without bracketing.
  void Draw(EntityRenderer* renderer, bool bracket);
  // Appends, whether or not the use succeeded.
  void AddEntity(const base::reffed_ptr<BaseEntity>& entity) override;
  // Removes the first occurrence; an entity not in the bin is ignored.
  void RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) override;
  std::string StringValue() const override;

  size_t entity_count() const { return entries_.size(); }

 private:
  std::list<Entry> entries_;
};

}  // namespace renderer
}  // namespace krvcore
