/*
 * Builds the labelable feature for one point of interest and decides, on each placement attempt,
 * whether its label can be shown. The constructor gives the tile base class the point's rank,
 * z-order and location, or defaults when the point is null, and keeps the style table and four
 * render pass ids. TryToPlaceLabel first filters on positions, minimum zoom and tilt. It then lets
 * the placement context reuse a label it already holds, and only after that tests visibility and
 * whether new labels are allowed before offering a new point label.
 */
#include "vector/poi_labelable_feature.h"

#include <cmath>

#include "tiles/point_of_interest.h"
#include "vector/camera.h"
#include "vector/label_placement_context.h"

namespace krvcore {
namespace vector {

POILabelableFeature::POILabelableFeature(
    std::shared_ptr<const KRVPointOfInterest> poi, int32_t zoom,
    const base::reffed_ptr<LabelSource>& source, const std::set<model::IndoorID>& indoor_ids,
    bool is_rir_feature, std::shared_ptr<KRVTileType> tile_type,
    std::shared_ptr<const KRVStyleTable> style_table, renderer::PassID background_pass,
    renderer::PassID icon_pass, renderer::PassID text_strokes_pass,
    renderer::PassID text_outlines_pass)
    : TileLabelableFeature(poi, source, indoor_ids, poi ? poi->rank() : 0, zoom, is_rir_feature,
                           poi ? ZOrderForKRVFeature(*poi, zoom, style_table.get())
                               : LabelOrderKey(),
                           std::move(tile_type), poi ? poi->location() : model::Point2D()),
      style_table_(std::move(style_table)),
      background_pass_(background_pass),
      icon_pass_(icon_pass),
      text_strokes_pass_(text_strokes_pass),
      text_outlines_pass_(text_outlines_pass) {
  // A null point leaves the initial properties unset.
  if (poi) {
    SetInitialProperties(std::make_unique<LabelProperties>(
        poi->isRequired(), poi->isRequiredWithoutClobbering(), poi->isSecondaryLabelOptional()));
  }
}

const KRVPointOfInterest& POILabelableFeature::poi() const {
  // The cast assumes feature() is a non-null point of interest, so callers test feature() first,
  // as min_zoom and TryToPlaceLabel do.
  return static_cast<const KRVPointOfInterest&>(*feature());
}

float POILabelableFeature::min_zoom() const {
  // The half-zoom flag is read only when a feature exists, so a null feature asks for the minimum
  // zoom without it.
  return MinimumZoom(feature() && poi().shouldShowAfterHalfZoom());
}

FeatureLabelingResult POILabelableFeature::TryToPlaceLabel(
    const LabelProperties* /*properties*/, LabelPlacementContext* context,
    const base::reffed_ptr<LabelingParams>& params,
    const std::shared_ptr<platform::RunLoop>& thread, bool animate) {
  // Without an absolute position there is nothing to anchor a label to.
  if (!feature() || poi().absolutePositions().empty()) {
    return kFeatureLabelingResultNothingToLabel;
  }
  const float minimum_zoom = min_zoom();
  // Without a camera the zoom and tilt filters are skipped entirely.
  if (const Camera* camera = context->camera(params)) {
    const CameraPosition& position = camera->GetCameraPosition();
    // Example: a minimum of 14.5 against a camera at zoom 14 returns below minimum zoom.
    if (minimum_zoom > position.zoom()) return kFeatureLabelingResultBelowMinimumZoom;
    // The absolute angle is compared, so tilt in either direction counts, and only points flagged
    // to hide when tilted are dropped.
    if (std::fabs(position.viewing_angle_radians()) > kTiltThresholdViewingAngleRadians &&
        poi().shouldHideLabelWhenTilted()) {
      return kFeatureLabelingResultHiddenWhenTilted;
    }
  }
  // A label the labeller already holds is offered again even when its anchor has left the
  // visible region: the labeller's bounds test decides then.
  const FeatureLabelingResult existing = context->OfferExistingLabel(*this, animate, false);
  // Any answer other than none ends the attempt, so an existing label is never rejected by the
  // visibility test below.
  if (existing != kFeatureLabelingResultNone) return existing;
  // Only the first absolute position is tested for visibility.
  if (!context->IsLabelable(params, poi().absolutePositions().front().position, source())) {
    return kFeatureLabelingResultOutsideVisibleRegion;
  }
  if (!context->new_labels_allowed(params)) return kFeatureLabelingResultNewLabelsNotAllowed;
  // The minimum zoom used by the filter above is passed on, so placement works with the same
  // value.
  return context->OfferNewPointLabel(*this, params, minimum_zoom, thread, animate);
}

}  // namespace vector
}  // namespace krvcore
