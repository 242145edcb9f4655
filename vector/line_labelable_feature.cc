/*
 * Turns one polyline of a line label into a tile labelable feature and decides on each labelling
 * pass whether its label is shown. The constructor derives the rank, z-order key and anchor point
 * it hands to the base class from the label, and clamps the line index so polyline() gives either
 * the chosen line or null. TryToPlaceLabel rejects in a fixed order (content, tilt, zoom, style,
 * visible region). Only then does it let the context keep an existing label, and only after that
 * does it place a new one.
 */
#include "vector/line_labelable_feature.h"

#include <cmath>

#include "tiles/line_label.h"
#include "vector/camera.h"
#include "vector/label_placement_context.h"

namespace krvcore {
namespace vector {
namespace {

// The anchor is the halfway point of the first polyline, whatever line_index is. A null label, no
// lines or a null first line give a default Point2D.
model::Point2D LineMiddle(const KRVLineLabel* line) {
  if (line == nullptr || line->lines().empty() || !line->lines().front()) return model::Point2D();
  return line->lines().front()->interpolate(0.5f);
}

}  // namespace

// A null line gives rank 0, a default order key and a default anchor. A line index of 5 on a label
// with 3 lines is stored as 0.
LineLabelableFeature::LineLabelableFeature(std::shared_ptr<const KRVLineLabel> line,
                                           int32_t zoom,
                                           const base::reffed_ptr<LabelSource>& source,
                                           const std::set<model::IndoorID>& indoor_ids,
                                           bool is_rir_feature,
                                           std::shared_ptr<KRVTileType> tile_type,
                                           std::shared_ptr<const KRVStyleTable> style_table,
                                           uint64_t line_index)
    : TileLabelableFeature(line, source, indoor_ids, line ? line->rank() : 0, zoom,
                           is_rir_feature,
                           line ? ZOrderForKRVFeature(*line, zoom, style_table.get())
                                : LabelOrderKey(),
                           std::move(tile_type), LineMiddle(line.get())),
      style_table_(std::move(style_table)),
      line_index_(line && line_index < line->lines().size() ? line_index : 0) {}

const KRVLineLabel& LineLabelableFeature::line_label() const {
  // This dereferences feature(), so callers check it first, as polyline, min_zoom and
  // TryToPlaceLabel do.
  return static_cast<const KRVLineLabel&>(*feature());
}

std::shared_ptr<KRVPolyline2D> LineLabelableFeature::polyline() const {
  // line_index_ is already clamped, but a label with no lines still leaves index 0 out of range,
  // hence the size check.
  if (!feature() || line_index_ >= line_label().lines().size()) return nullptr;
  return line_label().lines()[line_index_];
}

float LineLabelableFeature::min_zoom() const {
  return MinimumZoom(feature() && line_label().shouldShowAfterHalfZoom());
}

FeatureLabelingResult LineLabelableFeature::TryToPlaceLabel(
    const LabelProperties* /*properties*/, LabelPlacementContext* context,
    const base::reffed_ptr<LabelingParams>& params,
    const std::shared_ptr<platform::RunLoop>& thread, bool animate) {
  if (!feature() || line_label().labelGroups().empty()) {
    return kFeatureLabelingResultNothingToLabel;
  }
  const float minimum_zoom = min_zoom();
  // Lines test the tilt before the zoom.
  if (const Camera* camera = context->camera(params)) {
    // Both the tilt and zoom tests need a camera; without one, both pass unchecked.
    const CameraPosition& position = camera->GetCameraPosition();
    if (std::fabs(position.viewing_angle_radians()) > kTiltThresholdViewingAngleRadians &&
        line_label().shouldHideLabelWhenTilted()) {
      return kFeatureLabelingResultHiddenWhenTilted;
    }
    if (minimum_zoom > position.zoom()) return kFeatureLabelingResultBelowMinimumZoom;
  }
  if (!context->LineLabelHasStyle(*this, params)) return kFeatureLabelingResultNothingToLabel;
  const std::shared_ptr<KRVPolyline2D> line = polyline();
  const model::Rectangle2D bounds = line ? line->bound2D() : model::Rectangle2D();
  if (!context->VisibleRegionIntersects(params, bounds)) {
    return kFeatureLabelingResultOutsideVisibleRegion;
  }
  // Any result other than None ends this call here, so a feature whose label the context already
  // handles is not offered as new.
  const FeatureLabelingResult existing = context->OfferExistingLabel(*this, animate, false);
  if (existing != kFeatureLabelingResultNone) return existing;
  if (!context->new_labels_allowed(params)) return kFeatureLabelingResultNewLabelsNotAllowed;
  return context->OfferNewLineLabel(*this, params, minimum_zoom, thread, animate);
}

}  // namespace vector
}  // namespace krvcore
