/*
 * Keeps entities in a list in the order they were added and draws them through the base drawing
 * loop. Each add records whether the bin's use of the entity succeeded, and removal or destruction
 * gives back only a use that was taken.
 */
#include "renderer/ordered_render_bin.h"

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace renderer {

OrderedRenderBin::~OrderedRenderBin() {
  for (const Entry& entry : entries_) ReleaseEntity(entry);
}

void OrderedRenderBin::Draw(EntityRenderer* renderer, bool bracket) {
  PerformDraw(entries_.begin(), entries_.end(), renderer, bracket);
}

void OrderedRenderBin::AddEntity(const base::reffed_ptr<BaseEntity>& entity) {
  if (!entity) return;
  entries_.push_back(TakeEntity(entity));
}

void OrderedRenderBin::RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->entity == entity) {
      // Copied before the erase so the entry is still valid when its use is released.
      const Entry entry = *it;
      entries_.erase(it);
      ReleaseEntity(entry);
      return;
    }
  }
}

std::string OrderedRenderBin::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: pass_id=%s>", KRV_SHORT_CLASS_NAME().c_str(),
                                            pass_id_array_string().c_str());
}

}  // namespace renderer
}  // namespace krvcore
