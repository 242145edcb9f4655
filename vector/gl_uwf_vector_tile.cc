#include "vector/gl_uwf_vector_tile.h"

#include <algorithm>
#include <limits>

#include "base/string_printf.h"
#include "model/point_2d.h"
#include "model/triangle_list_2d.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/area.h"
#include "tiles/building.h"
#include "tiles/stripified_mesh.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"

using krvcore::model::IndoorID;

namespace {

// The request parameter under which the tile services carry the indoor level a tile is asked
// for.
constexpr char kCoordsIndoorLevelIDParam[] = "kKRVMapTileServiceCoordsIndoorLevelID";

// Reads the indoor level from the request parameters of the coordinates. A null coords object, no
// parameters, a missing key or a value that is not a string each give a default IndoorID.
IndoorID IndoorIDOfCoords(const KRVTileCoords* coords) {
  if (coords == nullptr || coords->requestParams() == nullptr) return IndoorID();
  const auto& params = *coords->requestParams();
  auto found = params.find(kCoordsIndoorLevelIDParam);
  if (found == params.end() || !found->second.isString()) return IndoorID();
  return IndoorID(found->second.stringValue().c_str());
}

}  // namespace

KRVGLUWFVectorTile::KRVGLUWFVectorTile(const std::shared_ptr<const KRVVectorTile>& vectorTile,
                                       StyleTableRef styleTable,
                                       EpochToStyleTableMap epochToStyleTableMap,
                                       int32_t nextMultiZoom, float uiScale, uint32_t flags,
                                       LabelSourceRef labelSource, uint16_t parseCodes)
    : modelTile_(vectorTile),
      isTileStoreTile_(vectorTile->isTileStoreTile()),
      usesGlobalStyles_(vectorTile->usesGlobalStyles()),
      flags_(flags),
      uiScale_(uiScale),
      styleTable_(std::move(styleTable)),
      epochToStyleTableMap_(std::move(epochToStyleTableMap)),
      coords_(vectorTile->coords()),
      nextMultiZoom_(nextMultiZoom),
      sourceTileType_(vectorTile->tileType()),
      sourceTileDataVersion_(vectorTile->dataVersion()),
      labelSource_(std::move(labelSource)),
      parseCodes_(parseCodes),
      featureData_(parseCodes),
      baseTileExpirationState_(vectorTile->expirationState()),
      baseCopyrights_(vectorTile->copyrights()),
      baseCopyrightYear_(vectorTile->copyrightYear()),
      copyrights_(baseCopyrights_),
      copyrightYear_(baseCopyrightYear_) {}

KRVGLUWFVectorTile::~KRVGLUWFVectorTile() = default;

std::shared_ptr<KRVGLUWFVectorTile> KRVGLUWFVectorTile::initWithVectorTile(
    const std::shared_ptr<const KRVVectorTile>& vectorTile, StyleTableRef styleTable,
    EpochToStyleTableMap epochToStyleTableMap, const KRVTileList& diffTiles, int32_t nextMultiZoom,
    float uiScale, uint32_t flags, LabelSourceRef labelSource, int32_t filterFeatures,
    IndoorID indoorLevelID) {
  // Returns null when the model tile, its coordinates or the style table is missing, since the
  // parser hooks dereference the style table and the coordinates without checks.
  if (vectorTile == nullptr || styleTable == nullptr || vectorTile->coords() == nullptr) {
    return nullptr;
  }
  // The constructor is private, so the shared_ptr is built with new rather than make_shared. The
  // full tile admits every feature type.
  std::shared_ptr<KRVGLUWFVectorTile> tile(new KRVGLUWFVectorTile(
      vectorTile, std::move(styleTable), std::move(epochToStyleTableMap), nextMultiZoom, uiScale,
      flags, std::move(labelSource), krvcore::vector::detail::kAllParseCodes));
  // An explicit valid level ID wins over the one in the request parameters. indoorID_ must be set
  // before parsing, because the parser hooks answer hasValidIndoorID from it.
  tile->indoorID_ = indoorLevelID.valid() ? indoorLevelID : IndoorIDOfCoords(tile->coords_.get());
  // Computed once here. For example, with kFlagIndoorShadow the elevation is 1, so the offset is
  // one metre in world units at the tile's southwest latitude.
  tile->staticZOffset_ = tile->calculateZOffset();

  tile->needTileStencil_ = tile->sourceTileType_ && tile->sourceTileType_->requestsOverdraw();
  // An indoor tile keeps the plain tile stencil only at elevation 0 and the footprint stencil at
  // elevations 0 and 1, and it always stencils the indoor animations. None of this applies when
  // the tile type does not request overdraw.
  if (tile->needTileStencil_ && tile->indoorID_.valid()) {
    const int32_t elevation = tile->indoorElevation();
    tile->needTileStencil_ = elevation == 0;
    tile->needTileStencilOnIndoorFootprint_ = elevation >= 0;
    tile->needTileStencilOnIndoorAnimations_ = true;
  }
  tile->tileStencilStateSuppressed_ = !tile->needTileStencil_;
  // The first frame update then always sees a change of the offset.
  if (tile->indoorID_.valid()) tile->lastVerticalOffset_ = std::numeric_limits<float>::max();

  // Filtering uses the indoorLevelID argument, not indoorID_, so a level found only in the request
  // parameters does not drive kFilterOnlyIndoorLevel.
  tile->parseFeatures(*vectorTile, filterFeatures, indoorLevelID);
  tile->internalApplyDiffTiles(diffTiles);

  auto& data = tile->featureData_;
  // Buildings are tested against indoor building areas only at zoom 17 and above, and only when
  // both lists exist and are non-empty, so hideIndoorOverlappingExtrudedBuildings can assume both.
  if (tile->checkIndoorOverlapping3DBuildings() && data.buildings && !data.buildings->empty() &&
      data.indoor_building_areas && !data.indoor_building_areas->empty()) {
    tile->hideIndoorOverlappingExtrudedBuildings(*data.indoor_building_areas);
  }
  // With the indoor stencil flag, the triangles of every indoor level background go into one
  // collidable set that labelling can query. Otherwise the region stays null.
  if (!data.indoor_level_backgrounds.empty() && (flags & kFlagIndoorStencil) != 0) {
    tile->baseLabelExcludedRegion_ = std::make_unique<krvcore::model::CollidableSet2D>(true);
    for (const auto& area : data.indoor_level_backgrounds) {
      krvcore::model::TriangleList2D(area->indexedTriangleList())
          .AddToCollidableSet(tile->baseLabelExcludedRegion_.get());
    }
  }
  // Meshes join the building lists only after the overlap pass, so that pass never moves them.
  // Outdoor and indoor meshes go to their own lists.
  if (tile->includeBuildings() && data.buildings) {
    addMeshes(*data.meshes, &*data.buildings, data.smooth_mesh_count);
    addMeshes(*data.indoor_meshes, &*data.indoor_buildings, data.indoor_smooth_mesh_count);
  }
  // Only an indoor tile can be empty; an outdoor tile with nothing renderable still reports false.
  tile->isEmpty_ = tile->indoorID_.valid() && !data.has_renderable_features();
  return tile;
}

std::shared_ptr<KRVGLUWFVectorTile> KRVGLUWFVectorTile::initHybridRoadsTileWithVectorTile(
    const std::shared_ptr<const KRVVectorTile>& vectorTile, StyleTableRef styleTable,
    EpochToStyleTableMap epochToStyleTableMap, const KRVTileList& diffTiles, int32_t nextMultiZoom,
    float uiScale, uint32_t flags, LabelSourceRef labelSource, bool useLabelsOnly) {
  if (vectorTile == nullptr || styleTable == nullptr || vectorTile->coords() == nullptr) {
    return nullptr;
  }
  std::shared_ptr<KRVGLUWFVectorTile> tile(new KRVGLUWFVectorTile(
      vectorTile, std::move(styleTable), std::move(epochToStyleTableMap), nextMultiZoom, uiScale,
      flags, std::move(labelSource),
      useLabelsOnly ? krvcore::vector::detail::kLabelsOnlyParseCodes
                    : krvcore::vector::detail::kHybridRoadParseCodes));
  // A hybrid tile gets no indoor ID, Z offset, building meshes or label exclusion region. It only
  // takes the tile stencil from the tile type and drops every feature that has indoor relations.
  tile->hybridRoadsMode_ = true;
  tile->needTileStencil_ = tile->sourceTileType_ && tile->sourceTileType_->requestsOverdraw();
  tile->tileStencilStateSuppressed_ = !tile->needTileStencil_;
  tile->parseFeatures(*vectorTile, kFilterSkipIndoorRelations, IndoorID());
  tile->internalApplyDiffTiles(diffTiles);
  return tile;
}

void KRVGLUWFVectorTile::parseFeatures(const KRVVectorTile& vectorTile, int32_t filterOption,
                                       const IndoorID& indoorLevelID) {
  // The hooks hold a reference to this tile and live only for this call.
  const ParserHooks hooks(*this);
  krvcore::vector::detail::FeatureParser parser(&featureData_, &hooks);
  for (const auto& feature : vectorTile.features()) {
    const int32_t type = feature->type();
    // A feature is parsed only when the bit for its type is set in the 16-bit parseCodes_. For
    // example, type 3 needs bit value 8. Types outside 0 to 15 have no bit and are skipped.
    if (type < 0 || type > 15 || (parseCodes_ & (1u << type)) == 0) continue;
    if (filterOption != kFilterNone &&
        shouldSkipFeatureWithMetadata(feature->renderOpInfo().featureMetadata(), filterOption,
                                      indoorLevelID)) {
      continue;
    }
    parser.ParseFeature(feature);
  }
  parser.FinishParsing();
}

bool KRVGLUWFVectorTile::shouldSkipFeatureWithMetadata(
    const std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata>& metadata, int32_t filterOption,
    const IndoorID& indoorLevelID) {
  // A feature without metadata counts as having no indoor relations.
  const bool hasRelations = metadata && metadata->hasIndoorRelationMetadata();
  switch (filterOption) {
    case kFilterSkipIndoorRelations:
      return hasRelations;
    case kFilterOnlyIndoorLevel: {
      // A feature is kept only if one of its level references has the requested level's
      // fingerprint. Features with no relations, no level array or no match are skipped. Only
      // fingerprints are compared, not the full IDs.
      if (!hasRelations) return true;
      const auto levels = metadata->indoorRelationMetadata()->onLevelArray();
      const uint64_t count = levels ? levels->count() : 0;
      for (uint64_t i = 0; i < count; ++i) {
        auto level = std::static_pointer_cast<KRVx_TVINDIndoorLevelReference>(levels->objectAtIndex(i));
        if (level && IndoorID(level->featureId().c_str()).fingerprint() ==
                         indoorLevelID.fingerprint()) {
          return false;
        }
      }
      return true;
    }
    // kFilterNone and any unknown option keep every feature.
    default:
      return false;
  }
}

void KRVGLUWFVectorTile::addMeshes(const std::vector<KRVFeaturePtr>& meshes,
                                   std::vector<KRVFeaturePtr>* buildings, int32_t numSmooth) {
  // A count of zero or less, or one not below the mesh count, appends the meshes unchanged without
  // inspecting them. For example, 3 smooth meshes among 3 are not reordered.
  if (numSmooth <= 0 || static_cast<size_t>(numSmooth) >= meshes.size()) {
    buildings->insert(buildings->end(), meshes.begin(), meshes.end());
    return;
  }
  // The cast assumes every entry is a KRVStripifiedMesh.
  auto smooth = [](const KRVFeaturePtr& mesh) {
    return static_cast<const KRVStripifiedMesh&>(*mesh).isSmoothShaded();
  };
  // Two passes give a stable partition: flat-shaded meshes first, then smooth-shaded ones, each
  // group in its original order.
  for (const auto& mesh : meshes) {
    if (!smooth(mesh)) buildings->push_back(mesh);
  }
  for (const auto& mesh : meshes) {
    if (smooth(mesh)) buildings->push_back(mesh);
  }
}

void KRVGLUWFVectorTile::hideIndoorOverlappingExtrudedBuildings(
    const std::vector<KRVFeaturePtr>& areas) {
  using krvcore::model::Rectangle2D;
  // Area bounds are computed once, so the first test for each building is a cheap rectangle
  // overlap.
  std::vector<Rectangle2D> areaBounds;
  areaBounds.reserve(areas.size());
  for (const auto& feature : areas) {
    areaBounds.push_back(
        static_cast<const KRVArea&>(*feature).indexedTriangleList().BoundingRectangle());
  }
  auto& buildings = *featureData_.buildings;
  std::vector<bool> marked(buildings.size(), false);
  for (size_t b = 0; b < buildings.size(); ++b) {
    const auto& building = static_cast<const KRVBuilding&>(*buildings[b]);
    const krvcore::model::TriangleList2D footprint(building.indexedTriangleList());
    const Rectangle2D bounds = building.indexedTriangleList().BoundingRectangle();
    // Tests run from cheapest to exact: rectangle against rectangle, then the area's triangles
    // against the building bounds, then against each footprint triangle. The loop stops at the
    // first touching area, so each building is appended to indoor_buildings at most once.
    for (size_t a = 0; a < areas.size() && !marked[b]; ++a) {
      if (!areaBounds[a].IntersectsRectangle2D(bounds)) continue;
      const krvcore::model::TriangleList2D areaTriangles(
          static_cast<const KRVArea&>(*areas[a]).indexedTriangleList());
      krvcore::model::CollidableSet2D set(true);
      areaTriangles.AddToCollidableSet(&set);
      if (!set.IntersectsRegion2D(bounds)) continue;
      for (const auto& triangle : footprint.triangles()) {
        if (set.IntersectsRegion2D(triangle)) {
          marked[b] = true;
          featureData_.indoor_buildings->push_back(buildings[b]);
          break;
        }
      }
    }
  }
  // Compacts the unmarked buildings in place, keeping their order, then trims the vector.
  size_t kept = 0;
  for (size_t b = 0; b < buildings.size(); ++b) {
    if (!marked[b]) buildings[kept++] = buildings[b];
  }
  buildings.resize(kept);
}

int32_t KRVGLUWFVectorTile::indoorElevation() const {
  // Shadow is checked first, so a tile with both indoor flags sits at elevation 1.
  if (needsIndoorShadow()) return 1;
  if (needsIndoorStencil()) return -1;
  return 0;
}

bool KRVGLUWFVectorTile::checkIndoorOverlapping3DBuildings() const {
  // Dereferences coords_ without a check and relies on the factories' coordinate check.
  return coords_->zoom() > 16;
}

const std::vector<KRVFeaturePtr>& KRVGLUWFVectorTile::clickableFeatures() const {
  // A function-local static empty vector lets this return a reference when the parser made no
  // clickable list.
  static const std::vector<KRVFeaturePtr> kNone;
  return featureData_.clickable_features ? *featureData_.clickable_features : kNone;
}

float KRVGLUWFVectorTile::worldUnitsFromMeters(float meters) const {
  // Without coordinates, the scale at latitude 0 is used.
  const double latitude = coords_ ? coords_->southwestCorner().latitude() : 0.0;
  return static_cast<float>(meters *
                            krvcore::model::Point2D::worldUnitsPerMeterAtLatitude(latitude));
}

float KRVGLUWFVectorTile::calculateZOffset() const {
  const int32_t elevation = indoorElevation();
  // Elevation 0 gives exactly 0; 1 and -1 give plus or minus one metre at the tile's latitude.
  return elevation == 0 ? 0.0f : worldUnitsFromMeters(static_cast<float>(elevation));
}

std::string KRVGLUWFVectorTile::description() const {
  // Prints the hybrid marker only in hybrid mode, and "(null)" for missing coordinates or tile
  // type.
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVGLUWFVectorTile %p: { %scoords: %s, source: %s, version: %d, TileStoreTile:%s}",
      static_cast<const void*>(this), hybridRoadsMode_ ? "hybridRoadsMode: YES " : "",
      coords_ ? coords_->description().c_str() : "(null)",
      sourceTileType_ ? sourceTileType_->description().c_str() : "(null)",
      sourceTileDataVersion_, isTileStoreTile_ ? "YES" : "NO");
}
