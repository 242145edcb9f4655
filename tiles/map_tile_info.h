#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"

class KRVx_PXHMapTileInfoProto;

// "LTIP" and a line feed: the start of a map tile info block in front of an image.
inline constexpr char KRVx_kMapTileInfo_LayerDataHeader[] = "LTIP\n";

// The map tile info block that may precede the image of an image tile: copyrights and a year.
class KRVMapTileInfo {
 public:
  // Deflated info blocks are tiny; anything inflating past this is not one.
  static constexpr size_t kMaxInflatedInfoLength = size_t{1} << 20;

  // The image without its info block, keeping the parsed block. Bytes without a usable block
  // (no header, a length outside the bytes, a block that does not inflate or parse) come back
  // unchanged and no block is kept.
  platform::Data extractMapTileInfoAndImageData(const platform::Data& bytes);

  const std::shared_ptr<const KRVx_PXHMapTileInfoProto>& tileInfoProto() const {
    return tileInfoProto_;
  }
  // Nothing without a block.
  std::optional<std::vector<std::string>> extractMapDataCopyrights() const;
  std::optional<std::vector<std::string>> extractImageryCopyrights() const;
  // -1 without a block, without a year or for year 0.
  int32_t extractCopyrightYear() const;

 private:
  std::shared_ptr<const KRVx_PXHMapTileInfoProto> tileInfoProto_;
};
