// Parsing: field matching, unknown data, enum validity, sub-message merging and failures.

#include <doctest/doctest.h>

#include <random>
#include <vector>

#include "platform/foundation/exception.h"
#include "proto/coded_input_stream.h"
#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"
#include "proto/testdata/all_types_extensions.pb.h"

namespace {

// Reads the reason that KRVx_PBMakeParseError stores under kKRVx_PBErrorReasonKey and gives an
// empty string when it is not a string; the caller must pass an engaged error.
std::string ErrorReason(const std::optional<platform::Error>& error) {
  const platform::Value& reason = error->userInfo[kKRVx_PBErrorReasonKey];
  return reason.isString() ? *reason.asString() : std::string();
}

}  // namespace

TEST_CASE("Parsing matches fields by number and wire type and keeps the rest") {
  SUBCASE("the last occurrence of a scalar wins and fields may come in any order") {
    // ReadSingularScalar overwrites the field on each occurrence, so a later value replaces an
    // earlier one whatever fields come between them.
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestBytes({0x40, 0x01, 0x08, 0x01, 0x40, 0x02}));
    CHECK(m->optBool());
    CHECK(m->optInt32() == 2);
  }
  SUBCASE("repeated number fields take both encodings and write their own") {
    // packed_int32 (48) sent unpacked, rep_int32 (28) sent packed, then each in its own form.
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestFromHex("800305E20102050682030107E001080801"));
    // With no unknown fields, every occurrence matched a field, either by its exact tag or through
    // the second search by number and accepted wire type.
    CHECK(m->unknownFields() == nullptr);
    CHECK(KRVx_MakeInt32VectorFromPBArray(*m->packedInt32Array()) == std::vector<int32_t>{5, 7});
    CHECK(KRVx_MakeInt32VectorFromPBArray(*m->repInt32Array()) == std::vector<int32_t>{5, 6, 8});
    // Writing uses each field's declared encoding, whatever encoding the values arrived in.
    CHECK(m->data() == PBTestFromHex("0801E00105E00106E001088203020507"));
  }
  SUBCASE("enums in the other encoding still check their values") {
    // rep_size (38, unpacked) sent packed with 7, and packed_size (54) sent unpacked with 9.
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestFromHex("B202020107B00302B00309"));
    // A packed enum goes through AddScalar's value check in ReadPacked's default branch, so an
    // undeclared value lands in the unknown fields under the field number in either encoding.
    CHECK(m->repSizeArray()->count() == 1);
    CHECK(m->packedSizeArray()->count() == 1);
    CHECK(m->unknownFields()->getField(38)->varintList()->uint64AtIndex(0) == 7);
    CHECK(m->unknownFields()->getField(54)->varintList()->uint64AtIndex(0) == 9);
  }
  SUBCASE("fields that are not repeated numbers keep to their own wire type") {
    // opt_int32 (8) as a byte string, rep_string (35) as a varint, packed_int32 (48) as fixed32.
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestFromHex("420105980201850301000000"));
    // Each mismatched wire type fails both searches and falls to parseUnknownField, which yields
    // three unknown fields.
    CHECK_FALSE(m->hasOptInt32());
    CHECK(m->repStringArray()->count() == 0);
    CHECK(m->packedInt32Array()->count() == 0);
    CHECK(m->unknownFields()->countOfFields() == 3);
  }
  SUBCASE("a packed extension sent unpacked") {
    // ext_packed (103, packed sint64) as two varints: -2 and 1.
    using Root = KRVx_TSTXAllTypesExtensionsRoot;
    auto m =
        KRVx_TSTAllTypes::parseFromData(PBTestFromHex("B80603B80602"), Root::extensionRegistry());
    CHECK(m->unknownFields() == nullptr);
    // parseUnknownField accepts the unpacked occurrences through KRVx_PBFieldAcceptsWireType, and
    // the extension is written back packed.
    auto values = std::static_pointer_cast<KRVx_PBArray>(m->getExtension(Root::extPacked()));
    REQUIRE(values);
    CHECK(values->count() == 2);
    CHECK(m->data() == PBTestFromHex("BA06020302"));
  }
  SUBCASE("enum values outside the declared set go to the unknown fields") {
    // packed_size = [2, 7, 1]: 7 is not a Size.
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestBytes({0xB2, 0x03, 0x03, 0x02, 0x07, 0x01}));
    CHECK(m->packedSizeArray()->count() == 2);
    CHECK(m->unknownFields()->getField(54)->varintList()->uint64AtIndex(0) == 7);
  }
  SUBCASE("a varint for a string field is an unknown varint") {
    // A varint has no accepted wire type for a string field, so it is kept as an unknown varint
    // under number 15.
    auto m = KRVx_TSTAllTypes::parseFromData(PBTestBytes({0x78, 0x05}));
    CHECK_FALSE(m->hasOptString());
    CHECK(m->unknownFields()->getField(15)->varintList()->count() == 1);
  }
  SUBCASE("a sub-message present twice is merged, an earlier object is left alone") {
    auto m = KRVx_TSTAllTypes::parseFromData(
        PBTestBytes({0x82, 0x01, 0x02, 0x08, 0x01, 0x82, 0x01, 0x04, 0x12, 0x02, 0x68, 0x69}));
    CHECK(m->optNested()->x() == 1);
    CHECK(m->optNested()->label() == "hi");
    // Holding `before` raises its use count above the two that ReadSubMessage requires to merge in
    // place, so the next merge goes into a fresh copy and `before` keeps x == 1.
    auto before = m->optNested();
    m->mergeFromData(PBTestBytes({0x82, 0x01, 0x02, 0x08, 0x03}), nullptr);
    CHECK(m->optNested()->x() == 3);
    CHECK(before->x() == 1);
  }
  SUBCASE("a sub-message repeated many times gathers every repeat") {
    // opt_nested (16) 20,000 times, each with one unknown varint (field 100): every repeat merges
    // into what came before, which the parser does in place, not by copying it each time.
    constexpr int kRepeats = 20000;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kRepeats; ++i) {
      // Masking with 0x7F keeps x below 128, so it takes one varint byte and every repeat has the
      // same size.
      bytes.insert(bytes.end(), {0x82, 0x01, 0x05, 0x08, static_cast<uint8_t>(i & 0x7F), 0xA0,
                                 0x06, 0x01});
    }
    auto m = KRVx_TSTAllTypes::parseFromData(platform::Data(std::move(bytes)));
    // The last repeat wins: 19999 & 0x7F is 31. The count of unknown varints shows that each
    // repeat merged into the same sub-message.
    CHECK(m->optNested()->x() == ((kRepeats - 1) & 0x7F));
    REQUIRE(m->optNested()->unknownFields());
    CHECK(m->optNested()->unknownFields()->getField(100)->varintList()->count() == kRepeats);
  }
  SUBCASE("delimited parsing at the end of a stream gives an empty message") {
    // mergeDelimitedFromCodedInputStream returns at once when isAtEnd, so an empty stream gives an
    // empty message, not an error.
    KRVx_PBCodedInputStream input;
    std::optional<platform::Error> error;
    auto m = KRVx_TSTAllTypes::parseDelimitedFromCodedInputStream(input, nullptr, &error);
    REQUIRE(m);
    CHECK(m->data().empty());
  }
}

TEST_CASE("Malformed input comes back as an error value") {
  struct Case {
    const char* name;
    platform::Data bytes;
    const char* reason;  // empty: only the domain and code are checked
  };
  const Case cases[] = {
      {"stray end-group tag", PBTestBytes({0x0C}), "Last tag: 12 should be 0"},
      {"truncated varint", PBTestBytes({0x40, 0xFF}), ""},
      {"zero tag", PBTestBytes({0x00, 0x01}), ""},
      {"length past the end", PBTestBytes({0x7A, 0x05, 0x61}), ""},
      {"sub-message past the end", PBTestBytes({0x82, 0x01, 0x12, 0x08, 0x01}), ""},
      {"field swallowed by a short sub-message",
       PBTestBytes({0x82, 0x01, 0x05, 0x08, 0x01, 0x40, 0x07}), ""},
      {"repeated sub-message past the end", PBTestBytes({0xA2, 0x02, 0x03, 0x08, 0x01}), ""},
      {"packed record past the end", PBTestBytes({0x82, 0x03, 0x05, 0x01}), ""},
      {"negative bytes length", PBTestBytes({0x92, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), ""},
      {"negative packed length", PBTestBytes({0xC2, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), ""},
      {"group without its end", PBTestBytes({0x8B, 0x01, 0x08, 0x01}), ""},
      {"wire type 7", PBTestBytes({0x0F}), ""},
  };
  // Each case must fail in both forms: as a null message with an error value, and as a thrown
  // exception from the overload without an error pointer.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    std::optional<platform::Error> error;
    auto m = KRVx_TSTAllTypes::parseFromData(c.bytes, &error);
    CHECK_FALSE(m);
    REQUIRE(error);
    CHECK(error->domain == "KRVx_PBGeneratedMessageErrorDomain");
    CHECK(error->code == -100);
    // Only cases with a non-empty reason compare the text.
    if (*c.reason != 0) CHECK(ErrorReason(error) == c.reason);
    CHECK_THROWS_AS(KRVx_TSTAllTypes::parseFromData(c.bytes), platform::Exception);
  }
  SUBCASE("nesting deeper than 64 levels") {
    std::optional<platform::Error> error;
    auto chain = KRVx_TSTAllTypes_Nested::message();
    auto cursor = chain;
    // Builds 71 nested messages through child(), so parsing the serialized chain reaches the
    // recursion limit named in the reason.
    for (int level = 0; level < 70; ++level) {
      cursor = cursor->child();
      cursor->setX(level);
    }
    CHECK_FALSE(KRVx_TSTAllTypes_Nested::parseFromData(chain->data(), &error));
    REQUIRE(error);
    CHECK(ErrorReason(error) == "recursionDepth(64) >= 64");
  }
}

// Checks that the parser survives corrupted input: any failure must be the error value, and any
// success must serialize stably.
TEST_CASE("Mutated inputs never crash the parser") {
  // A seeded run over mutations of a message that uses every field type: each input either
  // parses (and then writes out and parses again to an equal message) or answers an error.
  auto seed = KRVx_TSTAllTypes::message();
  seed->setOptInt32(-150);
  seed->setOptString("text");
  seed->optNested()->child()->setX(3);
  seed->optGroup()->setA(1);
  for (int32_t v : {-1, 0, 1}) seed->packedInt32Array()->addInt32(v);
  seed->repStringArray()->addObject(PBBoxedString::make("s"));
  seed->setExtension(KRVx_TSTXAllTypesExtensionsRoot::extInt32(), PBBoxedNumber::make(int64_t{5}));
  std::vector<uint8_t> base = seed->data().toVector();
  const KRVx_PBExtensionRegistry* registry = KRVx_TSTXAllTypesExtensionsRoot::extensionRegistry();

  // A fixed seed makes the mutations the same on every run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  int parsed = 0, rejected = 0;
  const int kInputs = 3000;
  for (int i = 0; i < kInputs; ++i) {
    std::vector<uint8_t> bytes = base;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // There are four kinds of edit: overwrite a byte, truncate, insert a byte, or flip one bit.
      switch (random() % 4) {
        case 0:
          bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
          break;
        case 1:
          bytes.resize(random() % (bytes.size() + 1));
          break;
        case 2:
          bytes.insert(bytes.begin() + static_cast<long>(random() % (bytes.size() + 1)),
                       static_cast<uint8_t>(random()));
          break;
        default:
          bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
      }
      // Truncation can empty the vector, and the next edit's random() % bytes.size() would then
      // divide by zero, so one byte is put back.
      if (bytes.empty()) bytes.push_back(0x08);
    }
    std::optional<platform::Error> error;
    auto m = KRVx_TSTAllTypes::parseFromData(platform::Data(bytes), registry, &error);
    if (!m) {
      REQUIRE(error);
      CHECK(error->code == -100);
      ++rejected;
      continue;
    }
    ++parsed;
    // A message that parsed must write bytes that parse again to the same bytes, which shows that
    // unknown fields and extensions survive a round trip.
    auto again = KRVx_TSTAllTypes::parseFromData(m->data(), registry, &error);
    REQUIRE(again);
    CHECK(again->data() == m->data());
  }
  MESSAGE("mutated inputs: " << kInputs << ", parsed " << parsed << ", rejected " << rejected);
  // Each input is counted exactly once, as either parsed or rejected.
  CHECK(parsed + rejected == kInputs);
}
