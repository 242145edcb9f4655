/*
 * Checks the per-tile durations for a missing group, the message default, truncation, negative
 * values and 64-bit range. Also checks the tile magic read through a big-endian stream.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

#include "proto/messages/client_parameters.pb.h"
#include "tiles/vector_tile.h"

namespace {

// The smallest big-endian reader: what the server connection's data input offers.
struct BigEndianBytes {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  int32_t readInt() {
    uint32_t value = 0;
    // at() throws once the reader runs past the bytes.
    for (int i = 0; i < 4; ++i) value = (value << 8) | bytes.at(position++);
    return static_cast<int32_t>(value);
  }
};

}  // namespace

TEST_CASE("Per-tile durations come from the vector-maps parameters") {
  CHECK(KRVVectorTile::perTileDurationMS(nullptr) == -1);
  CHECK(KRVVectorTile::perTileDurationHours(nullptr) == -1);

  KRVx_PXHVectorMapsParametersProto params;
  // Unset, the message's default of a week applies.
  CHECK(KRVVectorTile::perTileDurationMS(&params) == int64_t{10080} * 60000);
  // 10080 minutes divided by 60 gives 168 hours.
  CHECK(KRVVectorTile::perTileDurationHours(&params) == 168);
  struct Case {
    int32_t minutes;
    int64_t ms;
    int32_t hours;
  } const cases[] = {{90, 5400000, 1},
                     {59, 3540000, 0},
                     {0, 0, 0},
                     {-90, -5400000, -1},
                     // Minutes beyond 32 bits once in milliseconds stay exact in 64 bits.
                     {INT32_MAX, int64_t{INT32_MAX} * 60000, 35791394}};
  // Example: 59 minutes gives 3540000 ms, which truncates to 0 hours.
  for (const Case& c : cases) {
    CAPTURE(c.minutes);
    params.setPertileDurationInMinutes(c.minutes);
    CHECK(KRVVectorTile::perTileDurationMS(&params) == c.ms);
    CHECK(KRVVectorTile::perTileDurationHours(&params) == c.hours);
  }
}

TEST_CASE("The tile magic is checked from a big-endian reader") {
  BigEndianBytes magic{{0x44, 0x52, 0x41, 0x54, 0x00}};
  CHECK(KRVVectorTile::checkTileMagicForInput(magic));
  // The fifth byte stays unread, so exactly one int is consumed.
  CHECK(magic.position == 4);
  BigEndianBytes swapped{{0x54, 0x41, 0x52, 0x44}};
  // The same four bytes in reverse order fail, so the read is big-endian.
  CHECK_FALSE(KRVVectorTile::checkTileMagicForInput(swapped));
}
