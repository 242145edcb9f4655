/*
 * Sorts the features of one vector tile into the buckets of a FeatureData, by feature type and by
 * the tile's settings. A FeatureParser is built over the FeatureData and the tile, ParseFeature is
 * called once per feature, and FinishParsing is called last to put the labelable features into the
 * tile's labeling order. A feature whose styling ID is not visible at the tile's zoom is dropped
 * before it reaches any bucket. An optional bucket that FeatureData left absent silently drops
 * whatever would have gone into it.
 */
#include "vector/feature_parser.h"

#include <algorithm>

#include "tiles/area.h"
#include "tiles/line_label.h"
#include "tiles/style_table.h"
#include "tiles/stripified_mesh.h"
#include "tiles/building.h"
#include "tiles/tile_coords.h"

namespace krvcore {
namespace vector {
namespace detail {

// Only the codes listed have names; any other code, such as 12, becomes "Unknown: " followed by
// its number.
std::string FeatureCodeToString(FeatureTypeCode code) {
  switch (code) {
    case 3: return "kFeature_Area";
    case 4: return "kFeature_Building";
    case 6: return "kFeature_Raster";
    case 7: return "kFeature_PointOfInterest";
    case 8: return "kFeature_Line";
    case 11: return "kFeature_LineLabel";
    case 13: return "kFeature_Shader";
    default: return "Unknown: " + std::to_string(code);
  }
}

std::pair<LayeredFeatureGroup::Features::const_iterator,
          LayeredFeatureGroup::Features::const_iterator>
LayeredFeatureGroup::RangeForType(FeatureTypeCode type) const {
  // A function-local static empty vector gives types that have no features a valid empty range,
  // with first == last, from one object, so callers can compare the two iterators.
  static const Features kNone;
  auto found = by_type_.find(type);
  if (found == by_type_.end()) return {kNone.end(), kNone.end()};
  return {found->second.begin(), found->second.end()};
}

// Only the building bit of parse_codes turns on the six optional lists. Without it they all stay
// absent, so buildings, meshes, indoor lists and clickable features are dropped while parsing, as
// the label-only case of the tests shows.
FeatureData::FeatureData(uint16_t parse_codes) {
  if ((parse_codes & (1u << KRVFeatureTypeBuilding)) == 0) return;
  buildings.emplace();
  meshes.emplace();
  indoor_buildings.emplace();
  indoor_building_areas.emplace();
  indoor_meshes.emplace();
  clickable_features.emplace();
}

// An absent optional counts as empty here, and any layered or labelable feature alone makes the
// tile renderable.
bool FeatureData::has_renderable_features() const {
  return (buildings && !buildings->empty()) || (indoor_buildings && !indoor_buildings->empty()) ||
         !indoor_level_backgrounds.empty() || !labelable_features.empty() ||
         !layered_features.empty();
}

// The zoom is read once here, so the tile must be non-null; both pointers must outlive the parser.
FeatureParser::FeatureParser(FeatureData* data, const FeatureParserTile* tile)
    : data_(data), tile_(tile), zoom_(tile->coords().zoom()) {}

namespace {

// Does nothing when the list is absent, which is how FeatureData's parse codes suppress a bucket.
void AddTo(std::optional<std::vector<KRVFeaturePtr>>& list, const KRVFeaturePtr& feature) {
  if (list) list->push_back(feature);
}

}  // namespace

// A clickable feature goes into the clickable list only when that list is present, but every
// feature passed here is layered.
void FeatureParser::AddClickableAndLayered(const KRVFeaturePtr& feature) {
  if (feature->isClickable()) AddTo(data_->clickable_features, feature);
  data_->layered_features.AddFeature(feature);
}

void FeatureParser::ParseFeature(const KRVFeaturePtr& feature) {
  // The visibility test comes first, so an invisible feature never counts as clickable, layered,
  // labelable or a mesh.
  if (!tile_->styleTable().isStylingID(feature->stylingID(), zoom_)) return;
  switch (feature->type()) {
    case KRVFeatureTypeArea: {
      auto area = std::static_pointer_cast<const KRVArea>(feature);
      // On a tile with an indoor level only level backgrounds get the extra list; otherwise
      // building backgrounds do, but only when the tile checks overlap with 3D buildings. Either
      // way the area is still layered below.
      if (tile_->hasValidIndoorID()) {
        if (area->isIndoorLevelBackground()) data_->indoor_level_backgrounds.push_back(area);
      } else if (tile_->checkIndoorOverlapping3DBuildings() &&
                 area->isIndoorBuildingBackground()) {
        AddTo(data_->indoor_building_areas, feature);
      }
      AddClickableAndLayered(feature);
      return;
    }
    case KRVFeatureTypeBuilding: {
      if (!tile_->includeBuildings()) return;
      auto building = std::static_pointer_cast<const KRVBuilding>(feature);
      // Buildings are never layered or clickable; indoor and outdoor ones go to separate lists.
      AddTo(building->hasIndoorData() ? data_->indoor_buildings : data_->buildings, feature);
      return;
    }
    // Raster and shader features are layered only, never checked for clickability.
    case KRVFeatureTypeRaster:
    case KRVFeatureTypeShader:
      data_->layered_features.AddFeature(feature);
      return;
    case KRVFeatureTypePointOfInterest:
      AddLabelableFeature(feature, tile_->shouldIncludeIndoorRelations());
      return;
    case KRVFeatureTypeLine:
      AddClickableAndLayered(feature);
      return;
    case KRVFeatureTypeLineLabel: {
      auto label = std::static_pointer_cast<const KRVLineLabel>(feature);
      // A line label without label groups is dropped, and line labels never ask for indoor
      // relations.
      if (!label->labelGroups().empty()) AddLabelableFeature(feature, false);
      return;
    }
    case KRVFeatureTypeStripifiedMesh: {
      if (!tile_->includeBuildings()) return;
      auto mesh = std::static_pointer_cast<const KRVStripifiedMesh>(feature);
      const bool indoor = mesh->hasIndoorData();
      auto& list = indoor ? data_->indoor_meshes : data_->meshes;
      // Returning before the count keeps the smooth mesh counts equal to the number of smooth
      // meshes actually stored.
      if (!list) return;
      list->push_back(feature);
      if (mesh->isSmoothShaded()) ++(indoor ? data_->indoor_smooth_mesh_count : data_->smooth_mesh_count);
      return;
    }
    default:
      return;
  }
}

void FeatureParser::AddLabelableFeature(const KRVFeaturePtr& feature,
                                        bool include_indoor_relations) {
  // The isRIRFeature argument is always false from this parser.
  if (!tile_->contributesLabels()) return;
  for (auto& labelable :
       tile_->labelableFeaturesFromFeature(feature, include_indoor_relations, false)) {
    data_->labelable_features.push_back(std::move(labelable));
  }
}

void FeatureParser::FinishParsing() {
  // std::sort is not stable, so candidates that compare equal may end in any order;
  // CompareByLabelingOrder must be a strict weak ordering.
  std::sort(data_->labelable_features.begin(), data_->labelable_features.end(),
            [this](const auto& a, const auto& b) { return tile_->CompareByLabelingOrder(a, b); });
}

}  // namespace detail
}  // namespace vector
}  // namespace krvcore
