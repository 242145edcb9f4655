/*
 * Checks that tables built from the parameter message filter groups, drop unknown flags and give
 * the never-expiring list precedence. Also checks merging and the no-expiry table.
 */
#include "tiles/tile_type_expirations.h"

#include <doctest/doctest.h>

#include "proto/messages/client_parameters.pb.h"
#include "proto/pb_mutable_array.h"

namespace {

// With no seconds, the period stays unset, so the group reads as having no period and the
// constructor skips it.
std::shared_ptr<KRVx_PXHCustomTileTypeExpirationGroupProto> Group(
    std::optional<int32_t> seconds, std::initializer_list<int32_t> flags) {
  auto group = std::make_shared<KRVx_PXHCustomTileTypeExpirationGroupProto>();
  if (seconds) group->setExpirationSeconds(*seconds);
  group->setTileTypeArray(KRVx_PBMutableArray::arrayWithInt32s(flags));
  return group;
}

}  // namespace

TEST_CASE("tile type expirations from the parameter message") {
  KRVx_PXHTileTypeExpirationParametersProto proto;
  SUBCASE("defaults only") {
    KRVTileTypeExpirations e(proto);
    for (const auto& type : KRVTileType::allTileTypes()) {
      // An untouched message yields its default of 2592000 seconds for every known type, scaled to
      // milliseconds.
      CHECK(e.expirationPeriodMSForTileType(type) == int64_t{2592000} * 1000);
    }
  }
  SUBCASE("groups, unknown flags and the non-expiring list") {
    proto.setDefaultExpirationSeconds(100);
    // 9999 names no known type and is dropped, leaving only flag 3.
    proto.setNonExpiringTileTypeArray(KRVx_PBMutableArray::arrayWithInt32s({3, 9999}));
    auto groups = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    groups->addObject(Group(60, {10, 4, 9999}));
    groups->addObject(Group(0, {12}));             // zero changes nothing
    groups->addObject(Group(std::nullopt, {20}));  // neither does an absent period
    groups->addObject(Group(30, {4, 3}));          // later group wins; 3 stays non-expiring
    proto.setCustomExpireArray(groups);
    KRVTileTypeExpirations e(proto);
    // Base comes only from the 60 s group. Traffic was set to 60 s and then to 30 s by the later
    // group. Satellite is in the never-expiring list despite the 30 s group. The last two types
    // fall back to the 100 s default.
    CHECK(e.expirationPeriodMSForTileType(KRVTileTypeBase()) == 60000);
    CHECK(e.expirationPeriodMSForTileType(KRVTileTypeTraffic()) == 30000);
    CHECK(e.expirationPeriodMSForTileType(KRVTileTypeSatellite()) == -1);
    CHECK(e.expirationPeriodMSForTileType(KRVTileTypeTerrain()) == 100000);
    CHECK(e.expirationPeriodMSForTileType(KRVTileTypeBaseTransit()) == 100000);
  }
}

TEST_CASE("tile type expirations merge") {
  using Dict = KRVTileTypeExpirations::ExpirationDict;
  auto a = std::make_shared<const KRVTileTypeExpirations>(
      Dict{{KRVTileTypeBase(), 5000}, {KRVTileTypeTraffic(), 1000}}, std::nullopt, 86400000);
  auto b = std::make_shared<const KRVTileTypeExpirations>(
      Dict{{KRVTileTypeBase(), 3000}, {KRVTileTypeTraffic(), 2000}, {KRVTileTypeIndoor(), 7000}},
      KRVTileTypeExpirations::TileTypeSet{KRVTileTypeSatellite()}, -1);
  // Merging with itself hands back the same pointer.
  CHECK(a->expirationsMergingExpirations(a) == a);
  auto m = a->expirationsMergingExpirations(b);
  // b's default of -1 is the signed minimum and wins over a's default.
  CHECK(m->defaultExpirationMS() == -1);
  CHECK(m->expirationPeriodMSForTileType(KRVTileTypeBase()) == 3000);
  // Traffic keeps a's 1000 because it is smaller than b's 2000. Indoor is present only in b and
  // keeps 7000.
  CHECK(m->expirationPeriodMSForTileType(KRVTileTypeTraffic()) == 1000);
  CHECK(m->expirationPeriodMSForTileType(KRVTileTypeIndoor()) == 7000);
  CHECK(m->expirationPeriodMSForTileType(KRVTileTypeSatellite()) == -1);
  auto none = KRVTileTypeExpirations::expirationsWithNoExpiry();
  // The no-expiry table answers -1 even for a type it never names.
  CHECK(none->expirationPeriodMSForTileType(KRVTileTypeBase()) == -1);
}
