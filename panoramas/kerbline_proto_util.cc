/*
 * Builds the request messages for panoramas and tiles from fixed settings, and reads replies back.
 * The builders only fill in defaults. The service then adds the zoom, indices, identifier,
 * coordinate and thumbnail on top. The readers decide whether a reply carries anything at all, and
 * turn its tile group into tile records. Each tile record is tagged with the group's zoom and the
 * reply's identifier.
 */
#include "panoramas/kerbline_proto_util.h"

#include "panoramas/kerbline_tile_data.h"
#include "proto/messages/client_capabilities.pb.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_mutable_array.h"

namespace {

// These values are sent in this order, as the preference order.
constexpr int32_t kPreferredImageFormats[] = {0, 3, 2, 1};
constexpr int32_t kRenderer = 3;

}  // namespace

std::shared_ptr<KRVx_PXHClientCapabilitiesProto> KRVKerblineProtoUtil::clientCapabilitiesProto() {
  auto capabilities = KRVx_PXHClientCapabilitiesProto::message();
  // The repeated field needs an array typed for int32 values before elements can be added with
  // addInt32.
  auto formats = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
  for (int32_t format : kPreferredImageFormats) formats->addInt32(format);
  capabilities->setPreferredImageFormatArray(formats);
  return capabilities;
}

std::shared_ptr<KRVx_PXHKerblineRequestProto_Tiles> KRVKerblineProtoUtil::kerblineTilesBuilder() {
  auto tiles = KRVx_PXHKerblineRequestProto_Tiles::message();
  tiles->setClientCapabilities(clientCapabilitiesProto());
  // kTileSize is 512, the tile size the wire test expects to see in every tiles group.
  tiles->setTileSize(kTileSize);
  return tiles;
}

std::shared_ptr<KRVx_PXHKerblineRequestProto_Metadata>
KRVKerblineProtoUtil::kerblineMetadataBuilder() {
  auto metadata = KRVx_PXHKerblineRequestProto_Metadata::message();
  // Both maps are requested with the metadata, so a single panorama reply holds everything the
  // record reads.
  metadata->setNeedsLinkStreetRange(false);
  metadata->setFetchDepthMap(true);
  metadata->setFetchPanoMap(true);
  return metadata;
}

std::shared_ptr<KRVx_PXHKerblineRequestProto_Tiles_Index>
KRVKerblineProtoUtil::kerblineTilesIndexProtoWithXIndex(int32_t xIndex, int32_t yIndex) {
  auto index = KRVx_PXHKerblineRequestProto_Tiles_Index::message();
  index->setTileXindex(xIndex);
  index->setTileYindex(yIndex);
  return index;
}

std::shared_ptr<KRVx_PXHKerblineRequestProto_Thumbnail>
KRVKerblineProtoUtil::kerblineThumbnailProtoWithWidth(int32_t width, int32_t height) {
  auto thumbnail = KRVx_PXHKerblineRequestProto_Thumbnail::message();
  thumbnail->setWidth(width);
  thumbnail->setHeight(height);
  return thumbnail;
}

std::shared_ptr<KRVx_PXHKerblineRequestProto> KRVKerblineProtoUtil::kerblineRequestBuilder() {
  auto request = KRVx_PXHKerblineRequestProto::message();
  request->setClientSideThrottlingSupported(true);
  auto renderers = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
  // A single renderer value is sent, as a one-element repeated field.
  renderers->addInt32(kRenderer);
  request->setRendererArray(renderers);
  return request;
}

// Presence counts, not value. A throttled field set to false still makes the reply non-empty, and
// the service then reports it as throttled.
bool KRVKerblineProtoUtil::isResponseEmpty(const KRVx_PXHKerblineResponseProto& response) {
  return !response.hasPanoId() && !response.hasMetadata() && !response.hasSuperTile() &&
         !response.hasTiles() && !response.hasThumbnail() && !response.hasNavigationImage() &&
         !response.hasThrottled();
}

std::vector<std::shared_ptr<const KRVKerblineTileData>> KRVKerblineProtoUtil::tilesFromResponseProto(
    const KRVx_PXHKerblineResponseProto& response) {
  std::vector<std::shared_ptr<const KRVKerblineTileData>> tiles;
  const auto group = response.tiles();
  const auto array = group->tileArray();
  // Without a tile array there is nothing to read, so the list comes back empty. The test shows
  // this for a reply with no tiles group.
  if (!array) return tiles;
  for (uint64_t i = 0; i < array->count(); ++i) {
    // The array holds untyped objects, so each element is cast to the tile message.
    const auto& tile =
        static_cast<const KRVx_PXHKerblineResponseProto_Tiles_Tile&>(*array->objectAtIndex(i));
    // All tiles share the group's zoom and the reply's identifier. In a zoom-2 group of p1, a tile
    // at x 3, y 1 gets the index p1:2:3:1.
    tiles.push_back(
        std::make_shared<const KRVKerblineTileData>(tile, group->zoom(), response.panoId()));
  }
  return tiles;
}
