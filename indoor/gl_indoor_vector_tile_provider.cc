/*
 * Serves floor-plan tiles by choosing, for each set of tile coordinates, between the base tile
 * service and the indoor (overlay) service, and by telling the base class how to filter and flag
 * each built tile. After each generation that changed them, the coordinates generator's base and
 * indoor sets are snapshotted, and request routing reads these snapshots under the provider lock.
 * A change to the indoor state is noticed at the start of a camera frame and rebuilds the
 * per-level label source map, which label lookups and collection then read. For a level
 * cross-fade, collectTilesForAnimation gathers cached outgoing and incoming tiles, and any tiles
 * handed to setPersistentTiles are appended to each frame's result.
 */
#include "indoor/gl_indoor_vector_tile_provider.h"

#include <algorithm>
#include <set>

#include "indoor/indoor_bounds.h"
#include "platform/foundation/text.h"
#include "tiles/area.h"
#include "tileservice/map_tile_service.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::IndoorID;
using krvcore::vector::LabelSource;

namespace {

// True when any level in the list has an ID that KRVIndoorIDsMatch pairs with levelID; an empty
// list gives false.
bool ContainsLevel(const KRVIndoorLevels& levels, const IndoorID& levelID) {
  return std::any_of(levels.begin(), levels.end(), [&](const auto& level) {
    return KRVIndoorIDsMatch(*level->indoorID(), levelID);
  });
}

}  // namespace

std::shared_ptr<KRVGLIndoorVectorTileProvider>
KRVGLIndoorVectorTileProvider::indoorVectorTileProviderWithIndoorState(
    std::shared_ptr<KRVIndoorState> indoorState, std::shared_ptr<KRVTileService> baseTileService,
    std::shared_ptr<KRVTileService> indoorTileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTableService,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) {
  // The generator takes the base service's tile type. The same generator object becomes the
  // provider's coordinates generator and is also read for its coordinate sets and state.
  auto generator = KRVIndoorGLTileCoordsGenerator::generatorForClientParameters(
      std::move(clientParameters), indoorState, baseTileService->serverTileType());
  // The base service becomes the provider's main service and the indoor service becomes
  // overlayTileService_; the true is contributesLabels.
  auto provider = KRVGLTileProvider::make<KRVGLIndoorVectorTileProvider>(
      "indoor", std::move(baseTileService), std::move(indoorTileService),
      std::move(styleTableService), std::move(generator), std::move(requestCoordinator), true,
      std::move(indoorState));
  // Overlay mode and indoor filtering are set here and not in the constructor, so a provider built
  // directly with make() needs both calls itself.
  provider->setOverlayMode(true);
  provider->setIndoorFilteringEnabled(true);
  return provider;
}

// The generator is copied, not moved, into the base class because it is still read below for its
// state and coordinate sets. indoorStateTracker_ dereferences indoorState_, which works because
// indoorState_ is declared, and so initialised, before it. overlayTileType_ is null when there is
// no overlay service.
KRVGLIndoorVectorTileProvider::KRVGLIndoorVectorTileProvider(
    std::string name, std::shared_ptr<KRVTileService> baseTileService,
    std::shared_ptr<KRVTileService> overlayTileService,
    std::shared_ptr<KRVGLStyleTableSource> styleTableService,
    std::shared_ptr<KRVIndoorGLTileCoordsGenerator> generator,
    std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator, bool contributesLabels,
    std::shared_ptr<KRVIndoorState> indoorState)
    : KRVGLVectorTileProvider(std::move(name), std::move(baseTileService),
                              std::move(styleTableService), generator,
                              std::move(requestCoordinator), contributesLabels),
      indoorState_(std::move(indoorState)),
      indoorStateTracker_(indoorState_->mutationState()),
      overlayTileService_(std::move(overlayTileService)),
      overlayTileType_(overlayTileService_ ? overlayTileService_->serverTileType() : nullptr),
      tileCoordsStateTracker_(generator->coordSetsState()),
      lastBaseCoords_(generator->coordsFromBase()),
      lastOverlayCoords_(generator->coordsFromIndoor()) {}

// Down-casts the base class's coordinates generator without a runtime check; this relies on the
// constructor having been given a KRVIndoorGLTileCoordsGenerator.
std::shared_ptr<KRVIndoorGLTileCoordsGenerator> KRVGLIndoorVectorTileProvider::indoorGenerator()
    const {
  return std::static_pointer_cast<KRVIndoorGLTileCoordsGenerator>(tileCoordsGenerator());
}

std::optional<KRVGLTileProvider::GLTileArray> KRVGLIndoorVectorTileProvider::tilesForCamera(
    const KRVTileCoordsGeneratorCamera& camera, bool isNavigation, KRVTileCoords::Array& missing) {
  // Label sources are refreshed before the base class builds the frame, so this frame's tiles find
  // sources for the levels visible now.
  if (indoorStateTracker_.CheckAndUpdate()) updateLabelSources();
  std::optional<GLTileArray> tiles =
      KRVGLVectorTileProvider::tilesForCamera(camera, isNavigation, missing);
  // The lock is taken only after the base call returns. persistentTiles_ is read under the same
  // lock that setPersistentTiles writes it under.
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (!persistentTiles_.empty()) {
    // The outgoing level of a cross-fade stays drawn even once it left the visible set.
    if (!tiles) tiles.emplace();
    // A frame with no tiles of its own still yields a value while persistent tiles exist: if the
    // base returns nullopt and two tiles persist, the result is an array of those two.
    tiles->insert(tiles->end(), persistentTiles_.begin(), persistentTiles_.end());
  }
  return tiles;
}

void KRVGLIndoorVectorTileProvider::didGenerateTileCoordsWithGenerator(
    KRVGLTileCoordsGenerator&) {
  // The snapshots are replaced only when the generator's coordinate-set state changed since the
  // last check; otherwise the same set pointers are kept.
  if (!tileCoordsStateTracker_.CheckAndUpdate()) return;
  auto generator = indoorGenerator();
  lastBaseCoords_ = generator->coordsFromBase();
  lastOverlayCoords_ = generator->coordsFromIndoor();
}

std::shared_ptr<KRVTileService> KRVGLIndoorVectorTileProvider::tileServiceForTileCoords(
    const Coords& coords) {
  // The shared pointers are copied under the lock, which keeps both sets alive for the lookups
  // below even if the snapshots are replaced meanwhile.
  std::shared_ptr<const KRVIndoorGLTileCoordsGenerator::CoordsSet> base, overlay;
  {
    std::lock_guard<std::recursive_mutex> guard(lock());
    base = lastBaseCoords_;
    overlay = lastOverlayCoords_;
  }
  // Membership in the base set wins over the overlay set. Only coordinates found in neither set
  // fall through to the level-based choice below.
  if (coords && base && base->count(coords)) return tileService();
  if (coords && overlay && overlay->count(coords)) return overlayTileService_;
  // For coordinates outside both snapshots, an invalid level ID means no service serves them.
  const IndoorID levelID = KRVIndoorLevelIDForTileCoords(coords.get());
  if (!levelID.valid()) return nullptr;
  // A visible default level goes to the base only while the tile's zoom does not exceed the
  // generator's max zoom at the tile centre. For example, with a max zoom of 17, a zoom-17 tile
  // goes to the base and a zoom-18 tile to the indoor service.
  if (ContainsLevel(indoorState_->visibleLevelsThatAreDefault(true), levelID) &&
      indoorGenerator()->maxZoomForPoint(coords->center2D()) >= coords->zoom()) {
    return tileService();
  }
  // Any other valid level, including a visible level that is not the default, goes to the indoor
  // service.
  return overlayTileService_;
}

std::shared_ptr<KRVTileService> KRVGLIndoorVectorTileProvider::tileServiceForGLTile(
    const KRVGLTile& tile) {
  // The choice here is made from the tile's source type, not its coordinates. A null
  // overlayTileType_ sends every tile to the base.
  if (overlayTileType_ && tile.sourceTileType() == overlayTileType_) return overlayTileService_;
  return tileService();
}

bool KRVGLIndoorVectorTileProvider::scrubTileParamsForTileService(const KRVTileService& service) {
  // False only for the overlay service, so indoor requests keep their parameters, such as the
  // level ID, while requests to other services have theirs scrubbed.
  return &service != overlayTileService_.get();
}

void KRVGLIndoorVectorTileProvider::indoorFilteringOptionsForTileCoords(
    const Coords& coords, const std::shared_ptr<KRVTileService>& service, int32_t* filterOption,
    IndoorID* filterIndoorID) {
  // A null service never matches, even when overlayTileService_ is null, so it gets level-only
  // filtering. Overlay tiles are built unfiltered with an invalid ID; all others are cut to the
  // coordinates' level.
  if (service && service == overlayTileService_) {
    *filterOption = kFilterOptionNone;
    *filterIndoorID = IndoorID();
    return;
  }
  *filterOption = kFilterOptionLevelOnly;
  *filterIndoorID = KRVIndoorLevelIDForTileCoords(coords.get());
}

uint32_t KRVGLIndoorVectorTileProvider::tileFlagsForTileCoords(const Coords& coords,
                                                               const IndoorID& filterIndoorLevelID) {
  // A valid filter level is used in place of the coordinates' level, so coordinates that carry no
  // level parameters can still be flagged through it.
  const IndoorID levelID =
      filterIndoorLevelID.valid() ? filterIndoorLevelID : KRVIndoorLevelIDForTileCoords(coords.get());
  std::shared_ptr<KRVIndoorLevel> level = indoorState_->findVisibleLevelByID(&levelID);
  // Levels that recently left view are also looked up, so a level whose building was just removed
  // keeps its flag.
  if (!level) level = indoorState_->findRecentVisibleLevelByID(&levelID);
  if (!level) return 0;
  // Only the sign of the relative elevation matters: -1000 gives kFlagBelowGround (8), +1000 gives
  // kFlagAboveGround (16), and zero or an unknown level gives 0.
  if (level->relativeElevation() < 0) return kFlagBelowGround;
  if (level->relativeElevation() > 0) return kFlagAboveGround;
  return 0;
}

void KRVGLIndoorVectorTileProvider::updateLabelSources() {
  KRVIndoorIDOrderedSet visible;
  // The visible IDs are gathered into an ordered set before the lock is taken; the set also drops
  // duplicate IDs.
  for (const auto& id : indoorState_->visibleLevelIDs()) visible.insert(id);
  std::lock_guard<std::recursive_mutex> guard(lock());
  // Sources of levels that are no longer visible are erased first. Sources of levels that stay
  // visible are kept as the same objects, and only newly visible levels get a new source.
  std::erase_if(levelIDToLabelSource_,
                [&](const auto& entry) { return visible.count(entry.first) == 0; });
  for (const IndoorID& id : visible) {
    if (!levelIDToLabelSource_.count(id)) levelIDToLabelSource_[id] = labelSourceWithLevelID(&id);
  }
}

reffed_ptr<LabelSource> KRVGLIndoorVectorTileProvider::labelSourceWithLevelID(
    const IndoorID* levelID) const {
  auto base = defaultLabelSource();
  // The name is the default source's name, a bar, then the level's server string; with no default
  // source, the name starts with the bar. Each call makes a new object.
  const std::string name = platform::StringPrintf(
      "%s|%s", base ? base->name().c_str() : "", levelID->ServerString().c_str());
  return MakeReffed<LabelSource>(name, true, false);
}

reffed_ptr<LabelSource> KRVGLIndoorVectorTileProvider::labelSourceForTileCoords(
    const Coords& coords) const {
  const IndoorID levelID = KRVIndoorLevelIDForTileCoords(coords.get());
  // Coordinates without a valid level use the base class's source.
  if (!levelID.valid()) return KRVGLVectorTileProvider::labelSourceForTileCoords(coords);
  std::lock_guard<std::recursive_mutex> guard(lock());
  auto found = levelIDToLabelSource_.find(levelID);
  if (found != levelIDToLabelSource_.end()) return found->second;
  // A level missing from the map, such as one that became visible after the last refresh, gets a
  // fresh source that is not stored, so collectLabelSources leaves it out until updateLabelSources
  // adds one.
  return labelSourceWithLevelID(&levelID);
}

void KRVGLIndoorVectorTileProvider::collectLabelSources(
    krvcore::vector::LabelSourceSet& sources) const {
  std::lock_guard<std::recursive_mutex> guard(lock());
  // Only per-level sources are added; the default label source never is.
  for (const auto& [id, source] : levelIDToLabelSource_) sources.Add(source);
}

IndoorID KRVGLIndoorVectorTileProvider::levelIDForCoordinate(KRVCoordinate coordinate) {
  const krvcore::model::Point2D point = krvcore::model::Point2D::MakeWithCoordinate(coordinate);
  // Only the last generated coordinates are searched. A tile counts only if it is already cached,
  // its bounds hold the point, and one of its indoor areas with triangles contains the point; the
  // first match in array order wins.
  auto coordsArray = indoorGenerator()->lastTileCoords();
  if (!coordsArray) return IndoorID();
  std::lock_guard<std::recursive_mutex> guard(lock());
  for (const auto& coords : *coordsArray) {
    if (!coords->bound2D().ContainsPoint(point)) continue;
    auto tile = std::dynamic_pointer_cast<KRVGLVectorTile>(
        cachedTileForCoords(coords, nullptr, nullptr, nullptr));
    if (!tile) continue;
    for (const auto& area : tile->indoorBounds()) {
      // Missing areas and areas with no triangles are skipped before a collidable set is built.
      if (!area || !area->triangleList() || area->triangleList()->triangles().empty()) continue;
      // A temporary KRVIndoorBoundsArea is built for each candidate area on every call, and
      // nothing from it is kept.
      if (KRVIndoorBoundsArea(*area->triangleList()).collidableSet().ContainsPoint(point)) {
        return KRVIndoorLevelIDForTileCoords(coords.get());
      }
    }
  }
  return IndoorID();
}

int KRVGLIndoorVectorTileProvider::collectTilesForAnimation(
    const IndoorID* fromLevelID, const IndoorID* toLevelID,
    std::vector<std::shared_ptr<KRVGLVectorTile>>* tilesOut,
    std::vector<std::shared_ptr<KRVGLVectorTile>>* tilesIn) {
  // The previous level's coordinates are in the last set, or in the one before when a frame
  // already generated the new level's.
  const auto generator = indoorGenerator();
  int collected = 0;
  // Tiles are deduplicated by address across both arrays, because the same cached tile can appear
  // in the previous and the last set. The returned count counts each tile once across tilesOut and
  // tilesIn.
  std::set<const KRVGLVectorTile*> seen;
  const auto take = [&](std::shared_ptr<KRVGLTile> cached,
                        std::vector<std::shared_ptr<KRVGLVectorTile>>* into) {
    auto tile = std::dynamic_pointer_cast<KRVGLVectorTile>(std::move(cached));
    if (!tile || !seen.insert(tile.get()).second) return;
    into->push_back(std::move(tile));
    ++collected;
  };
  std::lock_guard<std::recursive_mutex> guard(lock());
  // The previous array is walked first, so its tiles come before those of the last array in both
  // outputs.
  for (const auto& coordsArray : {generator->previousTileCoords(), generator->lastTileCoords()}) {
    if (!coordsArray) continue;
    for (const auto& coords : *coordsArray) {
      // Only coordinates on fromLevelID are used, and the outgoing tile comes from the cache;
      // nothing is requested.
      if (!KRVIndoorIDsMatch(KRVIndoorLevelIDForTileCoords(coords.get()), *fromLevelID)) continue;
      take(cachedTileForCoords(coords, nullptr, nullptr, nullptr), tilesOut);
      // With an invalid target level, only outgoing tiles are collected.
      if (!toLevelID->valid()) continue;
      // The incoming coordinates keep the same zoom, x, y and other parameters; only the level ID
      // parameter is overwritten with toLevelID's server string.
      platform::Value::Dictionary params =
          coords->requestParams() ? *coords->requestParams() : platform::Value::Dictionary{};
      params[kKRVMapTileServiceCoordsIndoorLevelID] = platform::Value(toLevelID->ServerString());
      auto incoming = std::make_shared<const KRVTileCoords>(
          coords->zoom(), coords->x(), coords->y(),
          std::make_shared<const platform::Value::Dictionary>(std::move(params)));
      // Only an incoming tile that is already cached is taken; a cache miss adds nothing.
      take(cachedTileForCoords(incoming, nullptr, nullptr, nullptr), tilesIn);
    }
  }
  return collected;
}

std::vector<std::shared_ptr<KRVGLVectorTile>> KRVGLIndoorVectorTileProvider::persistentTiles()
    const {
  std::lock_guard<std::recursive_mutex> guard(lock());
  return persistentTiles_;
}

void KRVGLIndoorVectorTileProvider::setPersistentTiles(
    std::vector<std::shared_ptr<KRVGLVectorTile>> tiles) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock());
    persistentTiles_ = std::move(tiles);
  }
  // The state is bumped after the lock is released, and it is bumped even when the new list equals
  // the old one.
  bumpProviderState();
}
