// The image tile record and its map tile info block.

#include "tiles/image_tile.h"

#include <doctest/doctest.h>

#include <cstring>

#include "base/system_clock.h"
#include "fetcher/data_zlib_additions.h"
#include "model/model_constants.h"
#include "proto/messages/tile.pb.h"
#include "proto/pb_mutable_array.h"
#include "tiles/map_tile_info.h"
#include "tiles/tile_type_expirations.h"
#include "tiles/vector_tile_test_support.h"

using vector_tile_test::Coords;

namespace {

// A 100-byte payload of 0xAB; the 124-byte record size checked below is these bytes plus a 24-byte
// header.
platform::Data Image() { return platform::Data(std::vector<uint8_t>(100, 0xAB)); }

// Every read uses the same coordinates and the satellite type. The trailing 1000 is the
// millisecond time from which the expiration test counts the type's period.
std::shared_ptr<KRVImageTile> Read(const platform::Data& record, int32_t offset = 0,
                                   bool copyrights = false) {
  return KRVImageTile::unpackedWithTileCoords(Coords(5, 1, 2), record, offset,
                                              KRVTileTypeSatellite(), copyrights, 1000);
}

// Writes value big-endian into bytes[at] to bytes[at + 3], so 256 becomes 00 00 01 00. The caller
// must leave four bytes in range.
void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (24 - 8 * i));
}

// Builds a payload that opens with a map tile info block. The block is "LTIP\n", then a big-endian
// 32-bit length that is negated when the block is deflated, then the block itself, then the image
// bytes.
platform::Data InfoBlock(const platform::Data& message, bool deflated,
                         const platform::Data& image) {
  const platform::Data block = deflated ? *KRVx_qxb_dataByDeflatingData(message) : message;
  std::vector<uint8_t> bytes = {'L', 'T', 'I', 'P', '\n', 0, 0, 0, 0};
  const auto length = static_cast<int32_t>(block.size());
  PutInt32(bytes, 5, deflated ? -length : length);
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), image.begin(), image.end());
  return platform::Data(std::move(bytes));
}

// A clock whose time the test sets by hand, so expiry can be checked one millisecond on either
// side of a period.
struct FixedClock : TVCSClock {
  int64_t now = 0;
  int64_t currentTimeMillis() override { return now; }
};

}  // namespace

TEST_CASE("An image tile record reads back what was written") {
  const platform::Data record = KRVImageTile::dataForDataVersion(7, 256, Image());
  CHECK(record.size() == 124);
  // The vector reader turns such records away by the same magic, whose bytes in memory read
  // "DRAT" as the model's little-endian form.
  CHECK(KRVVectorTile::checkTileMagicInData(record, 0));
  int32_t magicInMemory = 0;
  std::memcpy(&magicInMemory, record.bytes(), sizeof(magicInMemory));
  CHECK(magicInMemory == KRVx_kModel_TileMagicBytes);
  auto tile = Read(record);
  REQUIRE(tile);
  CHECK(tile->dataVersion() == 7);
  CHECK(tile->tileEdgeLength() == 256);
  CHECK(tile->data() == Image());
  CHECK(tile->perTileEpoch() == -1);
  CHECK_FALSE(tile->mapDataCopyrights());
  CHECK(tile->copyrightYear() == 0);

  // The same record after three junk bytes still reads at offset 3, so the reader finds the header
  // from the offset it is given, not from byte 0.
  platform::MutableData shifted;
  shifted.append("xyz");
  shifted.append(record);
  CHECK(Read(shifted.take(), 3));
}

TEST_CASE("Records that fail a check or leave the data are refused") {
  const std::vector<uint8_t> good = KRVImageTile::dataForDataVersion(7, 256, Image()).toVector();
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  };
  // Each case overwrites one big-endian field of a good record: the magic at byte 0, the version
  // at 4, the edge length at 16 so it no longer matches 256, and the payload length at 20. There
  // 101 exceeds the 100 bytes present and INT32_MAX must be refused rather than wrap.
  const Case cases[] = {
      {"wrong magic", 0, 0x44524155}, {"version 8", 4, 8},
      {"edges differ", 16, 512},      {"length past the end", 20, 101},
      {"negative length", 20, -1},    {"length near the 32-bit limit", 20, INT32_MAX},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    std::vector<uint8_t> bytes = good;
    PutInt32(bytes, c.at, c.value);
    CHECK_FALSE(Read(platform::Data(std::move(bytes))));
  }
  const platform::Data record(good);
  // 23 bytes is one short of the header and 123 one short of the payload. Offsets -1 and INT32_MAX
  // lie outside the data, and 101 leaves only 23 bytes, too few for a header.
  CHECK_FALSE(Read(record.slice(0, 23)));
  CHECK_FALSE(Read(record.slice(0, 123)));
  CHECK_FALSE(Read(record, -1));
  CHECK_FALSE(Read(record, INT32_MAX));
  CHECK_FALSE(Read(record, 101));
}

TEST_CASE("A map tile info block is stripped and gives the copyrights") {
  auto info = KRVx_PXHMapTileInfoProto::message();
  info->copyright()->mapDataCopyrightArray()->addObject(PBBoxedString::make("Map data A"));
  info->copyright()->imageryCopyrightArray()->addObject(PBBoxedString::make("Imagery B"));
  info->copyright()->setYear(2026);
  for (bool deflated : {false, true}) {
    CAPTURE(deflated);
    const platform::Data record =
        KRVImageTile::dataForDataVersion(1, 256, InfoBlock(info->data(), deflated, Image()));
    auto tile = Read(record, 0, true);
    REQUIRE(tile);
    CHECK(tile->data() == Image());
    CHECK(tile->mapDataCopyrights() == std::vector<std::string>{"Map data A"});
    CHECK(tile->imageryCopyrights() == std::vector<std::string>{"Imagery B"});
    CHECK(tile->copyrightYear() == 2026);
    auto withoutCopyrights = Read(record);
    CHECK(withoutCopyrights->data() == Image());
    CHECK_FALSE(withoutCopyrights->mapDataCopyrights());
  }
  SUBCASE("a deflated block that inflates past its cap is not used") {
    // One byte over kMaxInflatedInfoLength of zeros deflates small but inflates past the cap, so
    // the block stays in the data unparsed.
    const platform::Data bomb(std::vector<uint8_t>(KRVMapTileInfo::kMaxInflatedInfoLength + 1, 0));
    const platform::Data bytes = InfoBlock(bomb, true, Image());
    auto tile = Read(KRVImageTile::dataForDataVersion(1, 256, bytes), 0, true);
    REQUIRE(tile);
    CHECK(tile->data() == bytes);
    CHECK_FALSE(tile->imageryCopyrights());
  }
  SUBCASE("a block that cannot be used leaves the bytes untouched") {
    std::vector<uint8_t> broken = InfoBlock(info->data(), false, Image()).toVector();
    // -INT32_MAX - 1 is INT32_MIN, a negative (deflated) length with no positive counterpart. The
    // reader keeps every byte as the payload and reports year -1.
    PutInt32(broken, 5, -INT32_MAX - 1);
    const platform::Data bytes(std::move(broken));
    auto tile = Read(KRVImageTile::dataForDataVersion(1, 256, bytes), 0, true);
    REQUIRE(tile);
    CHECK(tile->data() == bytes);
    CHECK(tile->copyrightYear() == -1);
    CHECK_FALSE(tile->mapDataCopyrights());
  }
}

TEST_CASE("Image tiles expire by their type's period only") {
  FixedClock clock;
  auto tile = Read(KRVImageTile::dataForDataVersion(1, 256, Image()));
  // A period of -1 never expires. With 60000 ms the tile read at 1000 ms is still fresh at 61000
  // and expired at 61001.
  const KRVTileTypeExpirations never(std::nullopt, std::nullopt, -1);
  const KRVTileTypeExpirations minute(std::nullopt, std::nullopt, 60000);
  clock.now = 1000 + 60000;
  CHECK_FALSE(tile->expirationState()->hasExpiredForClock(clock, minute));
  clock.now += 1;
  CHECK(tile->expirationState()->hasExpiredForClock(clock, minute));
  CHECK_FALSE(tile->expirationState()->hasExpiredForClock(clock, never));
  // The per-tile check stays false, in line with the test name that image tiles expire by their
  // type's period only.
  CHECK_FALSE(tile->expirationState()->hasPerTileExpiredForClock(clock, 0));
}
