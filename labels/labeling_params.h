#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/label_deduping_rule.h"
#include "labels/label_factories.h"
#include "labels/label_provider.h"
#include "labels/label_theme.h"
#include "labels/labelable_feature_selector.h"
#include "model/collidable_set_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "tiles/spotlight_params.h"
#include "vector/label_source.h"

class KRVServerResourceManager;

namespace krvcore {
namespace vector {

class Camera;
class GLLabel;
class TextureAtlasesContext;

// Sources compare by name and flags, as everywhere else: a feature's source object need not be
// the one its provider named. The null source comes first.
struct LabelSourceValueLess {
  bool operator()(const base::reffed_ptr<LabelSource>& a,
                  const base::reffed_ptr<LabelSource>& b) const;
};

using ExclusionMap =
    std::map<base::reffed_ptr<LabelSource>, model::CollidableSet2D*, LabelSourceValueLess>;

// Deletes the sets of the map, then groups the regions by source into new sets that do not own
// them.
void CreateExclusionMap(const ExcludedRegionList& regions, ExclusionMap* map);

// The frozen parameters of one labelling job. The labelling behaviour fills the fields on the
// rendering thread before it hands them over; after that they are only read, from any thread.
class LabelingParams : public base::ReferenceCounted {
 public:
  LabelingParams() = default;
  LabelingParams(const LabelingParams&) = delete;
  LabelingParams& operator=(const LabelingParams&) = delete;

  void set_regions_excluded_for_source(const ExcludedRegionList& regions);
  // The source's own exclusion, else the null source's; null when neither exists.
  const model::CollidableSet2D* GetExclusionForSource(
      const base::reffed_ptr<LabelSource>& source) const;
  // Inside the labelling frustum and not in the source's exclusion.
  bool IsLabelable(const model::Point2D& point, const base::reffed_ptr<LabelSource>& source) const;
  bool IsExcluded(const model::Point2D& point, const base::reffed_ptr<LabelSource>& source) const;
  // Any shape of the label touches the exclusion of its feature's source.
  bool IsExcluded(const base::reffed_ptr<GLLabel>& label) const;
  // A label without shapes, or with a shape reaching outside the world (which the frustum
  // cannot judge), counts as in bounds.
  bool IsLabelInBounds(const base::reffed_ptr<GLLabel>& label) const;
  bool IsRejectedByFilters(const std::shared_ptr<LabelableFeature>& feature) const;
  std::set<base::reffed_ptr<LabelDedupingRule>> deduping_rules() const { return deduping_rule_set; }

  base::reffed_ptr<Camera> camera;
  std::unique_ptr<model::WrappedFrustum2D> labeling_frustum;
  // The length of the labeller's first slice.
  int32_t time_budget_ms = 0;
  const LabelTheme* theme = nullptr;
  int32_t min_icon_height_for_scaling_px = 0;
  std::shared_ptr<KRVServerResourceManager> server_resource_manager;
  base::reffed_ptr<TextureAtlasesContext> atlases;
  SpotlightParams spotlight_params;
  bool new_labels_allowed = false;
  bool camera_moving = false;
  bool camera_following_user = false;
  LabelableFeatureSelectorSet filters;
  std::set<base::reffed_ptr<LabelDedupingRule>> deduping_rule_set;
  // The label kinds; without one, features of that kind get no new label.
  base::reffed_ptr<PointLabelFactory> point_label_factory;
  base::reffed_ptr<LineLabelFactory> line_label_factory;

 protected:
  ~LabelingParams() override;

 private:
  ExclusionMap exclusion_map_;
};

}  // namespace vector
}  // namespace krvcore
