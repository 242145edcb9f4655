// The image tile record on arbitrary bytes, read with and without its map tile info block's
// copyrights. A record that reads must describe an image inside the bytes it came from.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "tiles/image_tile.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Data record(data, size);
  auto coords = std::make_shared<const KRVTileCoords>(5, 1, 2);
  for (bool extractMapCopyrights : {false, true}) {
    auto tile = KRVImageTile::unpackedWithTileCoords(coords, record, 0, KRVTileTypeSatellite(),
                                                     extractMapCopyrights, 0);
    if (!tile) continue;
    KRV_FUZZ_CHECK(tile->data().size() + KRVImageTile::kRecordHeaderLength <= size);
    if (!extractMapCopyrights) KRV_FUZZ_CHECK(!tile->mapDataCopyrights());
    tile->description();
  }
  return 0;
}
