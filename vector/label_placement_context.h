#pragma once

#include <memory>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "vector/labelable_feature.h"

namespace krvcore {
namespace vector {

class Camera;
class GLLabel;
class LineLabelableFeature;
class POILabelableFeature;

// The labelling job as a feature sees it while it offers its label. The labeller implements it
// (labels sit above this folder), reads the job's parameters for the feature and owns every label
// the feature makes or reuses, so a feature only ever names the label it wants placed.
class LabelPlacementContext {
 public:
  virtual ~LabelPlacementContext() = default;

  // The job's parameters as a feature reads them.
  virtual const Camera* camera(const base::reffed_ptr<LabelingParams>& params) const = 0;
  virtual bool new_labels_allowed(const base::reffed_ptr<LabelingParams>& params) const = 0;
  // In the labelling frustum and not excluded for the source.
  virtual bool IsLabelable(const base::reffed_ptr<LabelingParams>& params,
                           const model::Point2D& point,
                           const base::reffed_ptr<LabelSource>& source) const = 0;
  virtual bool VisibleRegionIntersects(const base::reffed_ptr<LabelingParams>& params,
                                       const model::Rectangle2D& rectangle) const = 0;

  // Offers again the label the labeller already holds for the feature (placed or cached).
  // kFeatureLabelingResultNone when it holds none.
  virtual FeatureLabelingResult OfferExistingLabel(const LabelableFeature& feature, bool animate,
                                                   bool force_update) = 0;
  // Makes the feature's label with the point (line) label kind and offers it.
  virtual FeatureLabelingResult OfferNewPointLabel(
      const POILabelableFeature& feature, const base::reffed_ptr<LabelingParams>& params,
      float min_zoom, const std::shared_ptr<platform::RunLoop>& thread, bool animate) = 0;
  virtual FeatureLabelingResult OfferNewLineLabel(
      const LineLabelableFeature& feature, const base::reffed_ptr<LabelingParams>& params,
      float min_zoom, const std::shared_ptr<platform::RunLoop>& thread, bool animate) = 0;
  // Whether the line label kind finds a style with text or an icon for the feature.
  virtual bool LineLabelHasStyle(const LineLabelableFeature& feature,
                                 const base::reffed_ptr<LabelingParams>& params) const = 0;

  // The label the labeller holds for the feature (null when none) and its place in the job's
  // labels (-1 when none), and the offer of a label the feature moved or made itself; callout
  // features place their image labels this way.
  virtual base::reffed_ptr<GLLabel> FindLabelForLabelableFeature(const LabelableFeature* feature,
                                                                 long* index) = 0;
  virtual FeatureLabelingResult AddOrCacheLabel(const base::reffed_ptr<GLLabel>& label, long index,
                                                bool animate, bool force_update) = 0;

  virtual int32_t labeling_pass_id() const = 0;
  virtual void NextLabelingPass() = 0;
};

}  // namespace vector
}  // namespace krvcore
