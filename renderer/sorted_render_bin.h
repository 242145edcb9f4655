#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "renderer/render_bin.h"

namespace krvcore {
namespace renderer {

// Draws its entities in the order of a replaceable comparison.
class SortedRenderBin : public RenderBin {
 public:
  using Ordering =
      std::function<bool(const base::reffed_ptr<BaseEntity>&, const base::reffed_ptr<BaseEntity>&)>;

  // Object addresses: stable, but arbitrary.
  static bool DefaultOrdering(const base::reffed_ptr<BaseEntity>& a,
                              const base::reffed_ptr<BaseEntity>& b);

  explicit SortedRenderBin(PassID pass);
  explicit SortedRenderBin(std::vector<PassID> passes);
  SortedRenderBin(PassID pass, Ordering ordering);
  SortedRenderBin(std::vector<PassID> passes, Ordering ordering);
  ~SortedRenderBin() override;

  void Draw(EntityRenderer* renderer) override { Draw(renderer, true); }
  void Draw(EntityRenderer* renderer, bool bracket);
  // An entity the ordering finds equal to one already held is not inserted again.
  void AddEntity(const base::reffed_ptr<BaseEntity>& entity) override;
  void RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) override;
  std::string StringValue() const override;

  // Re-sorts every held entity under the new ordering; uses are unchanged.
  void SetOrdering(Ordering ordering);
  void SetDefaultOrdering() { SetOrdering(&DefaultOrdering); }

  size_t entity_count() const { return entries_.size(); }
  // Whether the bin holds the entity, found through the ordering as removal finds it.
  bool ContainsEntity(const base::reffed_ptr<BaseEntity>& entity) const {
    return entity && entries_.count(Entry{entity, false}) != 0;
  }

 private:
  struct EntryLess {
    const Ordering* ordering;
    bool operator()(const Entry& a, const Entry& b) const {
      return (*ordering)(a.entity, b.entity);
    }
  };
  using EntrySet = std::set<Entry, EntryLess>;

  // The set compares through this member, so it must not move while the set lives.
  Ordering ordering_;
  EntrySet entries_;
};

}  // namespace renderer
}  // namespace krvcore
