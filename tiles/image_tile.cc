#include "tiles/image_tile.h"

#include "base/string_printf.h"
#include "tiles/map_tile_info.h"
#include "tiles/vector_tile.h"

namespace {

// The most significant byte comes first, so the bytes 00 00 01 02 read as 258.
int32_t ReadBigEndianInt32(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | p[3]);
}

// This is the inverse of ReadBigEndianInt32: 258 is appended as 00 00 01 02.
void AppendBigEndianInt32(int32_t value, platform::MutableData* out) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out->append(bytes, sizeof(bytes));
}

}  // namespace

KRVImageTile::KRVImageTile(std::shared_ptr<const KRVTileCoords> coords, int32_t dataVersion,
                           int32_t tileEdgeLength, const platform::Data& data,
                           std::shared_ptr<KRVTileType> tileType, bool extractMapCopyrights,
                           int64_t validationTime)
    : coords_(std::move(coords)),
      tileType_(std::move(tileType)),
      dataVersion_(dataVersion),
      tileEdgeLength_(tileEdgeLength),
      data_(data) {
  if (!data.empty()) {
    KRVMapTileInfo info;
    // data_ becomes the image bytes that remain once the info block is taken out.
    data_ = info.extractMapTileInfoAndImageData(data);
    if (extractMapCopyrights) {
      mapDataCopyrights_ = info.extractMapDataCopyrights();
      imageryCopyrights_ = info.extractImageryCopyrights();
      copyrightYear_ = info.extractCopyrightYear();
    }
  }
  // The state takes tileType_ because the parameter has already been moved into it.
  expirationState_ = std::make_shared<KRVImageTileExpirationState>(validationTime, tileType_);
}

platform::Data KRVImageTile::dataForDataVersion(int32_t dataVersion, int32_t tileEdgeLength,
                                                const platform::Data& imageTileData) {
  platform::MutableData out;
  out.reserve(kRecordHeaderLength + imageTileData.size());
  // Six 4-byte integers make the 24-byte header.
  AppendBigEndianInt32(KRVx_kModel_TileMagic, &out);
  AppendBigEndianInt32(kRecordVersion, &out);
  AppendBigEndianInt32(dataVersion, &out);
  AppendBigEndianInt32(tileEdgeLength, &out);
  // The edge length is written twice, and the reader rejects a record whose two copies differ.
  AppendBigEndianInt32(tileEdgeLength, &out);
  AppendBigEndianInt32(static_cast<int32_t>(imageTileData.size()), &out);
  out.append(imageTileData);
  return out.take();
}

std::shared_ptr<KRVImageTile> KRVImageTile::unpackedWithTileCoords(
    std::shared_ptr<const KRVTileCoords> coords, const platform::Data& data, int32_t offset,
    std::shared_ptr<KRVTileType> tileType, bool extractMapCopyrights, int64_t validationTime) {
  // Every position is computed in 64 bits from checked, non-negative parts.
  const auto length = static_cast<int64_t>(data.size());
  const int64_t start = offset;
  // The offset must be non-negative with a full header after it. With 30 bytes and offset 10, 10 +
  // 24 = 34 > 30, so the result is null.
  if (start < 0 || start + static_cast<int64_t>(kRecordHeaderLength) > length) return nullptr;
  const uint8_t* p = data.bytes() + start;
  if (ReadBigEndianInt32(p) != KRVx_kModel_TileMagic) return nullptr;
  // The version must be above 8, and the writer uses 9.
  if (ReadBigEndianInt32(p + 4) <= 8) return nullptr;
  const int32_t dataVersion = ReadBigEndianInt32(p + 8);
  const int32_t edge = ReadBigEndianInt32(p + 12);
  if (ReadBigEndianInt32(p + 16) != edge) return nullptr;
  const int64_t imageLength = ReadBigEndianInt32(p + 20);
  const int64_t imageStart = start + static_cast<int64_t>(kRecordHeaderLength);
  // For 100 bytes at offset 0, the image starts at 24 and may be at most 76 bytes long. The
  // subtraction cannot overflow in 64 bits.
  if (imageLength < 0 || imageLength > length - imageStart) return nullptr;
  return std::make_shared<KRVImageTile>(
      std::move(coords), dataVersion, edge,
      data.slice(static_cast<size_t>(imageStart), static_cast<size_t>(imageLength)),
      std::move(tileType), extractMapCopyrights, validationTime);
}

std::string KRVImageTile::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVImageTile %p: coords:%s", this, coords_ ? coords_->stringValue().c_str() : "(null)");
}
