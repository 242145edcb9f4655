// The shallow index over serialised style tables.

#include "tiles/lazy_multi_zoom_style_table.h"

#include <doctest/doctest.h>

#include "platform/foundation/exception.h"
#include "proto/messages/client_vector_style.pb.h"

namespace {

// One style entry: table field 1 holding a style with only its fixed64 id.
void AppendStyle(std::vector<uint8_t>& bytes, uint8_t id) {
  const uint8_t entry[] = {0x0A, 0x09, 0x09, id, 0, 0, 0, 0, 0, 0, 0};
  bytes.insert(bytes.end(), std::begin(entry), std::end(entry));
}

}  // namespace

TEST_CASE("The index keeps every style in byte order and the first place of each id") {
  std::vector<uint8_t> bytes;
  AppendStyle(bytes, 5);
  // The table's own id field (3) is skipped.
  bytes.insert(bytes.end(), {0x18, 0x07});
  AppendStyle(bytes, 9);
  AppendStyle(bytes, 5);
  KRVLazyMultiZoomStyleTable table{platform::Data(bytes)};
  REQUIRE(table.numberOfStyles() == 3);
  const struct {
    uint64_t index;
    uint64_t id;
  } ids[] = {{0, 5}, {1, 9}, {2, 5}, {3, 0}};
  for (const auto& c : ids) CHECK(table.styleIDAtIndex(c.index) == c.id);
  CHECK(table.indexForStyleID(5) == 0);
  CHECK(table.indexForStyleID(9) == 1);
  CHECK(table.indexForStyleID(6) == KRVLazyMultiZoomStyleTable::kNotFound);
  auto parsed = table.parseMultiZoomStyleAtIndex(1);
  REQUIRE(parsed);
  CHECK(parsed->id_p() == 9);
  CHECK_FALSE(table.parseMultiZoomStyleAtIndex(3));
}

TEST_CASE("A style length reaching past the bytes is refused when the table is made") {
  const uint8_t truncated[] = {0x0A, 0x20, 0x09, 1, 0, 0};
  CHECK_THROWS_AS(KRVLazyMultiZoomStyleTable(platform::Data(truncated, sizeof truncated)),
                  platform::Exception);
  // A style whose id is whole but whose length runs past the bytes is indexed; its bytes are
  // never read past the end.
  const uint8_t overlong[] = {0x0A, 0x20, 0x09, 3, 0, 0, 0, 0, 0, 0, 0};
  KRVLazyMultiZoomStyleTable cut{platform::Data(overlong, sizeof overlong)};
  REQUIRE(cut.numberOfStyles() == 1);
  CHECK(cut.styleIDAtIndex(0) == 3);
  CHECK_FALSE(cut.parseMultiZoomStyleAtIndex(0));
  // A style without an id field is indexed under 0.
  const uint8_t anonymous[] = {0x0A, 0x02, 0x20, 0x00};
  KRVLazyMultiZoomStyleTable unnamed{platform::Data(anonymous, sizeof anonymous)};
  CHECK(unnamed.indexForStyleID(0) == 0);
  KRVLazyMultiZoomStyleTable empty{platform::Data()};
  CHECK(empty.numberOfStyles() == 0);
  CHECK_FALSE(empty.parseMultiZoomStyleAtIndex(0));
}
