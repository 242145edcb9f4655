#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "proto/messages/tile.pb.h"
#include "tileservice/braid_tile_service.h"

// Keys of tile coordinates' request parameters that travel in the tile message.
inline constexpr char kKRVMapTileServiceCoordsIndoorLevelID[] =
    "kKRVMapTileServiceCoordsIndoorLevelID";
// The search-results description, as the bytes of its message: coordinates that carry it compare
// and hash by those bytes.
inline constexpr char kKRVMapTileServiceCoordsSpotlightDescription[] =
    "kKRVMapTileServiceCoordsSpotlightDescription";
inline constexpr char kKRVMapTileServiceCoordsSpotlightAdsToken[] =
    "kKRVMapTileServiceCoordsSpotlightAdsToken";
inline constexpr char kKRVMapTileServiceCoordsSpotlightID[] = "kKRVMapTileServiceCoordsSpotlightID";
inline constexpr char kKRVMapTileServiceCoordsHighlightID[] = "kKRVMapTileServiceCoordsHighlightID";
inline constexpr char kKRVMapTileServiceCoordsTransitVehicleTypeIDs[] =
    "kKRVMapTileServiceCoordsTransitVehicleTypeIDs";

// The tile services of the map server's tile request (108): build the request message of a
// batch and map the reply back onto its requests by the coordinates the server echoes.
// Subclasses decide how reply bytes are stored and how stored bytes become tiles.
class KRVMapTileService : public KRVBRAIDTileService {
 public:
  static constexpr int32_t kBRAIDRequestID = 108;

  int32_t braidRequestID() const override { return kBRAIDRequestID; }
  const KRVx_PBDescriptor* braidRequestResponseProtoClass() const override {
    return KRVx_PXHMapTileResponseProto::descriptor();
  }
  KRVx_PBMessagePtr requestProtoBufForTileRequests(
      const std::vector<std::shared_ptr<KRVTileRequest>>& requests, int32_t fetchType) override;
  bool processResponseProto(const KRVx_PBGeneratedMessage& response,
                            KRVTileBatchResponse& batchResponse) override;
  // Tiles of one batch share their zoom.
  bool canIncludeTileCoords(const KRVTileCoords& coords,
                            const std::vector<std::shared_ptr<KRVTileRequest>>& requests) override;
  int32_t zoomShift() const override { return zoomShift_; }

  // The message builders with explicit settings.
  static std::shared_ptr<KRVx_PXHMapTileRequestHeader> tileRequestHeader(
      int32_t fetchType, const std::vector<int32_t>& tileFormats, uint32_t tileEdgeLength,
      int32_t textSize, int32_t screenDpi, uint32_t serviceFlags);
  static std::shared_ptr<KRVx_PXHMapTileProto> tileRequestTileProto(const KRVTileCoords& coords,
                                                                    int32_t perTileEpoch,
                                                                    int32_t zoomShift,
                                                                    const KRVTileType& tileType);
  // The coordinates as the tile message names them (no shift undone).
  static std::shared_ptr<KRVTileCoords> tileCoordsFromTileProto(const KRVx_PXHMapTileProto& tile);

  // The builders with the service's own settings; subclasses extend them.
  virtual std::shared_ptr<KRVx_PXHMapTileRequestHeader> tileRequestHeaderForFetchType(
      int32_t fetchType, const std::vector<std::shared_ptr<KRVTileRequest>>& requests);
  virtual std::shared_ptr<KRVx_PXHMapTileProto> tileRequestTileProtoForTileCoords(
      const KRVTileCoords& coords, int32_t perTileEpoch);
  // The bytes to decode and store for one reply entry.
  virtual platform::Data dataFromMapTileDataProto(const KRVx_PXHMapTileDataProto& entry,
                                                  const KRVx_PXHMapTileResponseHeader& header);
  // The tile for a request the reply left out or sent without bytes: none for map tiles.
  virtual std::shared_ptr<KRVTile> emptyDecodedTileForRequest(const KRVTileRequest&) {
    return nullptr;
  }

  uint32_t tileEdgeLength() const { return tileEdgeLength_; }
  int32_t textSize() const { return textSize_; }

 protected:
  KRVMapTileService(std::shared_ptr<KRVBRAIDConnection> connection,
                    std::shared_ptr<KRVTimingClock> timingClock,
                    std::shared_ptr<KRVTileDataCache> tileDataCache,
                    std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache,
                    uint64_t memCacheSize, uint32_t serviceFlags,
                    std::shared_ptr<KRVTileType> tileType, uint32_t tileEdgeLength,
                    std::vector<int32_t> tileFormats, int32_t textSize, bool needsZoomShift,
                    std::shared_ptr<KRVCoreClientParameters> clientParameters);

 private:
  const uint32_t tileEdgeLength_;
  const std::vector<int32_t> tileFormats_;
  const int32_t textSize_;
  const int32_t screenDpi_;
  const int32_t zoomShift_;
};
