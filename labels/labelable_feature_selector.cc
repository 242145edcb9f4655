/*
 * Implements the selectors that labelling uses as filters or to pin features. The ID selector
 * matches points of interest by server ID, and the block selector defers to a function. The
 * shallow-zoom filter is built from the visible tiles: it records the deepest base or label-only
 * zoom and the area those tiles cover, then rejects features from such tiles at other zooms that
 * lie inside that area.
 */
#include "labels/labelable_feature_selector.h"

#include <algorithm>

#include "model/rectangle_2d.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"
#include "vector/labeled_tile.h"

namespace krvcore {
namespace vector {

LabelableFeatureFeatureIDSelector::LabelableFeatureFeatureIDSelector(
    const model::FeatureID& feature_id, bool allow_zero_cell_id)
    : feature_id_(feature_id), allow_zero_cell_id_(allow_zero_cell_id) {}

bool LabelableFeatureFeatureIDSelector::Select(
    const std::shared_ptr<LabelableFeature>& feature) const {
  // Features that are not points of interest never match, so the cast below only ever sees that
  // type.
  if (!feature || !feature->feature() ||
      feature->feature()->type() != KRVFeatureTypePointOfInterest) {
    return false;
  }
  const model::FeatureID server_id =
      static_cast<const KRVPointOfInterest&>(*feature->feature()).serverID();
  if (!server_id.valid()) return false;
  // When allowed, the looser zero-cell-ID comparison is tried first; otherwise only exact equality
  // matches.
  if (allow_zero_cell_id_ && server_id.IsEqualWithAllowedZeroCellID(feature_id_)) return true;
  return server_id == feature_id_;
}

BlockBasedLabelableFeatureSelector::BlockBasedLabelableFeatureSelector(Block block)
    : block_(std::move(block)) {}

bool BlockBasedLabelableFeatureSelector::Select(
    const std::shared_ptr<LabelableFeature>& feature) const {
  return block_ ? block_(feature) : false;
}

ShallowZoomLevelLabelableFeatureFilter::ShallowZoomLevelLabelableFeatureFilter(
    int32_t deepest_zoom, model::CollidableSet2D* covered)
    : deepest_zoom_(deepest_zoom), covered_(covered) {}

base::reffed_ptr<ShallowZoomLevelLabelableFeatureFilter>
ShallowZoomLevelLabelableFeatureFilter::CreateFromTiles(
    const std::set<std::shared_ptr<KRVGLTile>>& tiles) {
  auto is_base = [](const std::shared_ptr<KRVGLTile>& tile) {
    const auto type = tile->sourceTileType();
    return type && type->isBaseOrLabelOnlyType();
  };
  auto zoom_of = [](const std::shared_ptr<KRVGLTile>& tile) {
    const auto coords = tile->coords();
    return coords ? coords->zoom() : 0;
  };
  // The search starts at 1, so with no base tiles the deepest zoom is 1 and the covered set stays
  // empty; a tile without coordinates counts as zoom 0.
  int32_t deepest = 1;
  for (const auto& tile : tiles) {
    if (tile && is_base(tile)) deepest = std::max(deepest, zoom_of(tile));
  }
  auto* covered = new model::CollidableSet2D(true);
  for (const auto& tile : tiles) {
    if (!tile || !is_base(tile) || zoom_of(tile) != deepest) continue;
    const auto coords = tile->coords();
    // Every base tile at the deepest zoom adds its bounds, so the set is the union of their areas.
    covered->Add(new model::Rectangle2D(coords ? coords->bound2D() : model::Rectangle2D()));
  }
  return base::MakeReffed<ShallowZoomLevelLabelableFeatureFilter>(deepest, covered);
}

bool ShallowZoomLevelLabelableFeatureFilter::Select(
    const std::shared_ptr<LabelableFeature>& feature) const {
  // Features without a zoom (-1), features at the deepest zoom itself and is_rir_feature features
  // always pass.
  if (!feature || feature->zoom() == -1 || feature->zoom() == deepest_zoom_ ||
      feature->is_rir_feature()) {
    return false;
  }
  const TileLabelableFeature* tile_feature = feature->AsTileLabelableFeature();
  if (tile_feature == nullptr || !tile_feature->tile_type() ||
      !tile_feature->tile_type()->isBaseOrLabelOnlyType()) {
    return false;
  }
  // Only the feature's location is tested, so a feature anchored just outside the covered area
  // passes even if its label would reach into it.
  return covered_->ContainsPoint(tile_feature->location());
}

}  // namespace vector
}  // namespace krvcore
