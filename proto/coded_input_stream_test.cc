/*
 * Exercises the stream through its public reads: scalar decodes and their truncation errors, tags
 * and strings, limits, nesting depth and skipping. Expected failures are compared as pairs of
 * exception name and reason taken from PBTestRaised. NestedProbe is a minimal message that
 * recurses on field 1 and skips everything else, so hand-built bytes can drive readMessage, the
 * length limits and the depth counter. NestedMessages builds the deep inputs for it.
 */
#include "proto/coded_input_stream.h"

#include <doctest/doctest.h>

#include <string>

#include "proto/pb_test_bytes.h"
#include "proto/wire_format.h"

namespace {

using Raised = std::pair<std::string, std::string>;
// Size and length checks raise with no reason, so truncation and negative lengths all compare
// equal to this value.
const Raised kTruncated{"NSParseErrorException", ""};

// A message whose field 1 is an embedded message of the same kind and whose other fields are
// skipped, enough to drive nesting, limits and end-of-message checks.
class NestedProbe : public PBMessageCoding {
 public:
  void mergeFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                 const KRVx_PBExtensionRegistry* registry) override {
    // The loop runs until tag 0. Returning on an end-group tag leaves that tag in lastTag_, and
    // the enclosing readMessage then refuses it.
    while (uint32_t tag = KRVx_PBReadTag(input)) {
      if (tag == KRVx_PBWireFormatMakeTag(1, KRVx_PBWireFormatLengthDelimited)) {
        NestedProbe child;
        input.readMessage(child, registry);
        // A leaf has depth 0, so the top probe's depth counts the embedded levels below it.
        depth = std::max(depth, child.depth + 1);
      } else if (!input.skipField(static_cast<int32_t>(tag))) {
        return;
      }
    }
  }
  uint64_t serializedSize() const override { return 0; }
  void writeToCodedOutputStream(KRVx_PBCodedOutputStream&) const override {}

  int depth = 0;
};

// n messages, each the field 1 of the one around it.
platform::Data NestedMessages(int n) {
  // The bytes are built from the inside out: each round prefixes tag 0A and the current size as a
  // varint. For example, n 2 gives 0A 02 0A 00.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> outer = {0x0A};
    size_t length = bytes.size();
    do {
      // Each byte holds seven bits, with the high bit set while more bytes follow; a length of 200
      // is written C8 01.
      outer.push_back(static_cast<uint8_t>((length & 0x7F) | (length >= 0x80 ? 0x80 : 0)));
      length >>= 7;
    } while (length != 0);
    outer.insert(outer.end(), bytes.begin(), bytes.end());
    bytes = std::move(outer);
  }
  return platform::Data(std::move(bytes));
}

}  // namespace

TEST_CASE("coded input reads every scalar form") {
  SUBCASE("ten-byte negative varint") {
    // All ten bytes are decoded in place. The 32-bit reads keep the low 32 bits of the first five,
    // giving all ones, and every reader ends at position 10.
    auto bytes = PBTestBytes("FF FF FF FF FF FF FF FF FF 01");
    KRVx_PBCodedInputStream a(bytes), b(bytes), c(bytes), d(bytes);
    CHECK(a.readInt32() == -1);
    CHECK(b.readUInt32() == 4294967295u);
    CHECK(c.readBool());
    CHECK(d.readInt64() == -1);
    CHECK(a.position() == 10);
  }
  SUBCASE("varint beyond 32 bits") {
    // The fifth byte's bit lands at 2^32, beyond what the 32-bit reads keep.
    auto bytes = PBTestBytes("80 80 80 80 10");
    KRVx_PBCodedInputStream a(bytes), b(bytes), c(bytes);
    CHECK_FALSE(a.readBool());
    CHECK(b.readInt32() == 0);
    CHECK(c.readInt64() == 4294967296);
  }
  SUBCASE("zigzag") {
    KRVx_PBCodedInputStream a(PBTestBytes("01 02")), b(PBTestBytes("FF FF FF FF 0F"));
    CHECK(a.readSInt32() == -1);
    CHECK(a.readSInt32() == 1);
    CHECK(b.readSInt64() == -2147483648LL);
  }
  SUBCASE("fixed widths little-endian at any alignment") {
    KRVx_PBCodedInputStream s(PBTestBytes(
        "2A 78 56 34 12 F0 DE BC 9A 78 56 34 12 FE FF FF FF 00 00 80 3F 00 00 00 00 00 00 F0 BF"));
    // The one-byte varint 2A makes the fixed reads start at offset 1.
    s.readRawVarint32();  // one byte so that the rest is unaligned
    CHECK(s.readFixed32() == 0x12345678u);
    CHECK(s.readFixed64() == 0x123456789ABCDEF0ull);
    CHECK(s.readSFixed32() == -2);
    CHECK(s.readFloat() == 1.0f);
    CHECK(s.readDouble() == -1.0);
    CHECK(s.isAtEnd());
  }
  SUBCASE("over-long varints") {
    // The first ten bytes all have the high bit set, so the in-place decode takes ten and raises
    // with the wide or the narrow message.
    auto bytes = PBTestBytes("FF FF FF FF FF FF FF FF FF FF 01");
    KRVx_PBCodedInputStream a(bytes), b(bytes);
    CHECK(PBTestRaised([&] { a.readInt32(); }) ==
          Raised{"NSParseErrorException", "Unable to read varint32"});
    CHECK(PBTestRaised([&] { b.readInt64(); }) ==
          Raised{"NSParseErrorException", "Unable to read varint64"});
  }
}

TEST_CASE("coded input tags and strings") {
  SUBCASE("empty buffer and zero tag") {
    KRVx_PBCodedInputStream empty{platform::Data()};
    CHECK(empty.readTag() == 0);
    CHECK(empty.isAtEnd());
    KRVx_PBCodedInputStream zero(PBTestBytes("00"));
    CHECK(PBTestRaised([&] { zero.readTag(); }) ==
          Raised{"NSParseErrorException", "Invalid last tag 0"});
  }
  SUBCASE("ill-formed UTF-8 reads as empty and the next tag follows") {
    // The field 1 string is one byte, FF, which is ill-formed UTF-8. It is still consumed, so tag
    // 16 follows.
    KRVx_PBCodedInputStream s(PBTestBytes("0A 01 FF 10 07 1A 02 C3 A9"));
    CHECK(s.readTag() == 10);
    CHECK(s.readString().empty());
    CHECK(s.readTag() == 16);
    CHECK(s.readInt32() == 7);
    CHECK(s.readTag() == 26);
    CHECK(s.readString() == "\xC3\xA9");
  }
  SUBCASE("zero-length byte string is empty data") {
    KRVx_PBCodedInputStream s(PBTestBytes("00 02 01 02"));
    CHECK(s.readData().empty());
    CHECK(PBTestHex(s.readData()) == "01 02");
  }
  SUBCASE("negative lengths are malformed for strings and byte strings alike") {
    // The length's low 32 bits are all ones, which reads as -1. Tag 10 takes skipField's
    // length-delimited case.
    auto bytes = PBTestBytes("FF FF FF FF 0F 41 41");
    KRVx_PBCodedInputStream a(bytes), b(bytes), c(bytes);
    CHECK(PBTestRaised([&] { a.readString(); }) == kTruncated);
    CHECK(PBTestRaised([&] { b.readData(); }) == kTruncated);
    CHECK(PBTestRaised([&] { c.skipField(10); }) == kTruncated);
  }
  SUBCASE("truncation leaves the position after the last byte read") {
    // Two continuation bytes: the checked loop reads both, finds no third byte and raises at
    // position 2.
    KRVx_PBCodedInputStream varint(PBTestBytes("96 81"));
    CHECK(PBTestRaised([&] { varint.readInt32(); }) == kTruncated);
    CHECK(varint.position() == 2);
    KRVx_PBCodedInputStream fixed(PBTestBytes("01 02 03"));
    // checkSize refuses the four bytes before anything moves, so the position stays 0.
    CHECK(PBTestRaised([&] { fixed.readFixed32(); }) == kTruncated);
    CHECK(fixed.position() == 0);
    KRVx_PBCodedInputStream string(PBTestBytes("05 61 62"));
    // The length byte is consumed, but the five bytes it claims are not there, so the position
    // stays at 1.
    CHECK(PBTestRaised([&] { string.readString(); }) == kTruncated);
    CHECK(string.position() == 1);
  }
}

TEST_CASE("coded input limits") {
  SUBCASE("a read past the limit moves to the limit") {
    KRVx_PBCodedInputStream s(PBTestBytes("01 02 03 04 05 06"));
    uint64_t old = s.pushLimit(3);
    CHECK(old == UINT64_MAX);
    CHECK(s.bytesUntilLimit() == 3);
    s.readRawVarint32();
    // Four bytes would pass the limit of 3 but not the buffer of 6, so the position moves to the
    // limit before the raise.
    CHECK(PBTestRaised([&] { s.readFixed32(); }) == kTruncated);
    CHECK(s.position() == 3);
    CHECK(s.isAtEnd());
    CHECK(s.readTag() == 0);
    s.popLimit(old);
    CHECK(s.bytesUntilLimit() == UINT64_MAX);
    // After the pop, byte 04 at position 3 reads as tag 4.
    CHECK(s.readTag() == 4);
  }
  SUBCASE("a nested limit may not pass its parent") {
    KRVx_PBCodedInputStream s(PBTestBytes("01 02 03 04 05 06"));
    s.pushLimit(4);
    s.readRawVarint32();
    // One byte has been read, so the new limit is 1 + 5 = 6 against the parent's 4.
    CHECK(PBTestRaised([&] { s.pushLimit(5); }) ==
          Raised{"NSInvalidArgumentException", "byteLimit > oldLimit: 6 > 4"});
    // UINT64_MAX saturates instead of wrapping, and it still exceeds 4.
    CHECK(PBTestRaised([&] { s.pushLimit(UINT64_MAX); }).first == "NSInvalidArgumentException");
  }
  SUBCASE("embedded message longer than its parent and at the top level") {
    NestedProbe probe;
    // The outer length 3 sets limit 5; the inner length 5, read at position 4, asks for 9.
    KRVx_PBCodedInputStream nested(PBTestBytes("0A 03 0A 05 00"));
    CHECK(PBTestRaised([&] { probe.mergeFromCodedInputStream(nested, nullptr); }) ==
          Raised{"NSInvalidArgumentException", "byteLimit > oldLimit: 9 > 5"});
    // There is no parent limit here, but 2 + 5 = 7 passes the 3-byte buffer, so
    // KRVx_PBPushLengthLimit raises a parse error.
    KRVx_PBCodedInputStream top(PBTestBytes("0A 05 08"));
    CHECK(PBTestRaised([&] { probe.mergeFromCodedInputStream(top, nullptr); }) == kTruncated);
    // The inner message would end cleanly at the end of the buffer, 9 bytes short of its claim.
    KRVx_PBCodedInputStream whole(PBTestBytes("0A 12 09 01 00 00 00 00 00 00 00"));
    CHECK(PBTestRaised([&] { probe.mergeFromCodedInputStream(whole, nullptr); }) == kTruncated);
    // A length read from the wire must end inside the buffer; a plain limit may lie past it.
    KRVx_PBCodedInputStream past(PBTestBytes("01 02")), fits(PBTestBytes("01 02"));
    CHECK(PBTestRaised([&] { past.pushLengthLimit(3); }) == kTruncated);
    CHECK(fits.pushLengthLimit(2) == UINT64_MAX);
    KRVx_PBCodedInputStream index(PBTestBytes("01 02"));
    CHECK(index.pushLimit(3) == UINT64_MAX);
  }
  SUBCASE("embedded message with a negative length") {
    NestedProbe probe;
    // The negative length passes the depth check and is refused before any limit is pushed.
    KRVx_PBCodedInputStream s(PBTestBytes("0A FF FF FF FF 0F"));
    CHECK(PBTestRaised([&] { probe.mergeFromCodedInputStream(s, nullptr); }) == kTruncated);
  }
}

TEST_CASE("coded input nesting depth") {
  NestedProbe ok;
  // There are 64 levels under the top probe: the depth counter reaches exactly 64 and is back at 0
  // afterwards.
  KRVx_PBCodedInputStream allowed(NestedMessages(64));
  ok.mergeFromCodedInputStream(allowed, nullptr);
  CHECK(ok.depth == 64);
  CHECK(allowed.recursionDepth() == 0);

  NestedProbe deep;
  // The 65th readMessage finds the counter already at 64.
  KRVx_PBCodedInputStream tooDeep(NestedMessages(65));
  CHECK(PBTestRaised([&] { deep.mergeFromCodedInputStream(tooDeep, nullptr); }) ==
        Raised{"NSParseErrorException", "recursionDepth(64) >= 64"});

  SUBCASE("skipped groups share the limit") {
    std::string hex;
    // Each 0B opens a group that skipField enters, so the 65th open raises.
    for (int i = 0; i < 65; ++i) hex += "0B ";
    KRVx_PBCodedInputStream groups(PBTestBytes(hex));
    CHECK(PBTestRaised([&] { groups.skipMessage(); }) ==
          Raised{"NSParseErrorException", "recursionDepth(64) >= 64"});
  }
}

TEST_CASE("coded input skipping and end-group checks") {
  SUBCASE("every wire type") {
    // There is one field of each wire type, including the group 2B ... 2C. skipMessage stops at
    // the buffer end with lastTag_ 0.
    KRVx_PBCodedInputStream s(PBTestBytes(
        "08 96 01  11 01 02 03 04 05 06 07 08  1A 02 AA BB  2B 08 01 2C  35 01 02 03 04  40 01"));
    s.skipMessage();
    CHECK(s.isAtEnd());
    CHECK(s.lastTag() == 0);
  }
  SUBCASE("end-group tag is not skipped") {
    KRVx_PBCodedInputStream s(PBTestBytes("0C"));
    CHECK(s.readTag() == 12);
    // The end-group case reads nothing, so the position stays just after the tag.
    CHECK_FALSE(s.skipField(12));
    CHECK(s.position() == 1);
  }
  SUBCASE("invalid wire types") {
    KRVx_PBCodedInputStream s(PBTestBytes("0E"));
    // Wire types 6 and 7 raise without reading the byte.
    CHECK(PBTestRaised([&] { s.skipField(14); }) ==
          Raised{"NSParseErrorException", "Invalid tag 14"});
    CHECK(PBTestRaised([&] { s.skipField(15); }) ==
          Raised{"NSParseErrorException", "Invalid tag 15"});
  }
  SUBCASE("group closed by another field") {
    // The group opened by 43 is closed by 34, an end-group tag with another field number.
    // skipMessage stops on it, and the check compares 52 with 44.
    KRVx_PBCodedInputStream s(PBTestBytes("2B 08 01 34"));
    CHECK(s.readTag() == 43);
    CHECK(PBTestRaised([&] { s.skipField(43); }) ==
          Raised{"NSParseErrorException", "Last tag: 52 should be 44"});
  }
  SUBCASE("embedded message that ends in an end-group tag") {
    NestedProbe probe;
    // The inner message's only byte is an end-group tag. The probe returns on it, and readMessage
    // expects tag 0.
    KRVx_PBCodedInputStream s(PBTestBytes("0A 01 0C"));
    CHECK(PBTestRaised([&] { probe.mergeFromCodedInputStream(s, nullptr); }) ==
          Raised{"NSParseErrorException", "Last tag: 12 should be 0"});
  }
}
