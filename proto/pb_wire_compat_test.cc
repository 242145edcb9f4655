// The message runtime against an independent implementation (protobufjs), in both directions.

#include <doctest/doctest.h>

#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"
#include "proto/testdata/all_types_extensions.pb.h"

namespace {

using Root = KRVx_TSTXAllTypesExtensionsRoot;

// A nested message with only x set, used for sub-message values and list elements.
std::shared_ptr<KRVx_TSTAllTypes_Nested> NestedWith(int32_t x) {
  auto nested = KRVx_TSTAllTypes_Nested::message();
  nested->setX(x);
  return nested;
}

// Every field of the schema, with values that reach the corners of their encodings.
std::shared_ptr<KRVx_TSTAllTypes> BuildEverything() {
  auto m = KRVx_TSTAllTypes::message();
  m->setOptBool(true);
  // 4000000000 exceeds INT32_MAX, so the fixed32 must carry all 32 bits as unsigned; the fixed64
  // value below likewise exceeds INT64_MAX.
  m->setOptFixed32(4000000000u);
  m->setOptSfixed32(-7);
  m->setOptFloat(1.5f);
  m->setOptFixed64(18000000000000000000ull);
  m->setOptSfixed64(-9000000000ll);
  m->setOptDouble(0.1);
  // A negative int32 or int64 is written as a ten-byte varint, while the zigzag form of the sint
  // fields keeps small negatives short.
  m->setOptInt32(-150);
  m->setOptInt64(-2);
  m->setOptSint32(-3);
  m->setOptSint64(-4000000000ll);
  m->setOptUint32(3000000000u);
  m->setOptUint64(12345678901234ull);
  m->setOptBytes(PBTestBytes({0x00, 0xFF, 0x0A}));
  m->setOptString("h\xC3\xA9llo");
  auto nested = NestedWith(1);
  nested->setLabel("in");
  nested->setChild(NestedWith(2));
  m->setOptNested(nested);
  m->optGroup()->setA(5);  // through the placeholder
  m->optGroup()->setB("g");
  m->setOptColor(KRVx_TSTColor_ColorBlue);

  m->repBoolArray()->addBool(true);
  m->repBoolArray()->addBool(false);
  m->repFixed32Array()->addUInt32(1);
  m->repFixed32Array()->addUInt32(2);
  m->repSfixed32Array()->addInt32(-1);
  m->repFloatArray()->addFloat(0.25f);
  m->repFloatArray()->addFloat(-2.0f);
  m->repFixed64Array()->addUInt64(1);
  m->repSfixed64Array()->addInt64(-1);
  m->repDoubleArray()->addDouble(1e100);
  m->repInt32Array()->addInt32(-1);
  // 300 needs a two-byte varint, and -1 needs the ten-byte form.
  m->repInt32Array()->addInt32(300);
  m->repInt64Array()->addInt64(-1);
  m->repInt64Array()->addInt64(5);
  // Zigzag maps -64 to 127 and 63 to 126, the two ends of the one-byte range.
  m->repSint32Array()->addInt32(-64);
  m->repSint32Array()->addInt32(63);
  m->repSint64Array()->addInt64(-1);
  m->repUint32Array()->addUInt32(0);
  // UINT64_MAX fills every varint bit, which gives the longest unsigned form.
  m->repUint64Array()->addUInt64(UINT64_MAX);
  // An empty bytes element is still written as its own zero-length entry.
  m->repBytesArray()->addObject(PBBoxedData::make(platform::Data()));
  m->repBytesArray()->addObject(PBBoxedData::make(PBTestBytes({0x01})));
  m->repStringArray()->addObject(PBBoxedString::make("a"));
  m->repStringArray()->addObject(PBBoxedString::make("b"));
  m->repNestedArray()->addObject(NestedWith(1));
  // An empty nested element serializes as a zero-length message and must survive as a list
  // element.
  m->repNestedArray()->addObject(KRVx_TSTAllTypes_Nested::message());
  for (int32_t c : {1, 2}) {
    auto group = KRVx_TSTAllTypes_RepGroup::message();
    group->setC(c);
    m->repGroupArray()->addObject(group);
  }
  m->repSizeArray()->addInt32(KRVx_TSTAllTypes_Size_SizeSmall);
  m->repSizeArray()->addInt32(KRVx_TSTAllTypes_Size_SizeLarge);

  m->packedBoolArray()->addBool(true);
  m->packedFixed32Array()->addUInt32(7);
  m->packedFixed32Array()->addUInt32(8);
  m->packedSfixed32Array()->addInt32(-7);
  m->packedFloatArray()->addFloat(3.5f);
  m->packedFixed64Array()->addUInt64(9);
  m->packedSfixed64Array()->addInt64(-9);
  m->packedDoubleArray()->addDouble(-0.5);
  // A packed list puts all its values in one length-delimited entry; -1 takes ten bytes inside it
  // here too.
  for (int32_t v : {-1, 0, 1}) m->packedInt32Array()->addInt32(v);
  m->packedInt64Array()->addInt64(-1);
  m->packedSint32Array()->addInt32(-2);
  m->packedSint64Array()->addInt64(2);
  m->packedUint32Array()->addUInt32(UINT32_MAX);
  m->packedUint64Array()->addUInt64(1);
  m->packedSizeArray()->addInt32(2);
  m->packedSizeArray()->addInt32(1);

  m->setDefString("x");
  // The sensitive token is serialized like any other field, since redaction applies only to the
  // text form.
  m->setToken("secret");
  m->setHash_p(77);

  // The int32 extension is boxed from an int64_t, and the flag further down from a bool.
  m->setExtension(Root::extInt32(), PBBoxedNumber::make(int64_t{7}));
  m->setExtension(Root::extString(), PBBoxedString::make("e"));
  m->setExtension(Root::extNested(), NestedWith(9));
  // extPacked and extStrings are repeated extensions, so their values are added rather than set.
  m->addExtension(Root::extPacked(), PBBoxedNumber::make(int64_t{-1}));
  m->addExtension(Root::extPacked(), PBBoxedNumber::make(int64_t{2}));
  m->addExtension(Root::extStrings(), PBBoxedString::make("p"));
  m->addExtension(Root::extStrings(), PBBoxedString::make("q"));
  m->setExtension(Root::extFlag(), PBBoxedNumber::make(true));
  return m;
}

// The same values as protobufjs names them.
const char kEverythingJSON[] = R"({
  "optBool": true, "optFixed32": 4000000000, "optSfixed32": -7, "optFloat": 1.5,
  "optFixed64": "18000000000000000000", "optSfixed64": "-9000000000", "optDouble": 0.1,
  "optInt32": -150, "optInt64": "-2", "optSint32": -3, "optSint64": "-4000000000",
  "optUint32": 3000000000, "optUint64": "12345678901234", "optBytes": "AP8K",
  "optString": "h\u00e9llo", "optNested": {"x": 1, "label": "in", "child": {"x": 2}},
  "optGroup": {"a": 5, "b": "g"}, "optColor": 5,
  "repBool": [true, false], "repFixed32": [1, 2], "repSfixed32": [-1], "repFloat": [0.25, -2],
  "repFixed64": ["1"], "repSfixed64": ["-1"], "repDouble": [1e100], "repInt32": [-1, 300],
  "repInt64": ["-1", "5"], "repSint32": [-64, 63], "repSint64": ["-1"], "repUint32": [0],
  "repUint64": ["18446744073709551615"], "repBytes": ["", "AQ=="], "repString": ["a", "b"],
  "repNested": [{"x": 1}, {}], "repGroup": [{"c": 1}, {"c": 2}], "repSize": [1, 2],
  "packedBool": [true], "packedFixed32": [7, 8], "packedSfixed32": [-7], "packedFloat": [3.5],
  "packedFixed64": ["9"], "packedSfixed64": ["-9"], "packedDouble": [-0.5],
  "packedInt32": [-1, 0, 1], "packedInt64": ["-1"], "packedSint32": [-2], "packedSint64": ["2"],
  "packedUint32": [4294967295], "packedUint64": ["1"], "packedSize": [2, 1],
  "defString": "x", "token": "secret", "hash": "77",
  ".krvtest.extInt32": 7, ".krvtest.extString": "e", ".krvtest.extNested": {"x": 9},
  ".krvtest.extPacked": ["-1", "2"], ".krvtest.extStrings": ["p", "q"], ".krvtest.extFlag": true
})";

}  // namespace

TEST_CASE("Messages built through accessors match protobufjs byte for byte") {
  // The size computed ahead of writing must agree with the number of bytes written.
  auto built = BuildEverything();
  platform::Data ours = built->data();
  REQUIRE(ours.size() == built->serializedSize());

  bool ok = false;
  // protobufjs encodes the JSON form of the same values, and equal hex means the two encoders
  // agree on every tag, length and field order.
  std::string theirs = PBTestRunMessageCheck("encode", "krvtest.AllTypes", kEverythingJSON, &ok);
  // Stops here when the helper reports failure, rather than comparing its output.
  REQUIRE(ok);
  CHECK(ours.hexString() == theirs);

  SUBCASE("protobufjs reads every field of our bytes") {
    // protobufjs decodes our bytes and encodes them again, and the same hex coming back means
    // nothing was lost or reordered.
    std::string again =
        PBTestRunMessageCheck("roundtrip", "krvtest.AllTypes", ours.hexString(), &ok);
    REQUIRE(ok);
    CHECK(again == ours.hexString());
  }
  SUBCASE("protobufjs bytes parse into an equal message with its extensions") {
    std::optional<platform::Error> error;
    auto parsed =
        KRVx_TSTAllTypes::parseFromData(PBTestFromHex(theirs), Root::extensionRegistry(), &error);
    REQUIRE(parsed);
    CHECK_FALSE(error);
    CHECK(parsed->isEqual(*built));
    CHECK(parsed->optNested()->child()->x() == 2);
    CHECK(parsed->hasExtension(Root::extNested()));
    CHECK(parsed->unknownFields() == nullptr);
  }
  SUBCASE("our bytes parse back equal") {
    // Parsing and then reserializing our own bytes must reproduce them exactly.
    auto parsed = KRVx_TSTAllTypes::parseFromData(ours, Root::extensionRegistry());
    CHECK(parsed->isEqual(*built));
    CHECK(parsed->data() == ours);
  }
}

TEST_CASE("Extensions without a registry stay unknown and go back out unchanged") {
  auto built = BuildEverything();
  platform::Data bytes = built->data();
  // Without a registry the extension fields are kept as unknown fields.
  auto plain = KRVx_TSTAllTypes::parseFromData(bytes);
  CHECK_FALSE(plain->hasExtension(Root::extInt32()));
  REQUIRE(plain->unknownFields() != nullptr);
  // BuildEverything set six distinct extension numbers, giving one unknown field each; each of the
  // two repeated extensions holds both of its values inside a single field.
  CHECK(plain->unknownFields()->countOfFields() == 6);
  // The unknown fields write back the same bytes, so the round trip loses nothing even when the
  // extensions are unknown.
  CHECK(plain->data() == bytes);
  // The two are not equal: the built message holds decoded extensions where this one holds raw
  // unknown fields.
  CHECK_FALSE(plain->isEqual(*built));

  // Reparsing the passed-through bytes with the registry recovers the extensions.
  auto decoded = KRVx_TSTAllTypes::parseFromData(plain->data(), Root::extensionRegistry());
  CHECK(decoded->isEqual(*built));
  auto packed = std::static_pointer_cast<KRVx_PBArray>(decoded->getExtension(Root::extPacked()));
  CHECK(packed->count() == 2);
}

TEST_CASE("Repeated numbers sent in the other encoding read as protobufjs reads them") {
  // packed_int32 unpacked, rep_int32 packed, rep_size packed, packed_size unpacked, and each
  // field again in its own encoding.
  const std::string mixed = "800305e201020506b2020201028203010782030107e00108b00301b003020801";
  // The parser accepts either encoding for a repeated numeric field, so nothing falls into the
  // unknown fields.
  auto parsed = KRVx_TSTAllTypes::parseFromData(PBTestFromHex(mixed));
  CHECK(parsed->unknownFields() == nullptr);
  bool ok = false;
  std::string theirs = PBTestRunMessageCheck("roundtrip", "krvtest.AllTypes", mixed, &ok);
  REQUIRE(ok);
  // Our reserialized form must match protobufjs's re-encoding of the same mixed input.
  CHECK(parsed->data().hexString() == theirs);
}
