/*
 * Exercises KRVx_PBUnknownFieldSet through its byte form: hex input is parsed with mergeFromData,
 * written back with data(), and compared as lowercase hex, so each row checks both the round trip
 * and how the writer regroups values. The other cases cover the exceptions raised on malformed
 * input, building and merging by hand, the independence of copies, tags, equality, the message-set
 * form, the text description and the growth of a long value list.
 */
#include "proto/unknown_field_set.h"

#include <doctest/doctest.h>

#include "proto/coded_input_stream.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_test_bytes.h"

namespace {

using Raised = std::pair<std::string, std::string>;

// Any exception from the parse reaches the caller, which the malformed-input rows rely on when
// they wrap this call in PBTestRaised.
std::shared_ptr<KRVx_PBUnknownFieldSet> Read(const char* hex) {
  auto set = KRVx_PBUnknownFieldSet::make();
  set->mergeFromData(PBTestBytes(hex));
  return set;
}

// Also checks that serializedSize matches the bytes actually written, so every round-trip row
// tests the size computation too.
std::string Written(const KRVx_PBUnknownFieldSet& set) {
  platform::Data bytes = set.data();
  CHECK(bytes.size() == set.serializedSize());
  return PBTestHex(bytes);
}

}  // namespace

TEST_CASE("unknown fields read and write back") {
  struct Row {
    const char* in;
    const char* out;
  };
  // In the first row, 08 is field 1 as a varint and 0D is 1<<3|5, field 1 as a fixed32, so the
  // fixed32 value moves after both varints on output.
  const Row rows[] = {
      // values regrouped by wire type within a field
      {"08 05 0D 07 00 00 00 08 06", "08 05 08 06 0d 07 00 00 00"},
      // fields in ascending number order
      {"18 03 08 01 10 02", "08 01 10 02 18 03"},
      // a group, byte for byte
      {"1B 08 01 1C", "1b 08 01 1c"},
      // every wire type, a nested group and an empty byte string
      {"09 01 02 03 04 05 06 07 08 12 00 1B 23 08 01 24 1C 2D FF FF FF FF 30 80 80 80 80 80 80 80 "
       "80 80 01",
       "09 01 02 03 04 05 06 07 08 12 00 1b 23 08 01 24 1c 2d ff ff ff ff 30 80 80 80 80 80 80 80 "
       "80 80 01"},
  };
  for (const Row& row : rows) {
    CAPTURE(row.in);
    CHECK(Written(*Read(row.in)) == row.out);
  }

  // One field number holding two varints, 5 and 6, and one fixed32, 7. No fixed64 list exists, and
  // the size is 2 + 2 + 5 = 9 bytes.
  auto set = Read("08 05 0D 07 00 00 00 08 06");
  CHECK(set->countOfFields() == 1);
  auto field = set->getField(1);
  REQUIRE(field);
  CHECK(field->varintList()->count() == 2);
  CHECK(field->varintList()->uint64AtIndex(1) == 6);
  CHECK(field->fixed32List()->uint32AtIndex(0) == 7);
  CHECK(field->fixed64List() == nullptr);
  CHECK(set->serializedSize() == 9);

  // 0x1B is 3<<3|3, the start of a group in field 3, and 0x1C is its end. The group's content
  // comes back as a nested set.
  auto group = Read("1B 08 01 1C");
  CHECK(group->serializedSize() == 4);
  auto inner = std::dynamic_pointer_cast<KRVx_PBUnknownFieldSet>(
      group->getField(3)->groupList()->objectAtIndex(0));
  REQUIRE(inner);
  CHECK(inner->getField(1)->varintList()->uint64AtIndex(0) == 1);
}

TEST_CASE("unknown fields reject malformed input") {
  // 0x24 is 36, the end group of field 4, which cannot close the group that 0x1B opened (end tag
  // 28). 0C and 0E at top level stop the read with a nonzero last tag. 01 and 03 carry field
  // number zero.
  const std::pair<const char*, Raised> rows[] = {
      {"1B 08 01 24", {"NSParseErrorException", "Last tag: 36 should be 28"}},
      {"0C", {"NSParseErrorException", "Last tag: 12 should be 0"}},
      {"0E", {"NSParseErrorException", "Last tag: 14 should be 0"}},
      {"0A 05 01", {"NSParseErrorException", ""}},
      // a negative length is malformed: it must not become a null or empty value
      {"0A 01 41 0A FF FF FF FF 0F", {"NSParseErrorException", ""}},
      {"0A FF FF FF FF 0F", {"NSParseErrorException", ""}},
      {"01 00 00 00 00 00 00 00 00",
       {"NSInvalidArgumentException", "Zero is not a valid field number."}},
      {"03 04", {"NSInvalidArgumentException", "Zero is not a valid field number."}},
  };
  for (const auto& [hex, raised] : rows) {
    // Through a named reference: clang before 16 cannot capture a structured binding.
    const auto& input = hex;
    CAPTURE(input);
    // The raised exception's name and message must equal the row's pair.
    CHECK(PBTestRaised([&] { Read(input); }) == raised);
  }
}

TEST_CASE("unknown field set building and merging") {
  KRVx_PBUnknownFieldSet set;
  // With create false, getFieldBuilder returns null and adds nothing, so the set stays empty and
  // equal to a fresh one.
  CHECK(set.getFieldBuilder(3, false) == nullptr);
  CHECK(set.countOfFields() == 0);
  CHECK(set.isEqual(KRVx_PBUnknownFieldSet()));
  CHECK(PBTestRaised([&] { set.mergeVarintField(0, 1); }) ==
        Raised{"NSInvalidArgumentException", "Zero is not a valid field number."});

  // -1 is sign-extended to 64 bits, so after tag 0x20 (field 4, varint) the value takes ten bytes.
  set.mergeVarintField(4, -1);
  CHECK(Written(set) == "20 ff ff ff ff ff ff ff ff ff 01");
  CHECK_FALSE(set.isEqual(KRVx_PBUnknownFieldSet()));
  CHECK_FALSE(KRVx_PBUnknownFieldSet().isEqual(set));

  SUBCASE("merging appends values") {
    auto a = Read("08 07");
    a->mergeUnknownFields(Read("08 05").get());
    CHECK(Written(*a) == "08 07 08 05");
    // Merging a set into itself appends its own two values once, giving four rather than looping.
    a->mergeUnknownFields(a.get());
    CHECK(Written(*a) == "08 07 08 05 08 07 08 05");
  }
  SUBCASE("copies and merged fields are not shared with their source") {
    // Neither addVarint nor a merge on the copy may change the source's bytes.
    auto source = Read("08 07 1B 08 01 1C");
    auto copy = source->copy();
    copy->getField(1)->addVarint(9);
    copy->mergeUnknownFields(Read("08 05").get());
    CHECK(Written(*source) == "08 07 1b 08 01 1c");
    CHECK(Written(*copy) == "08 07 08 09 08 05 1b 08 01 1c");

    KRVx_PBUnknownFieldSet target;
    // Merging into an empty target stores a copy, so later additions on either side stay apart.
    target.mergeField(*source->getField(1));
    target.getField(1)->addVarint(3);
    source->getField(1)->addVarint(4);
    CHECK(Written(target) == "08 07 08 03");
    CHECK(Written(*source) == "08 07 08 04 1b 08 01 1c");
  }
  SUBCASE("tags, equality and the message-set form") {
    auto a = Read("10 01 0A 02 08 01");
    uint32_t tags[2] = {};
    a->getTags(tags);
    // Tags come in map order, so either order passes.
    CHECK(((tags[0] == 1 && tags[1] == 2) || (tags[0] == 2 && tags[1] == 1)));
    CHECK(a->isEqual(*Read("0A 02 08 01 10 01")));
    CHECK_FALSE(a->isEqual(*Read("0A 02 08 02 10 01")));
    CHECK(KRVx_PBUnknownFieldSet::isFieldTag(11));
    CHECK_FALSE(KRVx_PBUnknownFieldSet::isFieldTag(12));

    KRVx_PBUnknownFieldSet items;
    // The item is written as a group, 0b to 0c, with the number in field 2 (tag 10) and the bytes
    // in field 3 (tag 1a).
    items.mergeMessageSetMessage(5, PBTestBytes("08 01 02"));
    platform::MutableData bytes(items.serializedSizeAsMessageSet());
    {
      KRVx_PBCodedOutputStream output(bytes);
      items.writeAsMessageSetTo(output);
    }
    CHECK(PBTestHex(bytes.toData()) == "0b 10 05 1a 03 08 01 02 0c");
  }
}

TEST_CASE("an unknown field set describes itself in the text form") {
  // Field 5 varint 150, field 2 fixed32 7, field 3 a group holding field 1 varint 1.
  auto set = Read("28 96 01 15 07 00 00 00 1B 08 01 1C");
  std::string text = set->description();
  std::string head = "<KRVx_PBUnknownFieldSet ";
  // Only the prefix and the text form are compared, not what lies between them. Fields print in
  // ascending number order, with fixed32 values in hex.
  CHECK(text.compare(0, head.size(), head) == 0);
  std::string body = text.substr(text.find(">: TextFormat: {\n"));
  CHECK(body ==
        ">: TextFormat: {\n"
        "  2: 0x7\n"
        "  3: {\n"
        "    1: 1\n"
        "  }\n"
        "  5: 150\n"
        "}");
}

TEST_CASE("a long unknown-field list grows by a fraction of its size") {
  // Each 08 00 pair appends a varint 0 to field 1. Staying within 32 reallocations for 150000
  // values requires capacity that grows by a fraction of the size rather than by a fixed step.
  constexpr int kValues = 150000;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < kValues; ++i) bytes.insert(bytes.end(), {0x08, 0x00});
  auto set = KRVx_PBUnknownFieldSet::make();
  set->mergeFromData(platform::Data(std::move(bytes)));
  const KRVx_PBArray* values = set->getField(1)->varintList();
  REQUIRE(values != nullptr);
  CHECK(values->count() == kValues);
  CHECK(values->reallocationCount() <= 32);
}
