/*
 * Builds the immutable tile records that tile services hand to a cache. Both factories go through
 * the one constructor, so each record has its validation time checked: a negative time is reported
 * and replaced by 0.
 */
#include "tileservice/cacheable_tile_data.h"

#include "base/internal_report.h"

namespace {

// Clamps a negative time to 0 after reporting it; for example -5 is reported and stored as 0,
// while 0 and positive times pass through unchanged.
int64_t CheckedValidationTime(int64_t validationTime) {
  if (validationTime < 0) {
    KRV_REPORT_ERROR_INTERNAL("Bad validationTime: %lld", static_cast<long long>(validationTime));
    return 0;
  }
  return validationTime;
}

}  // namespace

KRVCacheableTileData::KRVCacheableTileData(KRVTileCoordsPtr coords, int64_t validationTime,
                                           int32_t perTileEpoch, int32_t serverPerTileEpoch,
                                           int32_t dataVersion, platform::Data data,
                                           bool serverPerTileEpochOnly)
    : tileCoords_(std::move(coords)),
      validationTime_(CheckedValidationTime(validationTime)),
      perTileEpoch_(perTileEpoch),
      serverPerTileEpoch_(serverPerTileEpoch),
      dataVersion_(dataVersion),
      data_(std::move(data)),
      serverPerTileEpochOnly_(serverPerTileEpochOnly) {}

std::shared_ptr<const KRVCacheableTileData> KRVCacheableTileData::cacheableDataWithCoords(
    KRVTileCoordsPtr coords, int64_t validationTime, int32_t perTileEpoch,
    int32_t serverPerTileEpoch, int32_t dataVersion, platform::Data data) {
  // A full record: the epoch-only flag is false and the data is whatever bytes were given.
  return std::make_shared<const KRVCacheableTileData>(std::move(coords), validationTime,
                                                      perTileEpoch, serverPerTileEpoch, dataVersion,
                                                      std::move(data), false);
}

std::shared_ptr<const KRVCacheableTileData> KRVCacheableTileData::cacheableDataWithCoords(
    KRVTileCoordsPtr coords, int64_t validationTime, int32_t serverPerTileEpoch) {
  // An epoch-only record: the per-tile epoch and data version are 0, the data is empty and the
  // flag is true; the validation time is still clamped.
  return std::make_shared<const KRVCacheableTileData>(
      std::move(coords), validationTime, 0, serverPerTileEpoch, 0, platform::Data(), true);
}
