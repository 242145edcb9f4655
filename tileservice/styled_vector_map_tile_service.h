#pragma once

#include <optional>
#include <string>

#include "tileservice/vector_map_tile_service.h"

// Vector tiles painted by a map style string: every tile message names the one paint
// description of the request, which carries the styler descriptions. With a map style the
// request asks for no global styles (no option 17, paint epoch 0).
class KRVStyledVectorMapTileService : public KRVVectorMapTileService {
 public:
  friend class KRVBRAIDTileService;

  static std::shared_ptr<KRVStyledVectorMapTileService> create(
      std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
      std::shared_ptr<KRVTileDataCache> tileDataCache,
      std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
      std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
      std::shared_ptr<KRVTileType> tileType, std::optional<std::string> mapStyle,
      std::shared_ptr<KRVCoreClientParameters> clientParameters = nullptr);

  KRVx_PBMessagePtr requestProtoBufForTileRequests(
      const std::vector<std::shared_ptr<KRVTileRequest>>& requests, int32_t fetchType) override;

  const std::optional<std::string>& mapStyle() const { return mapStyle_; }

 private:
  KRVStyledVectorMapTileService(
      std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
      std::shared_ptr<KRVTileDataCache> tileDataCache,
      std::shared_ptr<KRVOfflineTileDataCache> offlineTileDataCache, uint64_t memCacheSize,
      std::shared_ptr<const KRVStyleTableServiceProtocol> styleTableService, uint32_t serviceFlags,
      std::shared_ptr<KRVTileType> tileType, std::optional<std::string> mapStyle,
      std::shared_ptr<KRVCoreClientParameters> clientParameters);

  const std::optional<std::string> mapStyle_;
};
