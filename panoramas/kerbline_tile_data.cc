/*
 * Builds a tile from a reply message: its index comes from the panorama identifier, the zoom level
 * and the message's x and y.
 */
#include "panoramas/kerbline_tile_data.h"

#include "proto/messages/kerbline.pb.h"

KRVKerblineTileData::KRVKerblineTileData(const KRVx_PXHKerblineResponseProto_Tiles_Tile& proto,
                                         int32_t zoomLevel, const std::string& panoramaID)
    : index_(panoramaID, zoomLevel, proto.tileXindex(), proto.tileYindex()),
      tileImageData_(proto.tileData()) {}
