// The arena a parse builds its tree in: what outlives the root, what outlives the input, and the
// room packed records make. Run under AddressSanitizer, a part of a tree read after the memory
// it lives in was released fails here.

#include "proto/pb_arena.h"

#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"

namespace {

using Nested = KRVx_TSTAllTypes_Nested;

// A tree with a sub-message two levels deep, repeated messages, bytes, a long string (kept
// outside the string object) and packed values.
platform::Data TreeBytes() {
  auto m = KRVx_TSTAllTypes::message();
  auto nested = Nested::message();
  nested->setX(7);
  auto child = Nested::message();
  child->setLabel(std::string(100, 'c'));
  nested->setChild(child);
  m->setOptNested(nested);
  m->setOptBytes(platform::Data::fromString("vertex bytes"));
  for (int i = 0; i < 40; ++i) {
    auto element = Nested::message();
    element->setX(i);
    m->repNestedArray()->addObject(element);
    m->packedInt32Array()->addInt32(i * 1000 - 7);
  }
  return m->data();
}

std::shared_ptr<KRVx_TSTAllTypes> ParseCopyOf(const std::vector<uint8_t>& bytes) {
  return KRVx_TSTAllTypes::parseFromData(platform::Data(bytes.data(), bytes.size()));
}

}  // namespace

TEST_CASE("Parts of a parsed tree outlive its root and its input") {
  const platform::Data bytes = TreeBytes();

  SUBCASE("a sub-message, an array, an element and bytes kept after the root is dropped") {
    auto root = KRVx_TSTAllTypes::parseFromData(platform::Data(bytes.toVector()));
    auto grandchild = root->optNested()->child();
    auto packed = root->packedInt32Array();
    auto element = std::static_pointer_cast<Nested>(root->repNestedArray()->objectAtIndex(39));
    platform::Data kept = root->optBytes();
    root.reset();
    CHECK(grandchild->label() == std::string(100, 'c'));
    CHECK(element->x() == 39);
    CHECK(kept.toString() == "vertex bytes");
    REQUIRE(packed->count() == 40);
    CHECK(packed->int32AtIndex(39) == 38993);
    // Growing an array whose buffer lies in the arena moves it out, never frees it in place.
    for (int i = 0; i < 100; ++i) packed->addInt32(i);
    CHECK(packed->count() == 140);
    CHECK(packed->int32AtIndex(0) == -7);
    CHECK(packed->int32AtIndex(139) == 99);
  }

  SUBCASE("a copy shares sub-messages and keeps them after the original goes") {
    auto root = KRVx_TSTAllTypes::parseFromData(bytes);
    auto copy = root->copy();
    root.reset();
    CHECK(copy->optNested()->child()->label() == std::string(100, 'c'));
    CHECK(copy->packedInt32Array()->count() == 40);
    CHECK(copy->data() == bytes);
  }

  SUBCASE("bytes stay valid after the caller drops its data, and a raw buffer is copied") {
    std::vector<uint8_t> buffer = bytes.toVector();
    auto fromData = KRVx_TSTAllTypes::parseFromData(platform::Data(buffer));
    auto fromPointer = ParseCopyOf(buffer);
    // The caller reuses and then frees its buffer.
    std::memset(buffer.data(), 0, buffer.size());
    buffer.clear();
    buffer.shrink_to_fit();
    CHECK(fromData->optBytes().toString() == "vertex bytes");
    CHECK(fromPointer->optBytes().toString() == "vertex bytes");
    CHECK(fromPointer->data() == bytes);
  }

  SUBCASE("a later parse merging into a kept part of an earlier tree") {
    auto nested = KRVx_TSTAllTypes::parseFromData(bytes)->optNested();
    auto other = KRVx_TSTAllTypes::parseFromData(bytes);
    nested->mergeFromData(other->optNested()->data(), nullptr);
    other.reset();
    CHECK(nested->child()->label() == std::string(100, 'c'));
    CHECK(nested->x() == 7);
  }

  SUBCASE("repeated growth of a kept array across parses") {
    auto kept = KRVx_TSTAllTypes::parseFromData(bytes);
    auto array = kept->packedInt32Array();
    kept->mergeFromData(bytes, nullptr);
    kept->mergeFromData(bytes, nullptr);
    kept.reset();
    REQUIRE(array->count() == 120);
    CHECK(array->int32AtIndex(80) == -7);
    CHECK(array->int32AtIndex(119) == 38993);
  }
}

TEST_CASE("A packed record makes room for all its values at once") {
  auto m = KRVx_TSTAllTypes::message();
  for (int i = 0; i < 1000; ++i) {
    m->packedInt32Array()->addInt32(i % 3 == 0 ? -i : i * 4099);
    m->packedSint64Array()->addInt64(i % 2 == 0 ? -(int64_t{1} << 40) - i : i);
    m->packedDoubleArray()->addDouble(i * 0.5);
  }
  auto parsed = KRVx_TSTAllTypes::parseFromData(m->data());
  for (const auto& array :
       {parsed->packedInt32Array(), parsed->packedSint64Array(), parsed->packedDoubleArray()}) {
    CHECK(array->count() == 1000);
    CHECK(array->capacity() == 1000);
    CHECK(array->reallocationCount() == 1);
  }
  CHECK(parsed->isEqual(*m));
}

TEST_CASE("Packed varints read in one run keep the checked reads' results and errors") {
  struct Case {
    const char* name;
    const char* hex;
    bool parses;
  };
  // packed_int32 is field 48 (tag 82 03), packed_uint64 field 53 (tag AA 03), packed_bool 41
  // (CA 02), packed_fixed32 42 (D2 02), packed_double 47 (FA 02).
  const Case cases[] = {
      {"-1 in its ten-byte form, then 1", "82030BFFFFFFFFFFFFFFFFFF0101", true},
      {"the largest 64-bit value", "AA030AFFFFFFFFFFFFFFFFFF01", true},
      {"a value running past the record", "820302018001", false},
      {"a value of eleven bytes", "82030BFFFFFFFFFFFFFFFFFFFF01", false},
      {"a value cut off by the end of the input", "8203020180", false},
      // The bytes past each short record would read as fields of their own.
      {"a bool record with no whole value", "CA0201800801", false},
      {"a fixed32 record of two bytes", "D202020801", false},
      {"a double record of twelve bytes", "FA020C000000000000F03F01020304", false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    std::optional<platform::Error> error;
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestFromHex(c.hex), &error);
    CHECK((m != nullptr) == c.parses);
    if (m == nullptr) continue;
    // What parses must say the same when written back and read once more.
    CHECK(KRVx_TSTAllTypes::parseFromData(m->data())->isEqual(*m));
  }
  auto m = KRVx_TSTAllTypes::parseFromData(PBTestFromHex("82030BFFFFFFFFFFFFFFFFFF0101"));
  CHECK(KRVx_MakeInt32VectorFromPBArray(*m->packedInt32Array()) == std::vector<int32_t>{-1, 1});
  auto wide = KRVx_TSTAllTypes::parseFromData(PBTestFromHex("AA030AFFFFFFFFFFFFFFFFFF01"));
  CHECK(wide->packedUint64Array()->uint64AtIndex(0) == UINT64_MAX);
}

TEST_CASE("The arena is closed once a parse ends, also when it fails") {
  CHECK(KRVx_PBArena::current() == nullptr);
  CHECK(KRVx_TSTAllTypes::parseFromData(TreeBytes()) != nullptr);
  CHECK(KRVx_PBArena::current() == nullptr);
  std::optional<platform::Error> error;
  // A packed record whose length runs past the end.
  CHECK(KRVx_TSTAllTypes::parseFromData(PBTestFromHex("820305010203"), &error) == nullptr);
  CHECK(error.has_value());
  CHECK(KRVx_PBArena::current() == nullptr);
  // Made outside a parse, a message and its arrays are on their own again.
  auto m = KRVx_TSTAllTypes::message();
  m->packedInt32Array()->addInt32(1);
  CHECK(m->packedInt32Array()->count() == 1);
}
