/*
 * Turns the server's expiration parameters into a per-tile-type table of how long a tile may live,
 * in milliseconds. It holds a default period, custom periods per type, and a set of types that
 * never expire, where -1 means never. A lookup checks the never-expiring set first, then the
 * custom periods, then the default. Merging two tables keeps the shorter period for each type and
 * joins both never-expiring sets. The message constructor always fills both optionals, even when
 * they are empty; the no-expiry factory leaves them empty and sets the default to -1.
 */
#include "tiles/tile_type_expirations.h"

#include <algorithm>

#include "proto/messages/client_parameters.pb.h"
#include "proto/pb_array.h"

KRVTileTypeExpirations::KRVTileTypeExpirations(
    const KRVx_PXHTileTypeExpirationParametersProto& proto)
    : defaultExpirationMS_(int64_t{proto.defaultExpirationSeconds()} * 1000) {
  TileTypeSet nonExpiring;
  if (auto array = proto.nonExpiringTileTypeArray()) {
    // Enum arrays hold 4-byte values; the copy reads them whatever their declared type.
    for (uint32_t flags : KRVx_MakeUInt32VectorFromPBArray(*array)) {
      // Unknown flags name a layer this build does not know; they are skipped.
      if (auto type = KRVTileType::tileTypeByTileFlags(flags)) nonExpiring.insert(type);
    }
  }
  ExpirationDict dict;
  if (auto groups = proto.customExpireArray()) {
    for (const auto& object : groups->objects()) {
      auto group = std::dynamic_pointer_cast<KRVx_PXHCustomTileTypeExpirationGroupProto>(object);
      // A group is skipped when it is another message type, has no period, or has a period of zero
      // or less. Its types then keep the default unless another group names them.
      if (!group || !group->hasExpirationSeconds() || group->expirationSeconds() <= 0) continue;
      const int64_t period = int64_t{group->expirationSeconds()} * 1000;
      auto types = group->tileTypeArray();
      if (!types) continue;
      for (uint32_t flags : KRVx_MakeUInt32VectorFromPBArray(*types)) {
        if (auto type = KRVTileType::tileTypeByTileFlags(flags)) {
          dict[type] = period;  // a later group wins for the same type
        }
      }
    }
  }
  // Both containers are stored even when empty, so a table built from a message always has engaged
  // optionals.
  expirationDict_ = std::move(dict);
  nonExpiringTileTypes_ = std::move(nonExpiring);
}

KRVTileTypeExpirations::KRVTileTypeExpirations(std::optional<ExpirationDict> expirationDict,
                                               std::optional<TileTypeSet> nonExpiringTileTypes,
                                               int64_t defaultExpirationMS)
    : expirationDict_(std::move(expirationDict)),
      nonExpiringTileTypes_(std::move(nonExpiringTileTypes)),
      defaultExpirationMS_(defaultExpirationMS) {}

std::shared_ptr<KRVTileTypeExpirations> KRVTileTypeExpirations::expirationsWithNoExpiry() {
  // With both optionals empty and a default of -1, every lookup answers -1.
  return std::make_shared<KRVTileTypeExpirations>(std::nullopt, std::nullopt,
                                                  kKRVTimingClock_InvalidTime);
}

int64_t KRVTileTypeExpirations::expirationPeriodMSForTileType(
    const std::shared_ptr<KRVTileType>& type) const {
  // Keys compare by pointer, so a type is found only through its one shared instance. The
  // never-expiring set wins even over a custom period given for the same type.
  if (nonExpiringTileTypes_ && nonExpiringTileTypes_->count(type)) {
    return kKRVTimingClock_InvalidTime;
  }
  if (expirationDict_) {
    auto it = expirationDict_->find(type);
    if (it != expirationDict_->end()) return it->second;
  }
  return defaultExpirationMS_;
}

std::shared_ptr<const KRVTileTypeExpirations> KRVTileTypeExpirations::expirationsMergingExpirations(
    const std::shared_ptr<const KRVTileTypeExpirations>& other) const {
  // Returns this same object with no copy. shared_from_this needs this object to be owned by a
  // shared_ptr already.
  if (!other || other.get() == this) return shared_from_this();
  // A signed minimum on purpose: -1 (never) on either side wins.
  const int64_t merged = std::min(defaultExpirationMS_, other->defaultExpirationMS_);
  TileTypeSet set;
  if (nonExpiringTileTypes_) set = *nonExpiringTileTypes_;
  if (other->nonExpiringTileTypes_) {
    set.insert(other->nonExpiringTileTypes_->begin(), other->nonExpiringTileTypes_->end());
  }
  ExpirationDict dict;
  if (expirationDict_) dict = *expirationDict_;
  if (other->expirationDict_) {
    for (const auto& [type, period] : *other->expirationDict_) {
      auto [it, inserted] = dict.emplace(type, period);
      // Per type, the smaller period is kept. Base 5000 against 3000 gives 3000, and a type
      // present on only one side is taken as it is.
      if (!inserted && period < it->second) it->second = period;
    }
  }
  // The result always has both optionals engaged.
  return std::make_shared<KRVTileTypeExpirations>(std::move(dict), std::move(set), merged);
}
