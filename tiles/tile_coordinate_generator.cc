/*
 * Computes, for a camera, the coordinates of the tiles at one zoom that cover the camera's ground
 * footprint, and caches the answer. The zoom comes from a zoom table: the one-to-one table for a
 * client-only tile type, otherwise the client parameters' quad tree at the camera target, with a
 * separate tile type for navigation. The cached array is returned again while the camera's state
 * token and the navigation flag are unchanged. setRequestParams, clearCachedCoords and a tile-zoom
 * progression update drop it and advance generatorState(). Factories create the generator under
 * shared ownership, then subscribe it to client-parameter notifications through a weak pointer.
 */
#include "tiles/tile_coordinate_generator.h"

#include <algorithm>

#include "base/device_utils.h"
#include "base/internal_report.h"
#include "base/string_printf.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;

// Does not subscribe: weak_from_this is empty until a shared_ptr owns the object, so the factories
// subscribe after construction.
KRVGLTileCoordsGenerator::KRVGLTileCoordsGenerator(
    TileTypePtr tileTypeForZoomTable, TileTypePtr navigationTileTypeForZoomTable,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters)
    : clientParameters_(std::move(clientParameters)),
      tileTypeForZoomTable_(std::move(tileTypeForZoomTable)),
      navigationTileTypeForZoomTable_(std::move(navigationTileTypeForZoomTable)) {}

// Only a generator that subscribed holds a token to remove.
KRVGLTileCoordsGenerator::~KRVGLTileCoordsGenerator() {
  if (observerToken_)
    platform::NotificationCenter::defaultCenter()->removeObserver(*observerToken_);
}

std::shared_ptr<KRVGLTileCoordsGenerator>
KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
    TileTypePtr tileType, TileTypePtr navigationTileType,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) {
  return makeObserving<KRVGLTileCoordsGenerator>(std::move(tileType), std::move(navigationTileType),
                                                 std::move(clientParameters));
}

std::shared_ptr<KRVGLTileCoordsGenerator>
KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
    TileTypePtr tileType, std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) {
  // The same pointer serves both roles, so description() prints a single tile type.
  TileTypePtr navigation = tileType;
  return generatorForTileTypeForZoomTable(std::move(tileType), std::move(navigation),
                                          std::move(clientParameters));
}

// With no client parameters, startObservingClientParameters returns at once and
// knowsWhichTilesExist answers true.
std::shared_ptr<KRVGLTileCoordsGenerator>
KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels() {
  // A client-only tile type always takes the one-to-one table.
  return generatorForTileTypeForZoomTable(KRVTileTypeApiTileOverlay(), nullptr);
}

void KRVGLTileCoordsGenerator::startObservingClientParameters() {
  // Returns when there is nothing to observe or a subscription already exists, so repeated calls
  // add at most one observer.
  if (!clientParameters_ || observerToken_) return;
  std::weak_ptr<KRVGLTileCoordsGenerator> weak = weak_from_this();
  observerToken_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(kKRVClientParametersUpdated),
      clientParameters_->clientParametersNotificationObject(), nullptr,
      [weak](const platform::Notification& notification) {
        // The weak pointer keeps the notification center from owning the generator; a notification
        // after destruction finds nothing to lock and is dropped.
        if (auto generator = weak.lock()) generator->clientParametersUpdated(notification);
      });
}

void KRVGLTileCoordsGenerator::clientParametersUpdated(const platform::Notification& notification) {
  const platform::Value* updated =
      notification.userInfo.find(kKRVClientParametersTileZoomProgressionGroup);
  // Only a true entry for the tile-zoom progression group invalidates the cache; updates of other
  // groups leave it.
  if (!updated || !updated->boolValue()) return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  clearCachedCoordsLocked();
}

std::shared_ptr<const KRVZoomTable> KRVGLTileCoordsGenerator::zoomTableForCameraPosition(
    const KRVTileCoordsGeneratorCamera& camera, bool isNavigation) {
  // isNavigation picks the tile type; with no client parameters or no tree yet the result is null.
  const TileTypePtr& type = isNavigation ? navigationTileTypeForZoomTable_ : tileTypeForZoomTable_;
  if (type && type->isClientOnly()) return KRVZoomTable::oneToOneZoomTable();
  std::shared_ptr<KRVZoomTableQuadTree> tree =
      clientParameters_ ? clientParameters_->zoomTableQuadTree() : nullptr;
  if (!tree) return nullptr;
  return tree->zoomTableForCenterPoint(camera.TileCoordsCameraTarget(), type);
}

bool KRVGLTileCoordsGenerator::knowsWhichTilesExist(bool isNavigation) const {
  const TileTypePtr& type = isNavigation ? navigationTileTypeForZoomTable_ : tileTypeForZoomTable_;
  if ((type && type->isClientOnly()) || !clientParameters_) return true;
  // Until the first answer the parameters hold an empty progression of their own making.
  std::shared_ptr<KRVZoomTableQuadTree> tree = clientParameters_->zoomTableQuadTree();
  return tree && tree->rootNode() && !tree->rootNode()->isEmpty();
}

int32_t KRVGLTileCoordsGenerator::zoomLevelForCameraPosition(
    const KRVTileCoordsGeneratorCamera& camera, bool isNavigation) {
  auto table = zoomTableForCameraPosition(camera, isNavigation);
  // Without a table nothing says which tiles exist; zoom 0 then covers nothing.
  if (!table) return 0;
  // The camera zoom is capped at the table's maximum before the lookup: a camera at 21.3 with a
  // maximum of 20 is looked up as 20.
  const float zoom =
      std::min(camera.TileCoordsCameraZoom(), static_cast<float>(table->maxCameraZoom()));
  return table->tileZoomForCameraZoom(zoom);
}

krvcore::model::WrappedFrustum2D KRVGLTileCoordsGenerator::frustumForCamera(
    const KRVTileCoordsGeneratorCamera& camera) const {
  return camera.GetFrustumProjection();
}

KRVTileCoords::Array KRVGLTileCoordsGenerator::processCoordsList(
    KRVTileCoords::Array coords, const KRVTileCoordsGeneratorCamera&, bool,
    const krvcore::model::WrappedFrustum2D&) {
  return coords;
}

KRVGLTileCoordsGenerator::CoordsArray KRVGLTileCoordsGenerator::tileCoordsArrayForCamera(
    const KRVTileCoordsGeneratorCamera& camera, bool isNavigation) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // A fresh tracker starts one below the current token, so its first comparison is a change.
  const int64_t token = camera.TileCoordsCameraStateToken();
  if (!cameraLastToken_) cameraLastToken_ = token - 1;
  // Reuse needs the same token, the same navigation flag and a subclass that reports its cache
  // valid. With token 7 and no last token, the last token becomes 6, the check fails and 7 is
  // stored; a second call with 7 and the same flag returns the same array.
  if (token == *cameraLastToken_ && cachedCoordsValid() && cachedIsNavigation_ == isNavigation) {
    return cachedCoordsArray_;
  }
  cameraLastToken_ = token;

  const krvcore::model::WrappedFrustum2D frustum = frustumForCamera(camera);
  const int32_t zoom = zoomLevelForCameraPosition(camera, isNavigation);
  CoordsArray answer;
  // A negative zoom leaves the answer null, and that null is cached like any array.
  if (zoom >= 0) {
    size_t boxTiles = 0;
    std::optional<KRVTileCoords::Array> cover = footprintCover(frustum, zoom, &boxTiles);
    KRVTileCoords::Array kept;
    // When no cover is built, kept stays empty, so the answer is an empty array, not null.
    if (cover) {
      // Reported, not truncated: dropping tiles would leave holes in the map.
      if (boxTiles >= kMaxPossibleCoords) {
        KRV_REPORT_ERROR_INTERNAL("Maximum possible coords (10000) exceeded: %zu", boxTiles);
      }
      kept = std::move(*cover);
    }
    // Subclasses may reshape the kept list here; the result is shared as a const array by every
    // caller until the cache is dropped.
    answer = std::make_shared<const KRVTileCoords::Array>(
        processCoordsList(std::move(kept), camera, isNavigation, frustum));
  }
  cachedIsNavigation_ = isNavigation;
  cachedCoordsArray_ = answer;
  return answer;
}

KRVTileCoords::RequestParams KRVGLTileCoordsGenerator::requestParams() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return requestParams_;
}

void KRVGLTileCoordsGenerator::setRequestParams(const KRVTileCoords::RequestParams& params) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The dictionary is copied, so later changes to the caller's dictionary do not reach the
  // generator; the cache is dropped because tiles are made with these parameters.
  requestParams_ = params ? std::make_shared<const platform::Value::Dictionary>(*params) : nullptr;
  clearCachedCoordsLocked();
}

void KRVGLTileCoordsGenerator::clearCachedCoords() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  clearCachedCoordsLocked();
}

// Callers must hold lock_. generatorState_ is atomic, so generatorState() reads it without the
// lock.
void KRVGLTileCoordsGenerator::clearCachedCoordsLocked() {
  cameraLastToken_.reset();
  cachedCoordsArray_.reset();
  generatorState_.fetch_add(1, std::memory_order_seq_cst);
}

// Twice as large when KRVIsiPadIdiom() is true.
int32_t KRVGLTileCoordsGenerator::coordsLimit() { return KRVIsiPadIdiom() ? 240 : 120; }

int64_t KRVGLTileCoordsGenerator::generatorState() const {
  return generatorState_.load(std::memory_order_seq_cst);
}

std::string KRVGLTileCoordsGenerator::description() const {
  auto name = [](const TileTypePtr& t) { return t ? t->description() : std::string("(null)"); };
  // Compares pointers: two distinct type objects print both names even if they describe the same
  // type.
  if (tileTypeForZoomTable_ != navigationTileTypeForZoomTable_) {
    return KRVx_StringPrintf("%s %p: tileType: %s navTileType: %s", className().c_str(),
                             static_cast<const void*>(this), name(tileTypeForZoomTable_).c_str(),
                             name(navigationTileTypeForZoomTable_).c_str());
  }
  return KRVx_StringPrintf("%s %p: tileType: %s", className().c_str(),
                           static_cast<const void*>(this), name(tileTypeForZoomTable_).c_str());
}
