#include "renderer/sorted_render_bin.h"

#include <iterator>
#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace renderer {

bool SortedRenderBin::DefaultOrdering(const base::reffed_ptr<BaseEntity>& a,
                                      const base::reffed_ptr<BaseEntity>& b) {
  return std::less<const BaseEntity*>()(a.get(), b.get());
}

SortedRenderBin::SortedRenderBin(PassID pass) : SortedRenderBin(pass, &DefaultOrdering) {}

SortedRenderBin::SortedRenderBin(std::vector<PassID> passes)
    : SortedRenderBin(std::move(passes), &DefaultOrdering) {}

SortedRenderBin::SortedRenderBin(PassID pass, Ordering ordering)
    : RenderBin(pass), ordering_(std::move(ordering)), entries_(EntryLess{&ordering_}) {}

SortedRenderBin::SortedRenderBin(std::vector<PassID> passes, Ordering ordering)
    : RenderBin(std::move(passes)),
      ordering_(std::move(ordering)),
      entries_(EntryLess{&ordering_}) {}

SortedRenderBin::~SortedRenderBin() {
  for (const Entry& entry : entries_) ReleaseEntity(entry);
}

void SortedRenderBin::Draw(EntityRenderer* renderer, bool bracket) {
  PerformDraw(entries_.begin(), entries_.end(), renderer, bracket);
}

void SortedRenderBin::AddEntity(const base::reffed_ptr<BaseEntity>& entity) {
  if (!entity) return;
  const Entry probe{entity, false};
  // Entities often arrive in drawing order (markup by item id): one comparison with the last
  // entry places them, where a search from the root would take a dozen.
  auto place = entries_.end();
  if (!entries_.empty() && !ordering_(std::prev(place)->entity, entity)) {
    place = entries_.lower_bound(probe);
    // An entity already held gets no second use: the set would not keep a second entry for it.
    if (place != entries_.end() && !ordering_(entity, place->entity)) return;
  }
  entries_.emplace_hint(place, TakeEntity(entity));
}

void SortedRenderBin::RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) {
  if (!entity) return;
  auto it = entries_.find(Entry{entity, false});
  if (it == entries_.end()) return;
  const Entry entry = *it;
  entries_.erase(it);
  ReleaseEntity(entry);
}

std::string SortedRenderBin::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: pass_id=%s>", KRV_SHORT_CLASS_NAME().c_str(),
                                            pass_id_array_string().c_str());
}

void SortedRenderBin::SetOrdering(Ordering ordering) {
  // Keep the old entries aside, switch the comparison, then re-insert under the new one.
  std::vector<Entry> held(entries_.begin(), entries_.end());
  entries_.clear();
  ordering_ = std::move(ordering);
  for (Entry& entry : held) {
    if (!entries_.insert(entry).second) {
      // An ordering that finds two distinct entities equal would silently drop one; the bin
      // gives up its use rather than leaking it.
      ReleaseEntity(entry);
    }
  }
}

}  // namespace renderer
}  // namespace krvcore
