#pragma once

#include <cstdint>
#include <string>

#include "panoramas/kerbline_tile_index.h"
#include "platform/foundation/data.h"

class KRVx_PXHKerblineResponseProto_Tiles_Tile;

// One image tile of a reply: where it belongs and its encoded image bytes.
class KRVKerblineTileData {
 public:
  KRVKerblineTileData(const KRVx_PXHKerblineResponseProto_Tiles_Tile& proto, int32_t zoomLevel,
                      const std::string& panoramaID);

  const KRVKerblineTileIndex& index() const { return index_; }
  const platform::Data& tileImageData() const { return tileImageData_; }

 private:
  KRVKerblineTileIndex index_;
  platform::Data tileImageData_;
};
