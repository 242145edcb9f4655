#pragma once

#include <cstdint>
#include <memory>

#include "tiles/tile_type.h"

class TVCSClock;
class KRVTileTypeExpirations;

// Tells against a clock whether a tile is too old by its type, and whether it has expired per
// tile. Times are signed milliseconds of the clock; a period below 0 means never. No locking:
// the tile services lock around the states they refresh in place.
class KRVTileExpirationState {
 public:
  virtual ~KRVTileExpirationState() = default;
  bool hasExpiredForClock(TVCSClock& clock, const KRVTileTypeExpirations& expirations) const;
  virtual bool hasPerTileExpiredForClock(TVCSClock& clock,
                                         int64_t perTileExpirationPeriodMS) const = 0;

  int64_t validationTime() const { return validationTime_; }
  void setValidationTime(int64_t time) { validationTime_ = time; }
  const std::shared_ptr<KRVTileType>& tileType() const { return tileType_; }
  void setTileType(std::shared_ptr<KRVTileType> type) { tileType_ = std::move(type); }
  int32_t serverPerTileEpoch() const { return serverPerTileEpoch_; }
  void setServerPerTileEpoch(int32_t epoch) { serverPerTileEpoch_ = epoch; }

 protected:
  KRVTileExpirationState(int64_t validationTime, std::shared_ptr<KRVTileType> tileType,
                         int32_t serverPerTileEpoch)
      : validationTime_(validationTime),
        tileType_(std::move(tileType)),
        serverPerTileEpoch_(serverPerTileEpoch) {}
  // Strict: a tile whose age equals the period has not expired.
  bool periodElapsed(TVCSClock& clock, int64_t periodMS) const;

 private:
  int64_t validationTime_;
  std::shared_ptr<KRVTileType> tileType_;
  int32_t serverPerTileEpoch_;
};

class KRVVectorTileExpirationState : public KRVTileExpirationState {
 public:
  KRVVectorTileExpirationState(int64_t validationTime, std::shared_ptr<KRVTileType> tileType,
                               int32_t perTileEpoch, int32_t serverPerTileEpoch)
      : KRVTileExpirationState(validationTime, std::move(tileType), serverPerTileEpoch),
        perTileEpoch_(perTileEpoch) {}
  static std::shared_ptr<KRVVectorTileExpirationState> stateWithValidationTimePerTileEpoch(
      int64_t validationTime, std::shared_ptr<KRVTileType> tileType, int32_t perTileEpoch);
  static std::shared_ptr<KRVVectorTileExpirationState> stateWithValidationTimeServerPerTileEpoch(
      int64_t validationTime, std::shared_ptr<KRVTileType> tileType, int32_t serverPerTileEpoch);

  int32_t perTileEpoch() const { return perTileEpoch_; }
  // The base form has no per-tile rule: it reports and answers false.
  bool hasPerTileExpiredForClock(TVCSClock& clock, int64_t periodMS) const override;

 private:
  int32_t perTileEpoch_;
};

// Expires per tile when the server's epoch moved away from the tile's own.
class KRVPerTileExpirationState : public KRVVectorTileExpirationState {
 public:
  using KRVVectorTileExpirationState::KRVVectorTileExpirationState;
  bool hasPerTileExpiredForClock(TVCSClock& clock, int64_t periodMS) const override;
};

// Expires per tile when the per-tile period handed in by the tile service has elapsed.
class KRVPerServerTileExpirationState : public KRVVectorTileExpirationState {
 public:
  using KRVVectorTileExpirationState::KRVVectorTileExpirationState;
  bool hasPerTileExpiredForClock(TVCSClock& clock, int64_t periodMS) const override;
};

inline constexpr int32_t kKRVEmptyTileServerEpoch = static_cast<int32_t>(0xFFFFFFFFu);

// The state of a tile the server reported empty: while the server still says so, it ages
// like a per-server state; once the server announces an epoch, it expires at once.
class KRVEmptyTileExpirationState : public KRVTileExpirationState {
 public:
  KRVEmptyTileExpirationState(int64_t validationTime, int32_t serverPerTileEpoch,
                              std::shared_ptr<KRVTileType> tileType)
      : KRVTileExpirationState(validationTime, std::move(tileType), serverPerTileEpoch) {}
  bool hasPerTileExpiredForClock(TVCSClock& clock, int64_t periodMS) const override;
};
