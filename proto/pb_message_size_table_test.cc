// Writing with sizes found once per write: a change between writes, writes nested in a write,
// several threads writing one message, and destinations that are streamed or too small.

#include <doctest/doctest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/exception.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_test_bytes.h"
#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"
#include "proto/testdata/all_types_extensions.pb.h"

namespace {

using Root = KRVx_TSTXAllTypesExtensionsRoot;
using Bytes = std::vector<uint8_t>;

// Writes the value 7 bits at a time, low bits first, with the top bit set on every byte but the
// last. For example, 300 gives 0xAC then 0x02.
Bytes Varint(uint64_t value) {
  Bytes out;
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A length-delimited record: the tag bytes, the payload's length and the payload.
Bytes Delimited(const Bytes& tag, const Bytes& payload) {
  return Cat({tag, Varint(payload.size()), payload});
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes AsBytes(const platform::Data& data) {
  return Bytes(data.bytes(), data.bytes() + data.size());
}

// Nested {x: 1, child: {label: label}} as field 16 of AllTypes.
Bytes NestedField(const std::string& label) {
  const Bytes child = Delimited({0x12}, Of(label));
  // 0x12, 0x08, 0x1A and 0x82 0x01 are the protobuf tags of label (field 2), x (field 1), child
  // (field 3) and field 16.
  return Delimited({0x82, 0x01}, Cat({{0x08, 0x01}, Delimited({0x1A}, child)}));
}

std::shared_ptr<KRVx_TSTAllTypes> WithNested(const std::string& label) {
  auto m = KRVx_TSTAllTypes::message();
  m->optNested()->setX(1);
  m->optNested()->child()->setLabel(label);
  return m;
}

// Checks three ways of writing the same message: the bytes, the predicted size, and the delimited
// form, which prefixes the varint of that size.
void CheckWritesAs(const KRVx_TSTAllTypes& m, const Bytes& expected) {
  CHECK(AsBytes(m.data()) == expected);
  CHECK(m.serializedSize() == expected.size());
  CHECK(AsBytes(m.delimitedData()) == Cat({Varint(expected.size()), expected}));
}

}  // namespace

TEST_CASE("Each write sizes what the message holds at that moment") {
  auto m = WithNested("abc");
  CheckWritesAs(*m, NestedField("abc"));

  SUBCASE("a label two levels down grows past a one-byte length at both levels") {
    const std::string longLabel(200, 'q');
    // A 200-byte label needs a two-byte length (0xC8 0x01) in the child, and the enclosing length
    // grows with it.
    m->optNested()->child()->setLabel(longLabel);
    CheckWritesAs(*m, NestedField(longLabel));
    // Back to a one-byte length, after a write whose lengths took two bytes: the output must
    // shrink to the minimal form.
    m->optNested()->child()->setLabel("z");
    CheckWritesAs(*m, NestedField("z"));
  }
  SUBCASE("a packed array and a repeated sub-message gain elements between writes") {
    m->packedInt32Array()->addInt32(-1);
    // A negative int32 is encoded as a sign-extended 64-bit varint, so -1 takes 10 bytes, and the
    // packed record is 10 bytes long.
    const Bytes packed =
        Delimited({0x82, 0x03}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    // Records come out in field-number order: field 16, then the repeated nested field 36 (0xA2
    // 0x02), then the packed field 48 (0x82 0x03).
    CheckWritesAs(*m, Cat({NestedField("abc"), packed}));
    auto element = KRVx_TSTAllTypes_Nested::message();
    element->setX(300);
    m->repNestedArray()->addObject(element);
    const Bytes repNested = Delimited({0xA2, 0x02}, {0x08, 0xAC, 0x02});
    CheckWritesAs(*m, Cat({NestedField("abc"), repNested, packed}));
    // The element changes after it was added, so a size kept from the last write would be wrong.
    element->setX(2);  // changed inside the array, seen by the next write
    CheckWritesAs(*m, Cat({NestedField("abc"), Delimited({0xA2, 0x02}, {0x08, 0x02}), packed}));
  }
  SUBCASE("groups carry no length and keep their end tag") {
    m->optGroup()->setB("g");
    // Field 17 as a group: start tag 0x8B 0x01, b as field 2, end tag 0x8C 0x01, with no length in
    // between.
    const Bytes group = {0x8B, 0x01, 0x12, 0x01, 'g', 0x8C, 0x01};
    CheckWritesAs(*m, Cat({NestedField("abc"), group}));
  }
  SUBCASE("one field written alone") {
    // The buffer has room for exactly the field's bytes, so any extra byte would not fit.
    platform::MutableData bytes(NestedField("abc").size());
    {
      KRVx_PBCodedOutputStream output(bytes);
      m->writeField(KRVx_TSTAllTypes::descriptor()->fieldWithNumber(16), output);
    }
    CHECK(AsBytes(bytes.toData()) == NestedField("abc"));
  }
}

// Nested {x: depth, child: ...} down to a last one holding the label, as its bytes.
Bytes NestedChain(int depth, const std::string& label) {
  if (depth == 0) return Delimited({0x12}, Of(label));
  // The cast holds x in one byte, which is a valid varint only for depths up to 127.
  return Cat(
      {{0x08, static_cast<uint8_t>(depth)}, Delimited({0x1A}, NestedChain(depth - 1, label))});
}

std::shared_ptr<KRVx_TSTAllTypes_Nested> MakeChain(int depth, const std::string& label) {
  auto nested = KRVx_TSTAllTypes_Nested::message();
  if (depth == 0) {
    nested->setLabel(label);
  } else {
    nested->setX(depth);
    nested->setChild(MakeChain(depth - 1, label));
  }
  return nested;
}

TEST_CASE("Lengths that take more or fewer bytes than the one before come out minimal") {
  auto m = KRVx_TSTAllTypes::message();
  SUBCASE("one field nested in itself, every level longer than a one-byte length") {
    for (const std::string& label :
         {std::string(200, 'a'), std::string(20000, 'b'), std::string("c")}) {
      m->setOptNested(MakeChain(6, label));
      CheckWritesAs(*m, Delimited({0x82, 0x01}, NestedChain(6, label)));
    }
  }
  SUBCASE("elements of one array alternating between short and long") {
    Bytes expected;
    // The sizes sit on both sides of the one-, two- and three-byte varint boundaries. An element's
    // own length adds three bytes: a 127-byte label makes a 130-byte element, which needs a
    // two-byte length.
    for (size_t size : {200, 1, 20000, 5, 130, 0, 127, 128, 16383, 16384}) {
      auto element = KRVx_TSTAllTypes_Nested::message();
      element->setLabel(std::string(size, 'e'));
      m->repNestedArray()->addObject(element);
      expected =
          Cat({expected, Delimited({0xA2, 0x02}, Delimited({0x12}, Of(std::string(size, 'e'))))});
    }
    CheckWritesAs(*m, expected);
  }
  SUBCASE("a packed record longer, then shorter, than at the last write") {
    for (int count : {200, 1, 20}) {
      // A fresh array each round, so the counts do not add up across writes.
      m->setPackedSint32Array(std::make_shared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeInt32));
      Bytes payload;
      for (int i = 0; i < count; ++i) {
        m->packedSint32Array()->addInt32(-100 * i);
        // Zigzag encoding maps -100 * i to 200 * i - 1, for example -100 to 199; element 0 stays
        // 0.
        payload = Cat({payload, Varint(static_cast<uint32_t>(200 * i - (i > 0 ? 1 : 0)))});
      }
      CheckWritesAs(*m, Delimited({0x92, 0x03}, payload));
    }
  }
}

// The extension field is written by a write of its own inside the outer write, with a table of its
// own.
TEST_CASE("A sub-message written by an extension inside the write keeps the sizes apart") {
  auto m = WithNested("abc");
  auto ext = KRVx_TSTAllTypes_Nested::message();
  ext->setChild(KRVx_TSTAllTypes_Nested::message());
  ext->child()->setLabel(std::string(130, 'e'));
  m->setExtension(Root::extNested(), ext);
  m->setOptBool(true);
  const Bytes extChild = Delimited({0x12}, Of(std::string(130, 'e')));
  // 0xB2 0x06 is field 102. The 130-byte label makes the lengths inside the extension two bytes
  // long, while the outer nested field keeps one-byte lengths.
  const Bytes extension = Delimited({0xB2, 0x06}, Delimited({0x1A}, extChild));
  CheckWritesAs(*m, Cat({{0x08, 0x01}, NestedField("abc"), extension}));

  SUBCASE("and written again after the extension changed") {
    ext->child()->setLabel("e");
    const Bytes small = Delimited({0xB2, 0x06}, Delimited({0x1A}, Delimited({0x12}, Of("e"))));
    CheckWritesAs(*m, Cat({{0x08, 0x01}, NestedField("abc"), small}));
  }
  SUBCASE("unknown fields after a registry-less parse go out unchanged") {
    // Parsed without an extension registry, the extension's bytes are kept as unknown fields and
    // must be written back as they came.
    auto plain = KRVx_TSTAllTypes::parseFromData(m->data());
    REQUIRE(plain->unknownFields() != nullptr);
    CHECK(plain->data() == m->data());
  }
}

// Four threads each write the shared message 50 times. The message is only read, and each thread
// uses its own plans and tables.
TEST_CASE("Several threads writing one message each get its bytes") {
  auto m = WithNested(std::string(150, 'w'));
  for (int i = 0; i < 40; ++i) {
    auto element = KRVx_TSTAllTypes_Nested::message();
    element->setX(i * 1000);
    m->repNestedArray()->addObject(element);
  }
  const platform::Data expected = m->data();
  std::vector<int> same(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < same.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread counts only into its own slot of `same`.
      for (int i = 0; i < 50; ++i) same[t] += m->data() == expected ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : same) CHECK(count == 50);
}

TEST_CASE("Streamed and too-small destinations get the same bytes") {
  // The 9000-byte label and 300 packed values make the message more than twice the default buffer,
  // so streamed writes go through several buffers.
  auto m = WithNested(std::string(9000, 's'));
  for (int i = 0; i < 300; ++i) m->packedSint64Array()->addInt64(-i * 100000);
  const platform::Data expected = m->data();
  REQUIRE(expected.size() > 2 * kKRVx_PBDefaultOutputBufferSize);

  auto memory = std::make_shared<PBMemoryOutputStream>();
  m->writeToOutputStream(memory);
  CHECK(memory->data() == expected);
  auto delimited = std::make_shared<PBMemoryOutputStream>();
  m->writeDelimitedToOutputStream(delimited);
  CHECK(delimited->data() == m->delimitedData());

  // One byte short, the write must raise OutOfSpace instead of writing past the end.
  platform::MutableData tooSmall(expected.size() - 1);
  KRVx_PBCodedOutputStream output(tooSmall);
  CHECK(PBTestRaised([&] { m->writeToCodedOutputStream(output); }).first == "OutOfSpace");
  // Everything up to the last byte went in before the raise.
  CHECK(AsBytes(tooSmall.toData()) == Bytes(expected.bytes(), expected.bytes() + tooSmall.size()));
}

TEST_CASE("Both ways of writing agree on every numeric type, sized and packed or not") {
  auto m = KRVx_TSTAllTypes::message();
  m->setOptBool(true);
  m->setOptFixed32(4000000000u);
  m->setOptSfixed32(-7);
  m->setOptFloat(-1.5f);
  m->setOptFixed64(18000000000000000000ull);
  m->setOptSfixed64(-9000000000ll);
  m->setOptDouble(0.1);
  m->setOptInt32(-150);
  m->setOptInt64(-2);
  // The extremes give the longest encodings: INT32_MIN takes 10 bytes as int32 but 5 as sint32,
  // and UINT64_MAX takes 10.
  m->setOptSint32(INT32_MIN);
  m->setOptSint64(INT64_MIN);
  m->setOptUint32(UINT32_MAX);
  m->setOptUint64(UINT64_MAX);
  m->setOptColor(KRVx_TSTColor_ColorBlue);
  m->setDefInt32(-1);
  for (int32_t v : {INT32_MIN, -1, 0, 127, 128, INT32_MAX}) {
    m->repInt32Array()->addInt32(v);
    m->packedInt32Array()->addInt32(v);
    m->packedSint32Array()->addInt32(v);
    m->packedSfixed32Array()->addInt32(v);
  }
  for (int64_t v : {INT64_MIN, int64_t{-1}, int64_t{0}, int64_t{1} << 35, INT64_MAX}) {
    m->repSint64Array()->addInt64(v);
    m->packedInt64Array()->addInt64(v);
    m->packedSint64Array()->addInt64(v);
    m->packedSfixed64Array()->addInt64(v);
  }
  for (uint64_t v : {uint64_t{0}, uint64_t{1} << 63, UINT64_MAX}) {
    m->packedUint64Array()->addUInt64(v);
    m->repFixed64Array()->addUInt64(v);
  }
  for (uint32_t v : {0u, 1u << 28, UINT32_MAX}) {
    m->packedUint32Array()->addUInt32(v);
    m->packedFixed32Array()->addUInt32(v);
  }
  m->repSizeArray()->addInt32(KRVx_TSTAllTypes_Size_SizeLarge);
  m->packedBoolArray()->addBool(true);
  m->packedBoolArray()->addBool(false);
  m->packedFloatArray()->addFloat(3.5f);
  m->packedDoubleArray()->addDouble(-0.5);
  m->repDoubleArray()->addDouble(1e100);

  const platform::Data onePass = m->data();
  CHECK(onePass.size() == m->serializedSize());
  auto streamed = std::make_shared<PBMemoryOutputStream>();
  m->writeToOutputStream(streamed);
  CHECK(streamed->data() == onePass);
  // A buffer of exactly the predicted size: the write must end exactly at its end.
  platform::MutableData exact(m->serializedSize());
  {
    KRVx_PBCodedOutputStream output(exact);
    m->writeToCodedOutputStream(output);
    CHECK(output.state().position == exact.size());
  }
  CHECK(exact.toData() == onePass);
  // The bytes parse back to an equal message.
  CHECK(KRVx_TSTAllTypes::parseFromData(onePass)->isEqual(*m));
}

// Puts a string in a bytes array and a data object in a message array. Sizing and both ways of
// writing must each raise the same exception.
TEST_CASE("An array element of the wrong class is refused by every way of writing") {
  auto bytesHoldingText = KRVx_TSTAllTypes::message();
  bytesHoldingText->repBytesArray()->addObject(PBBoxedString::make("not bytes"));
  auto nestedHoldingBytes = KRVx_TSTAllTypes::message();
  nestedHoldingBytes->repNestedArray()->addObject(PBBoxedData::make(PBTestBytes({1})));
  for (const auto& m : {bytesHoldingText, nestedHoldingBytes}) {
    const std::string name = kPBInvalidArgumentException;
    CHECK(PBTestRaised([&] { m->serializedSize(); }).first == name);
    CHECK(PBTestRaised([&] { m->data(); }).first == name);
    CHECK(PBTestRaised([&] {
            m->writeToOutputStream(std::make_shared<PBMemoryOutputStream>());
          }).first == name);
  }
  // The message names the class of the offending element.
  CHECK(PBTestRaised([&] { bytesHoldingText->data(); }).second ==
        "unexpected element PBBoxedString");
}
