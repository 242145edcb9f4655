/*
 * Checks the coded output stream byte for byte. Each writer's output is captured as hexadecimal
 * through Written and compared with the expected wire bytes, and the matching size function must
 * report exactly that many bytes. Size functions are also probed at every varint length boundary,
 * and repeated fields are checked in packed and unpacked form. Fixed buffers and sink streams are
 * driven to overflow, buffer bypass and short-write failures. A final round trip feeds the written
 * values back through the coded input stream, which must read them in the same order and then be
 * at its end.
 */
#include "proto/coded_output_stream.h"

#include <doctest/doctest.h>

#include <functional>
#include <string>

#include "proto/coded_input_stream.h"
#include "proto/coded_output_sizes.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_test_bytes.h"

namespace {

using Raised = std::pair<std::string, std::string>;

// Writes through a buffered stream into memory and answers the bytes as hexadecimal.
std::string Written(const std::function<void(KRVx_PBCodedOutputStream&)>& write) {
  // The shared memory stream outlives the coded stream, so its bytes can still be read after the
  // inner scope has ended.
  auto memory = std::make_shared<PBMemoryOutputStream>();
  {
    KRVx_PBCodedOutputStream output(memory, 7);  // small, so that writes cross buffer refills
    write(output);
    // Flushing hands whatever is still held in the seven-byte buffer on to memory, and the hex is
    // taken only after this and after the coded stream's scope ends.
    output.flush();
  }
  return PBTestHex(memory->data());
}

// A message of fixed bytes, for the message and message-set writers.
class RawMessage : public PBMessageCoding {
 public:
  explicit RawMessage(platform::Data bytes) : bytes_(std::move(bytes)) {}
  void mergeFromCodedInputStream(KRVx_PBCodedInputStream&,
                                 const KRVx_PBExtensionRegistry*) override {}
  // The size is the raw byte count alone, because the writers add the tag and any length prefix
  // themselves, as the message row's 2a 03 shows.
  uint64_t serializedSize() const override { return bytes_.size(); }
  void writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const override {
    output.writeRawData(bytes_);
  }

 private:
  platform::Data bytes_;
};

// Takes at most a given number of bytes per write, to provoke short writes.
class ShortOutputStream : public PBOutputStream {
 public:
  explicit ShortOutputStream(size_t limit) : limit_(limit) {}
  // Records each requested length and reports at most limit_ bytes as taken. A test can therefore
  // see how a write was split, and can also make the coded stream meet a short write.
  size_t write(const uint8_t*, size_t length) override {
    writes.push_back(length);
    return std::min(length, limit_);
  }
  void open() override { opened = true; }
  void close() override { closed = true; }

  // Every length asked for, in order; the destination test compares this with the split of a large
  // block.
  std::vector<size_t> writes;
  bool opened = false;
  bool closed = false;

 private:
  size_t limit_;
};

}  // namespace

TEST_CASE("coded output writes the documented bytes and sizes agree") {
  struct Row {
    const char* name;
    std::function<void(KRVx_PBCodedOutputStream&)> write;
    const char* hex;
    uint64_t size;
  };
  // three is a three-byte message. As a message it gets tag 2a and length 03, and as a group it
  // sits between start tag 2b and end tag 2c. As a message-set item it is wrapped in group 1 (0b
  // ... 0c), with its type id as field 2 (10 05) and its bytes as field 3 (1a 03).
  RawMessage three(PBTestBytes("08 01 02"));
  // A tag byte is the field number shifted left three bits plus the wire type: field 1 varint is
  // 08, field 2 varint 10, field 1 fixed64 09, field 1 fixed32 0d. An int32 of -1 is sign-extended
  // to ten varint bytes, while the enum row expects five. Sint values are zigzagged, so -1 becomes
  // 01 and 1 becomes 02. Tag 16 shifts to 128, which takes two bytes, 80 01.
  const Row rows[] = {
      {"int32 -1", [](auto& o) { o.writeInt32(1, -1); }, "08 ff ff ff ff ff ff ff ff ff 01",
       KRVx_PBComputeInt32Size(1, -1)},
      {"enum -1", [](auto& o) { o.writeEnum(1, -1); }, "08 ff ff ff ff 0f",
       KRVx_PBComputeEnumSize(1, -1)},
      {"sint32 -1", [](auto& o) { o.writeSInt32NoTag(-1); }, "01",
       KRVx_PBComputeSInt32SizeNoTag(-1)},
      {"sint32 1", [](auto& o) { o.writeSInt32NoTag(1); }, "02", KRVx_PBComputeSInt32SizeNoTag(1)},
      {"sint64 min int32", [](auto& o) { o.writeSInt64NoTag(-2147483648LL); }, "ff ff ff ff 0f",
       KRVx_PBComputeSInt64SizeNoTag(-2147483648LL)},
      {"bool", [](auto& o) { o.writeBool(2, true); }, "10 01", KRVx_PBComputeBoolSize(2, true)},
      {"uint64 2^63", [](auto& o) { o.writeUInt64NoTag(1ull << 63); },
       "80 80 80 80 80 80 80 80 80 01", KRVx_PBComputeRawVarint64Size(1ull << 63)},
      {"tag 16", [](auto& o) { o.writeTag(16, 0); }, "80 01", KRVx_PBComputeTagSize(16)},
      {"double", [](auto& o) { o.writeDouble(1, -1.0); }, "09 00 00 00 00 00 00 f0 bf",
       KRVx_PBComputeDoubleSize(1, -1.0)},
      {"float", [](auto& o) { o.writeFloat(1, 1.0f); }, "0d 00 00 80 3f",
       KRVx_PBComputeFloatSize(1, 1.0f)},
      {"sfixed64", [](auto& o) { o.writeSFixed64(1, -2); }, "09 fe ff ff ff ff ff ff ff",
       KRVx_PBComputeSFixed64Size(1, -2)},
      {"string", [](auto& o) { o.writeString(3, "h\xC3\xA9"); }, "1a 03 68 c3 a9",
       KRVx_PBComputeStringSize(3, "h\xC3\xA9")},
      {"string without a UTF-8 form", [](auto& o) { o.writeString(3, "\xED\xA0\x80"); }, "1a 00",
       KRVx_PBComputeStringSize(3, "\xED\xA0\x80")},
      {"bytes", [](auto& o) { o.writeData(4, PBTestBytes("00 ff")); }, "22 02 00 ff",
       KRVx_PBComputeDataSize(4, PBTestBytes("00 ff"))},
      {"message", [&](auto& o) { o.writeMessage(5, three); }, "2a 03 08 01 02",
       KRVx_PBComputeMessageSize(5, three)},
      {"group", [&](auto& o) { o.writeGroup(5, three); }, "2b 08 01 02 2c",
       KRVx_PBComputeGroupSize(5, three)},
      {"message-set item", [&](auto& o) { o.writeMessageSetExtension(5, three); },
       "0b 10 05 1a 03 08 01 02 0c", KRVx_PBComputeMessageSetExtensionSize(5, three)},
      {"raw message-set item",
       [](auto& o) { o.writeRawMessageSetExtension(5, PBTestBytes("08 01 02")); },
       "0b 10 05 1a 03 08 01 02 0c",
       KRVx_PBComputeRawMessageSetExtensionSize(5, PBTestBytes("08 01 02"))},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    std::string hex = Written(row.write);
    CHECK(hex == row.hex);
    // Turning the hex back into bytes gives the written length, which each size function must
    // match exactly.
    CHECK(row.size == PBTestBytes(hex).size());
  }
}

TEST_CASE("coded output size functions at their boundaries") {
  // 2^63 - 1 has 63 significant bits, so ceil(63 / 7) = 9 bytes. Tag 15 shifts to 120, under 128,
  // so it takes one byte, while tag 16 shifts to 128 and needs two. 1 << 25 shifts up to bit 28
  // and gives five bytes.
  CHECK(KRVx_PBComputeRawVarint64Size((1ull << 63) - 1) == 9);
  CHECK(KRVx_PBComputeRawVarint64Size(0) == 1);
  CHECK(KRVx_PBComputeTagSize(15) == 1);
  CHECK(KRVx_PBComputeTagSize(16) == 2);
  CHECK(KRVx_PBComputeTagSize(1 << 25) == 5);
  CHECK(KRVx_PBComputeWireFormatTagSize(16, 16) == 4);
  // 0x80000000 read as an int32 is negative, and a negative int32 is written sign-extended, hence
  // ten bytes.
  CHECK(KRVx_PBComputeSizeTSizeAsInt32NoTag(0x80000000u) == 10);
  // Each power of two and the value one below it straddle a seven-bit length step, so every varint
  // length is compared with what the writer actually produced. The 64-bit loop also tries value |
  // (value - 1), the all-ones value of that width.
  for (uint32_t bits = 0; bits < 32; ++bits) {
    uint32_t value = 1u << bits;
    for (uint32_t v : {value - 1, value}) {
      CAPTURE(v);
      CHECK(KRVx_PBComputeRawVarint32Size(v) ==
            PBTestBytes(Written([&](auto& o) { o.writeRawVarint32(v); })).size());
    }
  }
  for (uint32_t bits = 0; bits < 64; ++bits) {
    uint64_t value = 1ull << bits;
    for (uint64_t v : {value - 1, value, value | (value - 1)}) {
      CAPTURE(v);
      CHECK(KRVx_PBComputeRawVarint64Size(v) ==
            PBTestBytes(Written([&](auto& o) { o.writeRawVarint64(v); })).size());
    }
  }
}

TEST_CASE("coded output repeated values") {
  auto ints = KRVx_PBArray::arrayWithInt32s({1, -1});
  // The third argument is the tag. 34 is 0x22, field 4 with the length-delimited wire type, so
  // both values go packed behind one length: 0b, that is 1 + 10 bytes.
  CHECK(Written([&](auto& o) { o.writeInt32s(4, *ints, 34); }) ==
        "22 0b 01 ff ff ff ff ff ff ff ff ff 01");
  // With tag 0, each element gets its own field 4 varint tag, 20.
  CHECK(Written([&](auto& o) { o.writeInt32s(4, *ints, 0); }) ==
        "20 01 20 ff ff ff ff ff ff ff ff ff 01");
  auto empty = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
  // An empty array written packed produces no bytes at all, not even a tag or a zero length.
  CHECK(Written([&](auto& o) { o.writeInt32s(4, *empty, 34); }).empty());

  auto bools = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeBool);
  bools->addBool(true);
  bools->addBool(false);
  // Tag 10 is 0x0a, field 1 packed: two one-byte bools give length 02, and one double below gives
  // length 08.
  CHECK(Written([&](auto& o) { o.writeBools(1, *bools, 10); }) == "0a 02 01 00");
  auto doubles = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeDouble);
  doubles->addDouble(1.0);
  CHECK(Written([&](auto& o) { o.writeDoubles(1, *doubles, 10); }) ==
        "0a 08 00 00 00 00 00 00 f0 3f");

  SUBCASE("an array of another type is refused rather than read past its end") {
    KRVx_PBCodedOutputStream output(std::make_shared<PBMemoryOutputStream>());
    CHECK(PBTestRaised([&] { output.writeDoubles(1, *ints, 10); }).first ==
          "KRVx_PBArrayTypeMismatchException");
  }
}

TEST_CASE("coded output destinations") {
  SUBCASE("a fixed buffer takes exactly its capacity") {
    platform::MutableData bytes(3);
    // The stream writes straight into the three bytes. One raw byte plus two from the pointer fill
    // it, so the fourth raises OutOfSpace and the earlier bytes stay as written.
    KRVx_PBCodedOutputStream output(bytes);
    output.writeRawByte(1);
    output.writeRawPtr("\x02\x03", 0, 2);
    CHECK(PBTestRaised([&] { output.writeRawByte(4); }) == Raised{"OutOfSpace", ""});
    CHECK(PBTestHex(bytes.toData()) == "01 02 03");
    output.flush();  // nothing to hand on
  }
  SUBCASE("a large block bypasses the buffer") {
    // The sink takes everything, so only the split is under test: 4096 bytes are handed on first
    // and the remaining 5904 in a second write.
    auto sink = std::make_shared<ShortOutputStream>(SIZE_MAX);
    {
      KRVx_PBCodedOutputStream output(sink);
      // Constructing the coded stream opens its sink, and destroying it at the end of this scope
      // closes it.
      CHECK(sink->opened);
      std::vector<uint8_t> block(10000, 7);
      output.writeRawPtr(block.data(), 0, block.size());
    }
    CHECK(sink->writes == std::vector<size_t>{4096, 5904});
    CHECK(sink->closed);
  }
  SUBCASE("short writes raise") {
    // The sink accepts one byte per write. The four-byte buffer fills with the little-endian
    // value, and flush reports the short write as WriteFailed.
    auto sink = std::make_shared<ShortOutputStream>(1);
    KRVx_PBCodedOutputStream output(sink, 4);
    output.writeRawLittleEndian32(5);
    CHECK(PBTestRaised([&] { output.flush(); }) == Raised{"WriteFailed", ""});
    std::vector<uint8_t> block(9, 1);
    // Nine bytes exceed the four-byte buffer, so they go straight to the sink, which again takes
    // one byte and fails.
    KRVx_PBCodedOutputStream direct(std::make_shared<ShortOutputStream>(1), 4);
    CHECK(PBTestRaised([&] { direct.writeRawPtr(block.data(), 0, block.size()); }) ==
          Raised{"WriteFailed", ""});
  }
}

TEST_CASE("coded output and input agree on every value") {
  auto memory = std::make_shared<PBMemoryOutputStream>();
  {
    // A sixteen-byte buffer makes the mixed-length varints cross refills. Each value is written as
    // int64, sint64, and truncated int32 and sint32, in that order.
    KRVx_PBCodedOutputStream o(memory, 16);
    for (int64_t v : {0LL, 1LL, -1LL, 127LL, 128LL, -2147483648LL, 9223372036854775807LL,
                      -9223372036854775807LL - 1}) {
      o.writeInt64NoTag(v);
      o.writeSInt64NoTag(v);
      o.writeInt32NoTag(static_cast<int32_t>(v));
      o.writeSInt32NoTag(static_cast<int32_t>(v));
    }
    o.flush();
  }
  // The reader takes the same four forms in the same order, so any length disagreement would shift
  // every later read; isAtEnd then confirms that no stray bytes remain.
  KRVx_PBCodedInputStream in(memory->data());
  for (int64_t v : {0LL, 1LL, -1LL, 127LL, 128LL, -2147483648LL, 9223372036854775807LL,
                    -9223372036854775807LL - 1}) {
    CAPTURE(v);
    CHECK(in.readInt64() == v);
    CHECK(in.readSInt64() == v);
    CHECK(in.readInt32() == static_cast<int32_t>(v));
    CHECK(in.readSInt32() == static_cast<int32_t>(v));
  }
  CHECK(in.isAtEnd());
}
