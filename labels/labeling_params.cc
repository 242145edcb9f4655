/*
 * Implements the queries of a job's frozen parameters. set_regions_excluded_for_source groups
 * excluded regions by source value into sets that the params own and delete on rebuild and
 * destruction. Point and label exclusion tests use a source's own set, else the null source's.
 * Bounds checks test label shapes against the labelling frustum. Filter checks reject a feature
 * that any filter selects.
 */
#include "labels/labeling_params.h"

#include <tuple>

#include "labels/gl_label.h"
#include "labels/texture_atlases_context.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

// Trace for the null cases: (null, x) is true, (x, null) is false and (null, null) is false, so
// null sorts first and two nulls count as equal.
bool LabelSourceValueLess::operator()(const base::reffed_ptr<LabelSource>& a,
                                      const base::reffed_ptr<LabelSource>& b) const {
  if (!a || !b) return !a && b;
  return std::forward_as_tuple(a->name(), a->indoor(), a->unfiltered()) <
         std::forward_as_tuple(b->name(), b->indoor(), b->unfiltered());
}

// Old sets are deleted before clearing so a rebuild leaks nothing. Regions with a null pointer are
// skipped.
void CreateExclusionMap(const ExcludedRegionList& regions, ExclusionMap* map) {
  for (auto& entry : *map) delete entry.second;
  map->clear();
  for (const auto& [source, region] : regions) {
    if (region == nullptr) continue;
    // The first region of a source creates a null entry here. Sources equal by value share that
    // entry, so their regions land in one set.
    auto& set = (*map)[source];
    if (set == nullptr) set = new model::CollidableSet2D(false);
    set->Add(region);
  }
}

LabelingParams::~LabelingParams() {
  for (auto& entry : exclusion_map_) delete entry.second;
}

void LabelingParams::set_regions_excluded_for_source(const ExcludedRegionList& regions) {
  CreateExclusionMap(regions, &exclusion_map_);
}

const model::CollidableSet2D* LabelingParams::GetExclusionForSource(
    const base::reffed_ptr<LabelSource>& source) const {
  if (exclusion_map_.empty()) return nullptr;
  auto it = exclusion_map_.find(source);
  // A source without its own set falls back to the null source's set.
  if (it == exclusion_map_.end()) it = exclusion_map_.find(nullptr);
  return it == exclusion_map_.end() ? nullptr : it->second;
}

bool LabelingParams::IsLabelable(const model::Point2D& point,
                                 const base::reffed_ptr<LabelSource>& source) const {
  // Without a frustum no point is labelable.
  if (!labeling_frustum || !labeling_frustum->ContainsPoint(point)) return false;
  return !IsExcluded(point, source);
}

bool LabelingParams::IsExcluded(const model::Point2D& point,
                                const base::reffed_ptr<LabelSource>& source) const {
  const model::CollidableSet2D* exclusion = GetExclusionForSource(source);
  return exclusion != nullptr && exclusion->ContainsPoint(point);
}

bool LabelingParams::IsExcluded(const base::reffed_ptr<GLLabel>& label) const {
  if (!label || !label->feature()) return false;
  const model::CollidableSet2D* exclusion = GetExclusionForSource(label->feature()->source());
  if (exclusion == nullptr) return false;
  // One shape touching the exclusion is enough; null shapes are skipped.
  for (const model::Region2D* region : label->Bounds()) {
    if (region != nullptr && exclusion->IntersectsRegion2D(*region)) return true;
  }
  return false;
}

bool LabelingParams::IsLabelInBounds(const base::reffed_ptr<GLLabel>& label) const {
  if (!label) return false;
  const auto bounds = label->Bounds();
  // A label with no shapes counts as in bounds.
  if (bounds.empty()) return true;
  for (const model::Region2D* region : bounds) {
    if (region == nullptr) continue;
    if (region->IsOutOfWorldBounds()) return true;
    if (labeling_frustum && labeling_frustum->IntersectsRegion2D(*region)) return true;
  }
  return false;
}

bool LabelingParams::IsRejectedByFilters(const std::shared_ptr<LabelableFeature>& feature) const {
  // Null filters are skipped, and a feature that any filter selects is rejected.
  for (const auto& filter : filters) {
    if (filter && filter->Select(feature)) return true;
  }
  return false;
}

}  // namespace vector
}  // namespace krvcore
