#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "tiles/tile_coordinate_generator_camera.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"
#include "tiles/zoom_table.h"
#include "tiles/zoom_table_quad_tree.h"

// The notification the client parameters post, with themselves as object, when parameter
// groups arrive; its user information maps each updated group's number (as text) to true.
inline constexpr char kKRVClientParametersUpdated[] = "KRVClientParametersUpdated";
// The group number of the tile-zoom progression in that user information.
inline constexpr char kKRVClientParametersTileZoomProgressionGroup[] = "5";

// What the generators need of the client parameters, which live above the tile pipeline.
class KRVZoomTableQuadTreeSource {
 public:
  // The tree of the current tile-zoom progression; null before one arrived.
  virtual std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree() const = 0;
  // The object the update notification is posted with.
  virtual const void* clientParametersNotificationObject() const = 0;

 protected:
  ~KRVZoomTableQuadTreeSource() = default;
};

// Decides every frame which tiles of one zoom cover the camera's ground footprint. The zoom
// comes from the zoom table at the camera target; the bounding box of the footprint is covered
// and the tiles that miss the footprint itself are dropped. The answer is cached until the
// camera or the generator's configuration changes. Providers call it from their tile queues and
// the main thread; every cache and configuration access takes the generator's lock.
class KRVGLTileCoordsGenerator : public std::enable_shared_from_this<KRVGLTileCoordsGenerator> {
 public:
  using TileTypePtr = std::shared_ptr<KRVTileType>;
  using CoordsArray = std::shared_ptr<const KRVTileCoords::Array>;

  static constexpr size_t kMaxPossibleCoords = 10000;

  // Use the factories: they also start observing the client parameters.
  KRVGLTileCoordsGenerator(TileTypePtr tileTypeForZoomTable,
                           TileTypePtr navigationTileTypeForZoomTable,
                           std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);
  virtual ~KRVGLTileCoordsGenerator();
  KRVGLTileCoordsGenerator(const KRVGLTileCoordsGenerator&) = delete;
  KRVGLTileCoordsGenerator& operator=(const KRVGLTileCoordsGenerator&) = delete;

  static std::shared_ptr<KRVGLTileCoordsGenerator> generatorForTileTypeForZoomTable(
      TileTypePtr tileType, TileTypePtr navigationTileType,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);
  static std::shared_ptr<KRVGLTileCoordsGenerator> generatorForTileTypeForZoomTable(
      TileTypePtr tileType, std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);
  static std::shared_ptr<KRVGLTileCoordsGenerator> generatorForOneToOneZoomLevels();

  // The visible tiles, null when the zoom is negative. The same array object comes back while
  // the camera token, the navigation flag and the configuration stay as they were.
  CoordsArray tileCoordsArrayForCamera(const KRVTileCoordsGeneratorCamera& camera,
                                       bool isNavigation);
  std::shared_ptr<const KRVZoomTable> zoomTableForCameraPosition(
      const KRVTileCoordsGeneratorCamera& camera, bool isNavigation);
  // False while the client parameters have no zoom table at all (none came from the server or
  // from disk yet): an empty answer then means "not known yet", not "nothing to draw". A
  // client-only tile type and a generator without client parameters always know.
  bool knowsWhichTilesExist(bool isNavigation) const;
  // The indoor generator continues to zooms its base type does not have.
  virtual int32_t zoomLevelForCameraPosition(const KRVTileCoordsGeneratorCamera& camera,
                                             bool isNavigation);
  virtual krvcore::model::WrappedFrustum2D frustumForCamera(
      const KRVTileCoordsGeneratorCamera& camera) const;
  // Applied to the filtered list; the base class keeps it.
  virtual KRVTileCoords::Array processCoordsList(KRVTileCoords::Array coords,
                                                 const KRVTileCoordsGeneratorCamera& camera,
                                                 bool isNavigation,
                                                 const krvcore::model::WrappedFrustum2D& frustum);
  virtual bool cachedCoordsValid() const { return true; }

  KRVTileCoords::RequestParams requestParams() const;
  void setRequestParams(const KRVTileCoords::RequestParams& params);
  void clearCachedCoords();
  void clientParametersUpdated(const platform::Notification& notification);
  static int32_t coordsLimit();
  // The generator's change token: it moves whenever the cached answer is thrown away.
  int64_t generatorState() const;

  const std::shared_ptr<KRVZoomTableQuadTreeSource>& clientParameters() const {
    return clientParameters_;
  }
  const TileTypePtr& tileTypeForZoomTable() const { return tileTypeForZoomTable_; }
  const TileTypePtr& navigationTileTypeForZoomTable() const {
    return navigationTileTypeForZoomTable_;
  }
  virtual std::string className() const { return "KRVGLTileCoordsGenerator"; }
  // Kind queries (the engine carries no run-time type tests): the tile providers size their
  // caches by them.
  virtual bool isMultiZoomGenerator() const { return false; }
  virtual bool isIndoorGenerator() const { return false; }
  std::string description() const;

 protected:
  template <typename G>
  static std::shared_ptr<G> makeObserving(TileTypePtr tileType, TileTypePtr navigationTileType,
                                          std::shared_ptr<KRVZoomTableQuadTreeSource> params) {
    auto generator =
        std::make_shared<G>(std::move(tileType), std::move(navigationTileType), std::move(params));
    generator->startObservingClientParameters();
    return generator;
  }
  void startObservingClientParameters();
  void clearCachedCoordsLocked();

  mutable std::recursive_mutex lock_;

 private:
  // The tiles of the footprint's bounding-box cover at `zoom` that meet the footprint, in the
  // cover's order, made with the request parameters (tile_coordinate_generator_cover.cc);
  // nothing below zoom 1 or when the cover is refused as too large. `boxTiles` receives the
  // size of the box's cover. Called under the lock.
  std::optional<KRVTileCoords::Array> footprintCover(
      const krvcore::model::WrappedFrustum2D& frustum, int32_t zoom, size_t* boxTiles) const;

  std::atomic<int64_t> generatorState_{0};
  std::optional<int64_t> cameraLastToken_;
  bool cachedIsNavigation_ = false;
  CoordsArray cachedCoordsArray_;
  KRVTileCoords::RequestParams requestParams_;
  std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters_;
  TileTypePtr tileTypeForZoomTable_;
  TileTypePtr navigationTileTypeForZoomTable_;
  std::optional<platform::NotificationObserverToken> observerToken_;
};
