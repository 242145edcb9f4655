/*
 * Specialises the map tile service for vector tiles. It adds fixed tile options, global-style
 * options and a paint epoch, and extra style-table zooms to each batch request header. Batches are
 * also split where the zoom table changes, so one header's additional zooms fit every tile in it.
 * Reply entries are stored with an edition and epoch prefix and decoded through the vector tile
 * reader with a cipher shared by the service. After the disk cache starts, a one-time server-side
 * labelling check can fail in-flight requests and empty the online caches.
 */
#include "tileservice/vector_map_tile_service.h"

#include "proto/messages/client_parameters.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/core_client_parameters.h"
#include "tiles/vector_tile.h"
#include "tiles/zoom_table_quad_tree.h"
#include "tileservice/tile_crypt_cipher.h"

KRVVectorMapTileService::KRVVectorMapTileService(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
    std::shared_ptr<KRVTileType> tileType,
    std::shared_ptr<KRVCoreClientParameters> clientParameters)
    : KRVMapTileService(std::move(connection), std::move(timingClock), std::move(tileDataCache),
                        std::move(offlineTileDataCache), memCacheSize, serviceFlags,
                        std::move(tileType), 256, {0, 16}, 1, false, std::move(clientParameters)),
      styleTableService_(std::move(styleTableService)),
      cipher_(std::make_shared<KRVTileCryptCipher>()) {}

std::shared_ptr<KRVVectorMapTileService> KRVVectorMapTileService::create(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVTileDataCache> tileDataCache,
    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
    std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
    std::shared_ptr<KRVTileType> tileType,
    std::shared_ptr<KRVCoreClientParameters> clientParameters) {
  return makeStarted<KRVVectorMapTileService>(
      std::move(connection), std::move(timingClock), std::move(tileDataCache),
      std::move(offlineTileDataCache), memCacheSize, std::move(styleTableService), serviceFlags,
      std::move(tileType), std::move(clientParameters));
}

const std::vector<int32_t>& KRVVectorMapTileService::tileFormatsUsingGlobalStyles(
    bool useGlobalStyles) {
  // Function-local statics are built once, which is thread-safe in C++11 and later, and live for
  // the whole program, so returning references to them is sound.
  static const std::vector<int32_t> kGlobal = {0, 16};
  static const std::vector<int32_t> kOwn = {0, 15};
  return useGlobalStyles ? kGlobal : kOwn;
}

bool KRVVectorMapTileService::usesGlobalStyles() const {
  // All three conditions must hold. A null style table service makes this false without asking
  // anything else.
  return serverTileType()->useGlobalStyles() && styleTableService_ && styleTableService_->enabled();
}

std::shared_ptr<KRVx_PXHMapTileRequestHeader>
KRVVectorMapTileService::tileRequestHeaderForFetchType(
    int32_t fetchType, const std::vector<std::shared_ptr<KRVTileRequest>>& requests) {
  // The base header is built first, and this method only adds to it.
  auto header = KRVMapTileService::tileRequestHeaderForFetchType(fetchType, requests);
  header->setSetEnable3DBuildingMeshes(true);
  auto options = header->tileOptionArray();
  // Option 10 is added only for tile types that request overdraw. The options in the loop follow
  // it in that fixed order.
  if (serverTileType()->requestsOverdraw()) options->addInt32(10);
  for (int32_t option : {6, 9, 8, 12, 21, 11, 18}) options->addInt32(option);
  // Whether global styles are on and their epoch are read at the same moment.
  bool global = usesGlobalStyles();
  int32_t epoch = global ? styleTableService_->activeEpoch() : 0;
  if (global) {
    options->addInt32(17);
    // An active epoch of 0 is taken to mean none, so the header then carries option 17 but no
    // paint epoch.
    if (epoch != 0) header->setPaintEpoch(epoch);
  }
  // The tree is fetched once, so the whole loop uses the same tree even if setZoomTableQuadTree
  // runs meanwhile.
  auto quadTree = zoomTableQuadTree();
  if (!requests.empty() && serverTileType()->wantsMultiZoomStyles() && quadTree) {
    // The first request stands for the whole batch, because canIncludeTileCoords only lets tiles
    // with the same zoom table join it.
    const auto& first = requests.front()->tileCoords();
    int32_t next = quadTree->nextMultiZoomForCenterOfTileCoords(first, serverTileType());
    // Example: a first tile at zoom 14 with next zoom 16 asks for zooms 15 and 16. A negative
    // result becomes 21, which asks for 15 through 21. A next zoom at or below 14 adds nothing.
    if (next < 0) next = 21;
    for (int32_t zoom = first->zoom() + 1; zoom <= next; ++zoom) {
      header->zoomForAdditionalStyleTableArray()->addInt32(zoom);
    }
  }
  return header;
}

void KRVVectorMapTileService::setZoomTableQuadTree(std::shared_ptr<KRVZoomTableQuadTree> quadTree) {
  std::lock_guard lock(quadTreeMutex_);
  // A null override makes zoomTableQuadTree fall back to the client parameters. Only when both are
  // absent is there no tree at all.
  zoomTableQuadTree_ = std::move(quadTree);
}

std::shared_ptr<KRVZoomTableQuadTree> KRVVectorMapTileService::zoomTableQuadTree() const {
  {
    std::lock_guard lock(quadTreeMutex_);
    // A copy of the shared pointer is returned under the lock, so the caller keeps the tree alive
    // after a replacement.
    if (zoomTableQuadTree_) return zoomTableQuadTree_;
  }
  return clientParameters() ? clientParameters()->zoomTableQuadTree() : nullptr;
}

int64_t KRVVectorMapTileService::perTileExpirationPeriodMS() const {
  // Without client parameters the base class's expiry period applies.
  if (!clientParameters()) return KRVMapTileService::perTileExpirationPeriodMS();
  return KRVVectorTile::perTileDurationMS(clientParameters()->vectorMapsParams().get());
}

bool KRVVectorMapTileService::canIncludeTileCoords(
    const KRVTileCoords& coords, const std::vector<std::shared_ptr<KRVTileRequest>>& requests) {
  // The base class's rules are checked first. Zoom tables are compared only for batches the base
  // would accept.
  if (!KRVMapTileService::canIncludeTileCoords(coords, requests)) return false;
  auto quadTree = zoomTableQuadTree();
  // An empty batch accepts any tile. So does a tile type without multi-zoom styles, or a service
  // with no tree.
  if (requests.empty() || !serverTileType()->wantsMultiZoomStyles() || !quadTree) return true;
  auto styleType = serverTileType()->multiZoomStylesTileType();
  // shared_from_this requires coords to be owned by a shared_ptr. Two tiles join the same batch
  // only when their centres map to the same zoom table.
  return quadTree->zoomTableForCenterOfTileCoords(requests.front()->tileCoords(), styleType) ==
         quadTree->zoomTableForCenterOfTileCoords(coords.shared_from_this(), styleType);
}

std::shared_ptr<KRVx_PXHMapTileProto> KRVVectorMapTileService::tileRequestTileProtoForTileCoords(
    const KRVTileCoords& coords, int32_t perTileEpoch) {
  auto tile = KRVMapTileService::tileRequestTileProtoForTileCoords(coords, perTileEpoch);
  // The legend set is named only when global styles are on, the same test that adds option 17 to
  // the header.
  if (usesGlobalStyles()) tile->setLegendSet("Roadmap");
  return tile;
}

platform::Data KRVVectorMapTileService::dataFromMapTileDataProto(
    const KRVx_PXHMapTileDataProto& entry, const KRVx_PXHMapTileResponseHeader& header) {
  platform::MutableData out;
  const auto& tile = entry.mapTile();
  // The epoch is -1 when the entry has no map tile or the tile carries no per-tile epoch.
  int32_t epoch = tile && tile->hasPertileEpoch() ? tile->pertileEpoch() : -1;
  KRVVectorTile::populateHeaderForEdition(static_cast<int32_t>(header.tileEdition()), epoch, &out);
  // The raw tile bytes follow the header unchanged. Deciphering and inflating wait until decode.
  out.append(entry.tileData());
  return out.take();
}

std::shared_ptr<KRVTile> KRVVectorMapTileService::decodeTileFromTileData(
    const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
    bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
    int64_t validationTime) {
  KRVVectorTileReaderOptions options;
  options.cipher = cipher_;
  // A tile proto of any other message type becomes null through this cast.
  return KRVVectorTile::unpackedWithTileCoords(
      coords, std::dynamic_pointer_cast<const KRVx_PXHMapTileProto>(tileProto), data,
      isTileStoreData, 0, serverTileType(), validationTime, options);
}

void KRVVectorMapTileService::completeTileDataCacheStartup() {
  // The base startup runs first, so the labelling check reads a disk cache that has finished
  // starting.
  KRVMapTileService::completeTileDataCacheStartup();
  verifyServerSideLabelingCacheState();
}

void KRVVectorMapTileService::verifyServerSideLabelingCacheState() {
  auto stored = tileDataCache()->propertyForKey(kServerSideLabelingKey);
  // Only a stored boolean true skips the wipe. An absent property, a non-boolean one or false all
  // fall through.
  if (stored && stored->isBool() && stored->boolValue()) return;
  failAllInFlightRequests();
  deleteOnlineTileCaches();
  const std::optional<platform::Value> enabled(true);
  // Writing true after the wipe makes later startups over this cache return early.
  tileDataCache()->setProperty(enabled, kServerSideLabelingKey);
}
