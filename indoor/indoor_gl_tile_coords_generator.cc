/*
 * Extends the GL tile-coords generator: for each visible indoor level it emits copies of the base
 * tile coordinates that overlap the level's footprint, carrying request params merged with the
 * level's own. processCoordsList splits these into base-attributed and indoor-attributed sets and
 * keeps the latest and previous result lists. Readers get these as snapshots under the same
 * recursive mutex. Cached coordinates become invalid when the indoor state's mutation tracker
 * reports a change, and the tile zoom is raised to an indoor zoom table's level when that exceeds
 * the base maximum.
 */
#include "indoor/indoor_gl_tile_coords_generator.h"

#include <algorithm>
#include <cmath>

#include "base/device_utils.h"
#include "tileservice/map_tile_service.h"
#include "vector/camera.h"

using krvcore::model::IndoorID;
using krvcore::model::Point2D;

namespace {

// The target moved by the look-ahead when the camera is the map's own.
Point2D EffectiveTarget(const KRVTileCoordsGeneratorCamera& camera) {
  // Only a camera of the map's own class gives its look_target; any other camera supplies its own
  // target.
  if (auto* mapCamera = dynamic_cast<const krvcore::vector::Camera*>(&camera)) {
    return mapCamera->look_target();
  }
  return camera.TileCoordsCameraTarget();
}

KRVTileCoords::RequestParams MergedParams(const KRVTileCoords::RequestParams& own,
                                          const KRVTileCoords::RequestParams& level) {
  // With no own params, or empty ones, the level's params are returned as they are, possibly null.
  // Otherwise level keys overwrite own keys: own {a:1, b:2} with level {b:3} gives {a:1, b:3}.
  if (!own || own->empty()) return level;
  platform::Value::Dictionary merged = *own;
  if (level) {
    for (const auto& [key, value] : *level) merged[key] = value;
  }
  return std::make_shared<const platform::Value::Dictionary>(std::move(merged));
}

}  // namespace

IndoorID KRVIndoorLevelIDForTileCoords(const KRVTileCoords* coords) {
  // A null coords, no params, a missing key or a non-string value all give a default IndoorID.
  if (!coords || !coords->requestParams()) return IndoorID();
  const auto& params = *coords->requestParams();
  auto found = params.find(kKRVMapTileServiceCoordsIndoorLevelID);
  if (found == params.end() || !found->second.isString()) return IndoorID();
  return IndoorID(found->second.stringValue().c_str());
}

KRVIndoorGLTileCoordsGenerator::KRVIndoorGLTileCoordsGenerator(
    TileTypePtr tileType, TileTypePtr navigationTileType,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters)
    : KRVGLTileCoordsGenerator(std::move(tileType), std::move(navigationTileType),
                               std::move(clientParameters)),
      coordSetsState_(krvcore::base::MakeReffed<krvcore::vector::MutableState>()),
      coordsFromBase_(std::make_shared<const CoordsSet>()),
      coordsFromIndoor_(std::make_shared<const CoordsSet>()) {}

std::shared_ptr<KRVIndoorGLTileCoordsGenerator>
KRVIndoorGLTileCoordsGenerator::generatorForClientParameters(
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters,
    std::shared_ptr<KRVIndoorState> indoorState, TileTypePtr baseTileType) {
  auto generator = makeObserving<KRVIndoorGLTileCoordsGenerator>(baseTileType, baseTileType,
                                                                 std::move(clientParameters));
  // The tracker is built from indoorState before the pointer is moved into the member below;
  // swapping these steps would read a moved-from pointer.
  generator->indoorStateTracker_ =
      std::make_unique<krvcore::vector::MutableStateTracker>(indoorState->mutationState());
  generator->indoorState_ = std::move(indoorState);
  generator->baseTileType_ = std::move(baseTileType);
  return generator;
}

int32_t KRVIndoorGLTileCoordsGenerator::coordsLimit() { return KRVIsiPadIdiom() ? 240 : 180; }

bool KRVIndoorGLTileCoordsGenerator::cachedCoordsValid() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A change seen by the tracker invalidates the cache once; CheckAndUpdate also records the
  // change, so the next call falls through to the base check.
  if (indoorStateTracker_ && indoorStateTracker_->CheckAndUpdate()) return false;
  return KRVGLTileCoordsGenerator::cachedCoordsValid();
}

int32_t KRVIndoorGLTileCoordsGenerator::maxZoomForPoint(const Point2D& point,
                                                        const TileTypePtr& type) const {
  auto tree = clientParameters() ? clientParameters()->zoomTableQuadTree() : nullptr;
  auto table = tree ? tree->zoomTableForCenterPoint(point, type) : nullptr;
  // Returns 0 when there are no client parameters, no quad tree or no table for the point.
  return table ? table->maxTileZoom() : 0;
}

int32_t KRVIndoorGLTileCoordsGenerator::maxZoomForPoint(const Point2D& point) const {
  return maxZoomForPoint(point, baseTileType_);
}

int32_t KRVIndoorGLTileCoordsGenerator::zoomLevelForCameraPosition(
    const KRVTileCoordsGeneratorCamera& camera, bool isNavigation) {
  const Point2D target = camera.TileCoordsCameraTarget();
  auto tree = clientParameters() ? clientParameters()->zoomTableQuadTree() : nullptr;
  auto table = tree ? tree->zoomTableForCenterPoint(target, KRVTileTypeIndoor()) : nullptr;
  if (table) {
    // The camera zoom is capped at the table's max camera zoom. The indoor tile zoom is used only
    // when it exceeds the base max zoom at the target; for example, an indoor zoom of 19 over a
    // base max of 17 gives 19. Otherwise the base choice applies.
    const float zoom =
        std::min(camera.TileCoordsCameraZoom(), static_cast<float>(table->maxCameraZoom()));
    const int32_t indoorZoom = table->tileZoomForCameraZoom(zoom);
    if (indoorZoom > maxZoomForPoint(target)) return indoorZoom;
  }
  return KRVGLTileCoordsGenerator::zoomLevelForCameraPosition(camera, isNavigation);
}

KRVTileCoords::Array KRVIndoorGLTileCoordsGenerator::processCoordsList(
    KRVTileCoords::Array coords, const KRVTileCoordsGeneratorCamera& camera, bool,
    const krvcore::model::WrappedFrustum2D&) {
  // These values, including the state queries, are taken before the lock is acquired.
  const int32_t baseLimit = maxZoomForPoint(EffectiveTarget(camera));
  // Truncated, so at camera zoom 17.9 a level with minRenderingZoom 18 is skipped.
  const auto cameraZoomLevel = static_cast<int32_t>(std::trunc(camera.TileCoordsCameraZoom()));
  const KRVIndoorLevels levels = indoorState_->visibleLevels();
  const KRVIndoorLevels nonDefault = indoorState_->visibleLevelsThatAreDefault(false);

  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto fromBase = std::make_shared<CoordsSet>();
  auto fromIndoor = std::make_shared<CoordsSet>();
  KRVTileCoords::Array result;
  if (!levels.empty()) {
    result.reserve(levels.size() * coords.size() / 2);
    std::vector<krvcore::model::Rectangle2D> bounds;
    bounds.reserve(coords.size());
    for (const auto& c : coords) bounds.push_back(c->bound2D());
    const KRVTileCoords::RequestParams own = requestParams();
    for (const auto& level : levels) {
      if (level->minRenderingZoom() > cameraZoomLevel) continue;
      // Matched with isEqual rather than by pointer, since the two lists are fetched separately.
      const bool isNonDefault =
          std::any_of(nonDefault.begin(), nonDefault.end(),
                      [&](const auto& other) { return other->isEqual(level.get()); });
      const KRVTileCoords::RequestParams params = MergedParams(own, level->requestParams());
      // A footprint not yet arrived is the invalid rectangle and meets nothing.
      const krvcore::model::Rectangle2D levelBounds = level->approximateBounds();
      for (size_t i = 0; i < coords.size(); ++i) {
        if (!bounds[i].IntersectsRectangle2D(levelBounds)) continue;
        std::shared_ptr<const KRVTileCoords> made = coords[i]->coordsWithRequestParams(params);
        result.push_back(made);
        // Only default levels at zooms up to the base limit count as coming from the base tiles;
        // everything else counts as indoor.
        if (!isNonDefault && made->zoom() <= baseLimit) {
          fromBase->insert(made);
        } else {
          fromIndoor->insert(made);
        }
      }
    }
  }
  // Both sets are replaced as a whole, empty when no levels are visible, and the mutation mark
  // lets observers of coordSetsState_ notice.
  coordsFromBase_ = std::move(fromBase);
  coordsFromIndoor_ = std::move(fromIndoor);
  coordSetsState_->mutate_state();
  // The set before the last change is kept: a level change reaches the cross-fade on the main
  // queue, possibly after a frame already asked for the new level's coordinates.
  auto last = levels.empty() ? nullptr : std::make_shared<const KRVTileCoords::Array>(result);
  const auto same = [](const KRVTileCoords::Array* a, const KRVTileCoords::Array* b) {
    // A null list equals only another null list.
    if (!a || !b) return a == b;
    return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                      [](const auto& x, const auto& y) { return KRVTileCoordsEqual()(x, y); });
  };
  // previous moves only when a non-null last differs from the new result: A, A, B leaves previous
  // at A. Going from null to a list leaves previous untouched.
  if (lastTileCoords_ && !same(lastTileCoords_.get(), last.get())) {
    previousTileCoords_ = lastTileCoords_;
  }
  lastTileCoords_ = std::move(last);
  return result;
}

std::shared_ptr<const KRVIndoorGLTileCoordsGenerator::CoordsSet>
KRVIndoorGLTileCoordsGenerator::coordsFromBase() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Each accessor hands out the current shared_ptr; processCoordsList replaces these objects
  // rather than changing them, so a caller's copy stays stable.
  return coordsFromBase_;
}

std::shared_ptr<const KRVIndoorGLTileCoordsGenerator::CoordsSet>
KRVIndoorGLTileCoordsGenerator::coordsFromIndoor() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return coordsFromIndoor_;
}

std::shared_ptr<const KRVTileCoords::Array>
KRVIndoorGLTileCoordsGenerator::previousTileCoords() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return previousTileCoords_;
}

std::shared_ptr<const KRVTileCoords::Array> KRVIndoorGLTileCoordsGenerator::lastTileCoords() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return lastTileCoords_;
}
