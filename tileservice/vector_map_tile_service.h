#pragma once

#include <mutex>

#include "tileservice/map_tile_service.h"
#include "tileservice/style_table_service_protocol.h"

class KRVTileCipher;
class KRVZoomTableQuadTree;

// Vector tiles with styles and 3-D buildings: edge 256 without zoom shift; the reply's bytes are
// stored behind the 8-byte header (edition, per-tile epoch or -1), and the vector tile reader
// deciphers, inflates and decodes them.
class KRVVectorMapTileService : public KRVMapTileService {
 public:
  friend class KRVBRAIDTileService;

  // The style table service may be null: the requests then use no global styles.
  static std::shared_ptr<KRVVectorMapTileService> create(
      std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
      std::shared_ptr<KRVTileDataCache> tileDataCache,
      std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
      std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
      std::shared_ptr<KRVTileType> tileType,
      std::shared_ptr<KRVCoreClientParameters> clientParameters = nullptr);

  // The disk cache property of the server-side labelling check.
  static constexpr char kServerSideLabelingKey[] = "ServerSideLabelingEnabled";

  // Tile formats 0, 16 for tile types with global styles, else 0, 15.
  static const std::vector<int32_t>& tileFormatsUsingGlobalStyles(bool useGlobalStyles);

  // Tile types with multi-zoom styles also split batches where the zoom table changes.
  bool canIncludeTileCoords(const KRVTileCoords& coords,
                            const std::vector<std::shared_ptr<KRVTileRequest>>& requests) override;
  std::shared_ptr<KRVx_PXHMapTileRequestHeader> tileRequestHeaderForFetchType(
      int32_t fetchType, const std::vector<std::shared_ptr<KRVTileRequest>>& requests) override;
  std::shared_ptr<KRVx_PXHMapTileProto> tileRequestTileProtoForTileCoords(
      const KRVTileCoords& coords, int32_t perTileEpoch) override;
  platform::Data dataFromMapTileDataProto(const KRVx_PXHMapTileDataProto& entry,
                                          const KRVx_PXHMapTileResponseHeader& header) override;
  std::shared_ptr<KRVTile> decodeTileFromTileData(
      const platform::Data& data, std::shared_ptr<const KRVx_PBGeneratedMessage> tileProto,
      bool isTileStoreData, const std::shared_ptr<const KRVTileCoords>& coords,
      int64_t validationTime) override;
  void completeTileDataCacheStartup() override;
  // The vector-maps parameters' per-tile duration; -1 (no per-tile expiry) without them.
  int64_t perTileExpirationPeriodMS() const override;
  // A disk cache from before server-side labelling is emptied once.
  void verifyServerSideLabelingCacheState();
  // Replaces the client parameters' zoom progression (none at all: no additional style tables
  // are asked for and batches split by zoom only).
  void setZoomTableQuadTree(std::shared_ptr<KRVZoomTableQuadTree> quadTree);

 protected:
  KRVVectorMapTileService(std::shared_ptr<KRVBRAIDConnection> connection,
                          std::shared_ptr<KRVTimingClock> timingClock,
                          std::shared_ptr<KRVTileDataCache> tileDataCache,
                          std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache,
                          uint64_t memCacheSize,
                          std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService,
                          uint32_t serviceFlags, std::shared_ptr<KRVTileType> tileType,
                          std::shared_ptr<KRVCoreClientParameters> clientParameters);

 private:
  bool usesGlobalStyles() const;
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree() const;

  const std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService_;
  const std::shared_ptr<const KRVTileCipher> cipher_;
  mutable std::mutex quadTreeMutex_;
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree_;
};
