// The vector tile reader on arbitrary records. The first byte chooses the form (bit 0: a tile
// store payload, the message as it stands; otherwise a served record, edition and epoch ahead of
// raw deflate) and the zoom of the tile (the bits above); the rest is the record. A tile that
// decodes is then asked what the map view asks of it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool isTileStoreData = (data[0] & 1) != 0;
  const int32_t zoom = (data[0] >> 1) % 22;
  const int32_t index = (int32_t{1} << zoom) / 3;
  auto coords = std::make_shared<const KRVTileCoords>(zoom, index, index);
  const platform::Data record(data + 1, size - 1);

  auto tile = KRVVectorTile::unpackedWithTileCoords(coords, nullptr, record, isTileStoreData, 0,
                                                    KRVTileTypeBase(), 0);
  if (!tile) return 0;
  tile->copyrights();
  tile->usesGlobalStyles();
  KRVVectorTile::tileFromDiffTileAdds(*tile);
  KRVVectorTile::tileFromUWFDiffTile(tile);
  return 0;
}
