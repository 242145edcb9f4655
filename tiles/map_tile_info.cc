#include "tiles/map_tile_info.h"

#include <cstring>

#include "fetcher/data_zlib_additions.h"
#include "proto/messages/tile.pb.h"
#include "proto/pb_array.h"

namespace {

constexpr size_t kHeaderLength = 5;
constexpr size_t kBlockStart = kHeaderLength + 4;

std::vector<std::string> Strings(const KRVx_PBArray& array) {
  std::vector<std::string> strings;
  for (const auto& object : array.objects()) {
    strings.push_back(static_cast<const PBBoxedString&>(*object).value());
  }
  return strings;
}

}  // namespace

platform::Data KRVMapTileInfo::extractMapTileInfoAndImageData(const platform::Data& bytes) {
  tileInfoProto_ = nullptr;
  if (bytes.size() < kBlockStart ||
      std::memcmp(bytes.bytes(), KRVx_kMapTileInfo_LayerDataHeader, kHeaderLength) != 0) {
    return bytes;
  }
  const uint8_t* p = bytes.bytes() + kHeaderLength;
  // Big-endian: bytes 00 00 01 00 give 256, and FF FF FF 00 give -256, which means a 256-byte
  // deflated block.
  const auto length = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                           (uint32_t{p[2]} << 8) | p[3]);
  // abs(INT32_MIN) does not fit 32 bits; in 64 bits it is just another length past the end.
  const int64_t blockLength = length < 0 ? -static_cast<int64_t>(length) : length;
  // The subtraction cannot wrap because the size check above ensures at least kBlockStart bytes.
  if (blockLength > static_cast<int64_t>(bytes.size() - kBlockStart)) return bytes;
  const size_t imageStart = kBlockStart + static_cast<size_t>(blockLength);

  std::optional<platform::Data> block = bytes.slice(kBlockStart, static_cast<size_t>(blockLength));
  if (length < 0) {
    // Inflation stops at kMaxInflatedInfoLength; a failure returns the input untouched.
    block = KRVx_qxb_dataByInflatingData(*block, nullptr, kMaxInflatedInfoLength);
    if (!block) return bytes;
  }
  std::optional<platform::Error> error;
  auto info = KRVx_PXHMapTileInfoProto::parseFromData(*block, &error);
  if (!info) return bytes;
  tileInfoProto_ = info;
  // A block that ends exactly at the last byte leaves an empty image.
  return bytes.slice(imageStart);
}

std::optional<std::vector<std::string>> KRVMapTileInfo::extractMapDataCopyrights() const {
  if (!tileInfoProto_) return std::nullopt;
  const auto copyright = tileInfoProto_->copyright();
  if (copyright->mapDataCopyrightArray_Count() == 0) return std::vector<std::string>{};
  return Strings(*copyright->mapDataCopyrightArray());
}

std::optional<std::vector<std::string>> KRVMapTileInfo::extractImageryCopyrights() const {
  if (!tileInfoProto_) return std::nullopt;
  const auto copyright = tileInfoProto_->copyright();
  if (copyright->imageryCopyrightArray_Count() == 0) return std::vector<std::string>{};
  return Strings(*copyright->imageryCopyrightArray());
}

int32_t KRVMapTileInfo::extractCopyrightYear() const {
  if (!tileInfoProto_ || !tileInfoProto_->hasCopyright()) return -1;
  const auto copyright = tileInfoProto_->copyright();
  if (!copyright->hasYear() || copyright->year() == 0) return -1;
  return copyright->year();
}
