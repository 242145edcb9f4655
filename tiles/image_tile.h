#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "tiles/tile.h"
#include "tiles/tile_expiration_state.h"

// Image tiles expire only by the period of their type; they have no per-tile rule.
class KRVImageTileExpirationState : public KRVTileExpirationState {
 public:
  KRVImageTileExpirationState(int64_t validationTime, std::shared_ptr<KRVTileType> tileType)
      : KRVTileExpirationState(validationTime, std::move(tileType), -1) {}
  bool hasPerTileExpiredForClock(TVCSClock&, int64_t) const override { return false; }
};

// A whole image tile (satellite, terrain, application tile layers) and its stored record:
// "DRAT", a version above 8, the data version, the edge length twice, the image length and the
// image bytes, all integers big-endian.
class KRVImageTile : public KRVTile {
 public:
  static constexpr int32_t kRecordVersion = 9;
  static constexpr size_t kRecordHeaderLength = 24;

  // Strips a map tile info block from the image and, when asked, takes its copyrights and year.
  KRVImageTile(std::shared_ptr<const KRVTileCoords> coords, int32_t dataVersion,
               int32_t tileEdgeLength, const platform::Data& data,
               std::shared_ptr<KRVTileType> tileType, bool extractMapCopyrights,
               int64_t validationTime);

  static platform::Data dataForDataVersion(int32_t dataVersion, int32_t tileEdgeLength,
                                           const platform::Data& imageTileData);
  // The record at the offset; null unless every field is sound and lies within the data.
  static std::shared_ptr<KRVImageTile> unpackedWithTileCoords(
      std::shared_ptr<const KRVTileCoords> coords, const platform::Data& data, int32_t offset,
      std::shared_ptr<KRVTileType> tileType, bool extractMapCopyrights, int64_t validationTime);

  // KRVTile.
  std::shared_ptr<const KRVTileCoords> coords() const override { return coords_; }
  std::shared_ptr<KRVTileType> tileType() const override { return tileType_; }
  int32_t dataVersion() const override { return dataVersion_; }
  std::shared_ptr<KRVTileExpirationState> expirationState() const override {
    return expirationState_;
  }
  Copyrights mapDataCopyrights() const override { return mapDataCopyrights_; }
  Copyrights imageryCopyrights() const override { return imageryCopyrights_; }
  int32_t copyrightYear() const override { return copyrightYear_; }
  int32_t perTileEpoch() const override { return -1; }
  int32_t serverPerTileEpoch() const override { return -1; }
  void refreshServerPerTileEpoch(int32_t, int64_t) override {}
  void refreshValidationTime(int64_t) override {}
  bool isTileStoreTile() const override { return false; }
  bool isImageTile() const override { return true; }

  void setMapDataCopyrights(Copyrights copyrights) { mapDataCopyrights_ = std::move(copyrights); }
  void setImageryCopyrights(Copyrights copyrights) { imageryCopyrights_ = std::move(copyrights); }
  int32_t tileEdgeLength() const { return tileEdgeLength_; }
  const platform::Data& data() const { return data_; }
  std::string description() const;

 private:
  std::shared_ptr<const KRVTileCoords> coords_;
  std::shared_ptr<KRVTileType> tileType_;
  int32_t dataVersion_;
  int32_t tileEdgeLength_;
  platform::Data data_;
  Copyrights mapDataCopyrights_;
  Copyrights imageryCopyrights_;
  int32_t copyrightYear_ = 0;
  std::shared_ptr<KRVImageTileExpirationState> expirationState_;
};
