/*
 * Builds the tile objects the labelling tests need. POISpec describes a point of interest, and
 * MakePOI turns it into a KRVPointOfInterest with one position at its location, or none.
 * MakePOIFeature wraps that in a POILabelableFeature that draws in the label render passes.
 * MakeLineLabel builds a KRVLineLabel from lists of points.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/absolute_position.h"
#include "model/feature_id.h"
#include "model/label_group.h"
#include "model/polyline_2d.h"
#include "renderer/vector_map_passes.h"
#include "tiles/line_label.h"
#include "tiles/point_of_interest.h"
#include "tiles/style_table.h"
#include "tiles/tile_type.h"
#include "vector/line_labelable_feature.h"
#include "vector/poi_labelable_feature.h"

namespace krvcore::vector::testing {

// A point of interest as a decoded tile would hold it; no positions means nothing to label.
struct POISpec {
  model::Point2D location;
  int16_t rank = 0;
  int32_t attributes = 0;
  model::FeatureID server_id;
  // When false, the point of interest gets no positions and so has nothing to label.
  bool has_position = true;
  // Passed as the last argument of the render op info; the tests read it back as the order key's
  // order within the grade.
  uint32_t z_within_grade = 0;
  model::StyleID styling_id;
};

inline std::shared_ptr<const KRVPointOfInterest> MakePOI(const POISpec& poi) {
  std::vector<model::AbsolutePosition> positions;
  // Exactly one position, at the spec's location.
  if (poi.has_position) {
    model::AbsolutePosition position;
    position.position = poi.location;
    positions.push_back(position);
  }
  // The location is also passed as the point of interest's own location, next to its one position.
  return std::make_shared<KRVPointOfInterest>(
      KRVRenderOpInfo(0, nullptr, 0, poi.z_within_grade), nullptr, 15, poi.location, poi.server_id,
      std::move(positions), model::LabelGroup(), model::LabelGroup(),
      std::vector<model::Alignment>(), poi.styling_id, poi.rank, 0, -1, poi.attributes, "poi",
      model::kDefaultLabelAlignment);
}

// The defaults give a feature that is not rir, has no indoor IDs, uses the base tile type and has
// no style table, so its z plane is 0.
inline std::shared_ptr<POILabelableFeature> MakePOIFeature(
    const POISpec& poi, int32_t zoom, const base::reffed_ptr<LabelSource>& source,
    bool is_rir_feature = false, std::set<model::IndoorID> indoor_ids = {},
    std::shared_ptr<KRVTileType> tile_type = KRVTileTypeBase(),
    std::shared_ptr<const KRVStyleTable> style_table = nullptr) {
  return std::make_shared<POILabelableFeature>(
      MakePOI(poi), zoom, source, indoor_ids, is_rir_feature, std::move(tile_type),
      std::move(style_table), renderer::KRVVectorMap::kPassIDLabelBackgrounds,
      renderer::KRVVectorMap::kPassIDBillboardedLabelIcons,
      renderer::KRVVectorMap::kPassIDLabelTextStrokes,
      renderer::KRVVectorMap::kPassIDLabelTextOutlines);
}

// A line label over the given polylines with (empty) label groups.
inline std::shared_ptr<const KRVLineLabel> MakeLineLabel(
    const std::vector<std::vector<model::Point2D>>& lines, int16_t rank, int32_t attributes,
    size_t group_count = 1) {
  // Each point list becomes its own polyline, in order, so line index i is lines[i].
  KRVPolylineList polylines;
  for (const auto& points : lines)
    polylines.push_back(std::make_shared<KRVPolyline2D>(std::vector<model::Point2D>(points)));
  // group_count default-made label groups, one by default.
  std::vector<model::LabelGroup> groups(group_count);
  return std::make_shared<KRVLineLabel>(KRVRenderOpInfo(0, nullptr, 0, 0), std::move(polylines),
                                        std::move(groups), model::StyleID(), rank, 0.0f, 1, 0.0f, 0,
                                        -1, attributes);
}

}  // namespace krvcore::vector::testing
