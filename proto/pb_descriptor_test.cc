// Descriptors built from the generated field tables.

#include <doctest/doctest.h>

#include "platform/foundation/exception.h"
#include "proto/pb_enum_descriptor.h"
#include "proto/testdata/all_types.pb.h"

TEST_CASE("Field descriptors answer tags names and defaults from their rows") {
  const KRVx_PBDescriptor* d = KRVx_TSTAllTypes::descriptor();
  CHECK(d->name() == "KRVx_TSTAllTypes");
  CHECK(d->fieldWithNumber(999) == nullptr);
  // A tag is the field number shifted left three bits with the wire type below: 48 << 3 | 2 is 386
  // for the length-delimited packed record, 0 for an unpacked varint, and 3 for a group's start.
  CHECK(d->fieldWithNumber(48)->tag() == (48u << 3 | 2));  // packed
  CHECK(d->fieldWithNumber(28)->tag() == (28u << 3));      // unpacked
  CHECK(d->fieldWithNumber(17)->tag() == (17u << 3 | 3));  // group
  CHECK(d->fieldWithName("repStringArray")->textFormatName() == "rep_string");
  CHECK(d->fieldWithName("optGroup")->textFormatName() == "OptGroup");
  CHECK(d->fieldWithName("hash_p")->textFormatName() == "hash");
  CHECK(d->fieldWithName("setEnable3DBuildingMeshes")->textFormatName() ==
        "set_enable_3d_building_meshes");
  CHECK(d->fieldWithName("optNested")->setSel() == "setOptNested:");
  CHECK(d->fieldWithName("optNested")->msgClass() == KRVx_TSTAllTypes_Nested::descriptor());
  CHECK(d->fieldWithName("defFloat")->defaultValue().valueFloat == 1.5f);
  // Message fields carry no scalar default, so asking for one raises instead of returning the
  // row's raw value.
  CHECK_THROWS_AS(d->fieldWithName("optNested")->defaultValue(), platform::Exception);
  CHECK(d->fieldWithName("token")->isSensitive());
  CHECK(d->extensionRanges().size() == 2);
  // 536870912 is 2^29, one past the largest field number, since a range's end is exclusive.
  CHECK(d->extensionRanges()[1].end() == 536870912u);
  CHECK(KRVx_TSTEmpty::descriptor()->fields().empty());

  const KRVx_PBFieldDescriptor* size = d->fieldWithName("optColor");
  // Validity comes only from the enum verifier. The generated value names are null, so even the
  // valid 5 has no text-format name.
  CHECK(size->isValidEnumValue(5));
  CHECK_FALSE(size->isValidEnumValue(2));
  CHECK_FALSE(size->enumDescriptor()->textFormatNameForEnumValue(5));
  CHECK_FALSE(size->enumDescriptor()->textFormatNameForEnumValue(4));
}

TEST_CASE("Text-format name recipes decode") {
  // Two entries: key 3 -> literal "lit"; key 7 -> "_" + upper "a", copy 2, then upper-all 2.
  const uint8_t info[] = {2, 3, 0, 'l', 'i', 't', 0, 7, 0x40 | 0x80 | 1, 0x02, 0x60 | 2, 0};
  std::string input = "abcde";
  CHECK(KRVx_PBDecodeTextFormatName(info, 3, &input) == "lit");
  // Applied to "abcde", key 7's steps produce "_", "A", "bc" and "DE" in turn.
  CHECK(KRVx_PBDecodeTextFormatName(info, 7, &input) == "_AbcDE");
  // Key 9 matches neither entry, so both are skipped and the result is none.
  CHECK_FALSE(KRVx_PBDecodeTextFormatName(info, 9, &input));
  CHECK_FALSE(KRVx_PBDecodeTextFormatName(nullptr, 3, &input));
  const uint8_t overlong[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  // The first ten bytes all have the continuation bit set, which is more than ReadInfoVarint
  // reads, so it raises before it reaches the final byte.
  CHECK_THROWS_AS(KRVx_PBDecodeTextFormatName(overlong, 1, &input), platform::Exception);
}
