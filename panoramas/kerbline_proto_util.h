#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class KRVKerblineTileData;
class KRVx_PXHClientCapabilitiesProto;
class KRVx_PXHKerblineRequestProto;
class KRVx_PXHKerblineRequestProto_Metadata;
class KRVx_PXHKerblineRequestProto_Thumbnail;
class KRVx_PXHKerblineRequestProto_Tiles;
class KRVx_PXHKerblineRequestProto_Tiles_Index;
class KRVx_PXHKerblineResponseProto;

// Builders of the panorama request messages and readers of the replies.
class KRVKerblineProtoUtil {
 public:
  static constexpr int32_t kTileSize = 512;

  // Image formats 0, 3, 2, 1, in order of preference.
  static std::shared_ptr<KRVx_PXHClientCapabilitiesProto> clientCapabilitiesProto();
  // The capabilities and the tile size; the caller sets the zoom and the indices.
  static std::shared_ptr<KRVx_PXHKerblineRequestProto_Tiles> kerblineTilesBuilder();
  // Depth and panorama maps asked for, street ranges not.
  static std::shared_ptr<KRVx_PXHKerblineRequestProto_Metadata> kerblineMetadataBuilder();
  static std::shared_ptr<KRVx_PXHKerblineRequestProto_Tiles_Index>
  kerblineTilesIndexProtoWithXIndex(int32_t xIndex, int32_t yIndex);
  static std::shared_ptr<KRVx_PXHKerblineRequestProto_Thumbnail>
  kerblineThumbnailProtoWithWidth(int32_t width, int32_t height);
  // Client-side throttling supported, renderer 3.
  static std::shared_ptr<KRVx_PXHKerblineRequestProto> kerblineRequestBuilder();

  // None of the content fields and no throttled field.
  static bool isResponseEmpty(const KRVx_PXHKerblineResponseProto& response);
  static std::vector<std::shared_ptr<const KRVKerblineTileData>> tilesFromResponseProto(
      const KRVx_PXHKerblineResponseProto& response);
};
