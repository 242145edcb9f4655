// The big-endian stream codec: fixed-width values, varints, zig-zag and modified UTF-8 in both
// directions, checked against protobufjs for the varint bytes.

#include "services/java_data_input.h"

#include <doctest/doctest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/value.h"
#include "services/braid_test_support.h"
#include "services/java_data_output.h"
#include "tests/support/test_paths.h"

using krvcore::utils::DataInputProvider;
using krvcore::utils::JavaDataInput;
using krvcore::utils::JavaDataOutput;
using krvcore::utils::PtrDataInputProvider;
using services_test::Bytes;

namespace {

// Owns the bytes while a provider reads them: members initialize in declaration order, so data is
// set before provider takes its pointer and size, and input wraps provider.
struct Reader {
  explicit Reader(platform::Data bytes)
      : data(std::move(bytes)), provider(data.bytes(), data.size()), input(&provider) {}
  platform::Data data;
  PtrDataInputProvider provider;
  JavaDataInput input;
};

// protobufjs's encoding of WireRow {field: value} (field "u32" is number 3, "s32" number 5,
// "i32" number 1), without the one-byte tag.
std::vector<std::string> ProtobufjsVarints(const char* field, const std::vector<int64_t>& values) {
  // Needs the protobufjs package under tools/wirecheck; without it the test stops with the message
  // below instead of comparing against nothing.
  const std::string module = krv_testing::RepoRoot() + "/tools/wirecheck/node_modules/protobufjs";
  REQUIRE_MESSAGE(std::filesystem::exists(module),
                  "protobufjs is not installed: run npm ci in tools/wirecheck");
  // One encode request per value, sent as a JSON array to the node script on stdin.
  std::string json = "[";
  for (int64_t value : values) {
    if (json.size() > 1) json += ",";
    json += std::string("{\"op\":\"encode\",\"value\":{\"") + field +
            "\":" + std::to_string(value) + "}}";
  }
  json += "]";
  // mkstemp fills in the XXXXXX suffix in place, so path names the real file afterwards.
  char path[] = "/tmp/krv-braid-wirecheck-XXXXXX";
  const int fd = mkstemp(path);
  REQUIRE(fd >= 0);
  REQUIRE(write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size()));
  close(fd);
  bool ok = false;
  const std::string output = services_test::RunCommand(
      krv_testing::NodeExecutable() + " " + krv_testing::RepoRoot() + "/tools/wirecheck/wirecheck.js < " +
          path + " 2>&1",
      &ok);
  // Removed before the output is checked, so a failing REQUIRE leaves no file behind.
  unlink(path);
  REQUIRE_MESSAGE(ok, output);
  std::optional<platform::Value> answers = platform::Value::fromJSON(output);
  REQUIRE(answers.has_value());
  std::vector<std::string> hex;
  for (size_t i = 0; i < answers->size(); ++i)
    hex.push_back(answers->at(i)["hex"].stringValue().substr(2));
  return hex;
}

}  // namespace

TEST_CASE("Fixed-width values are big-endian both ways") {
  JavaDataOutput out;
  out.WriteBoolean(true);
  out.WriteByte(-2);
  out.WriteShort(-2);
  out.WriteChar(0xBEEF);
  out.WriteInt(-559038737);
  out.WriteLong(INT64_MIN + 1);
  out.WriteFloat(-1.5f);
  out.WriteDouble(1e300);
  // Only the first 18 bytes are compared, covering boolean, byte, short, char, int and long; float
  // and double are checked by reading them back.
  CHECK(out.data().hexString().substr(0, 36) == "01fefffebeefdeadbeef8000000000000001");
  Reader r(out.data());
  CHECK(r.input.ReadUnsignedByte() == 1);
  CHECK(r.input.ReadUnsignedByte() == 0xFE);
  CHECK(r.input.ReadShort() == -2);
  CHECK(r.input.ReadUnsignedShort() == 0xBEEF);
  CHECK(r.input.ReadInt() == -559038737);
  CHECK(r.input.ReadLong() == INT64_MIN + 1);
  CHECK(r.input.ReadFloat() == -1.5f);
  CHECK(r.input.ReadDouble() == 1e300);
  CHECK(r.input.IsAtEnd());
  CHECK(r.input.BytesConsumed() == out.size());
}

TEST_CASE("A read past the end throws and leaves the bytes readable") {
  platform::ScopedLogCapture log;
  Reader r(Bytes({1, 2, 3}));
  // Four bytes are needed and three remain, so ReadInt throws, logs the shortfall and consumes
  // nothing.
  CHECK_THROWS_AS(r.input.ReadInt(), DataInputProvider::NotEnoughDataException);
  CHECK(log.contains("Needed 4 bytes, only 3 left"));
  CHECK(r.input.BytesConsumed() == 0);
  CHECK(r.input.ReadUnsignedShort() == 0x0102);
  // One byte is left, so skipping two throws, and that byte stays readable.
  CHECK_THROWS_AS(r.input.SkipBytes(2), DataInputProvider::NotEnoughDataException);
  CHECK(r.input.ReadUnsignedByte() == 3);
  CHECK(std::string(DataInputProvider::NotEnoughDataException().what()) ==
        "DataInputProviderNotEnoughDataException");
}

TEST_CASE("Varints and zig-zag match protobufjs") {
  // Each pair straddles a varint length step: 127 and 128 differ in byte count, as do 16383 and
  // 16384, and so on up to five bytes.
  const std::vector<int64_t> values = {0,         1,       127,     128,       16383,
                                       16384,     2097151, 2097152, 268435455, 268435456,
                                       INT32_MAX, -1,      -64,     INT32_MIN};
  // WriteVarInt32 takes the value as unsigned 32 bits: protobufjs's uint32 field.
  std::vector<int64_t> unsignedValues;
  // -1 becomes 4294967295 here, the same bits that WriteVarInt32 emits.
  for (int64_t v : values) unsignedValues.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
  const std::vector<std::string> varints = ProtobufjsVarints("u32", unsignedValues);
  const std::vector<std::string> zigzags = ProtobufjsVarints("s32", values);
  // protobufjs writes a negative int32 as a ten-byte varint; ParseVarInt32 keeps its low bits.
  const std::vector<std::string> wide = ProtobufjsVarints("i32", values);
  for (size_t i = 0; i < values.size(); ++i) {
    CAPTURE(values[i]);
    const int32_t value = static_cast<int32_t>(values[i]);
    JavaDataOutput out;
    out.WriteVarInt32(value);
    CHECK(out.data().hexString() == varints[i]);
    JavaDataOutput zig;
    zig.WriteZigZag32(value);
    CHECK(zig.data().hexString() == zigzags[i]);

    Reader plain(out.data());
    CHECK(plain.input.ParseVarInt32() == value);
    Reader zigzag(zig.data());
    CHECK(zigzag.input.ParseZigZag32() == value);
    // Ten bytes for a negative value: ParseVarInt32 takes five, skips the other five, and IsAtEnd
    // proves that none are left.
    Reader tenBytes(services_test::FromHex(wide[i]));
    CHECK(tenBytes.input.ParseVarInt32() == value);
    CHECK(tenBytes.input.IsAtEnd());
  }
  JavaDataOutput minusOne;
  minusOne.WriteVarInt32(-1);
  // Four 0xFF bytes carry 28 one bits with the continuation bit set; 0x0F carries the last four.
  CHECK(minusOne.data().hexString() == "ffffffff0f");
  Reader tenByteMinusOne(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  // The fifth 0xFF adds bits beyond 32 that fall off; the skip loop then reads on through 0x01.
  CHECK(tenByteMinusOne.input.ParseVarInt32() == -1);
  Reader unterminated(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  platform::ScopedLogCapture log;
  // Five bytes fill the loop and the sixth still has its continuation bit, so the skip loop asks
  // for a seventh byte that is not there.
  CHECK_THROWS_AS(unterminated.input.ParseVarInt32(), DataInputProvider::NotEnoughDataException);
}

TEST_CASE("Counted arrays") {
  JavaDataOutput out;
  out.WriteVarInt32(3);
  out.WriteShort(-1);
  out.WriteShort(2);
  out.WriteShort(300);
  out.WriteVarInt32(2);
  out.WriteInt(-1);
  out.WriteInt(7);
  out.WriteVarInt32(0);
  // A count of 0 and a negative count of -5 both read as empty arrays, and the five bytes of -5
  // are consumed too.
  out.WriteVarInt32(-5);
  Reader r(out.data());
  CHECK(r.input.ReadShorts() == std::vector<int16_t>{-1, 2, 300});
  // WriteInt(-1) reads back unsigned as 0xFFFFFFFF.
  CHECK(r.input.ReadUnsignedInts() == std::vector<uint32_t>{0xFFFFFFFFu, 7});
  CHECK(r.input.ReadShorts().empty());
  CHECK(r.input.ReadShorts().empty());
  CHECK(r.input.IsAtEnd());

  SUBCASE("a count the stream cannot back fails without allocating it") {
    JavaDataOutput huge;
    huge.WriteVarInt32(INT32_MAX);
    huge.WriteShort(1);
    Reader h(huge.data());
    platform::ScopedLogCapture log;
    // The first slice resizes to 32768 shorts, which is 64 KiB, and its read fails; the INT32_MAX
    // count is never allocated.
    CHECK_THROWS_AS(h.input.ReadShorts(), DataInputProvider::NotEnoughDataException);
  }
}

TEST_CASE("Modified UTF-8") {
  struct Row {
    const char* name;
    std::string text;
    std::string encoded;  // hex after the 16-bit length
  };
  const Row rows[] = {
      {"empty", "", ""},
      {"ASCII", "abc", "616263"},
      {"NUL becomes C0 80", std::string("a\0b", 3), "61c08062"},
      {"two bytes", "\xC3\xA9", "c3a9"},
      {"three bytes", "\xE2\x82\xAC", "e282ac"},
      {"a surrogate pair takes six bytes", "\xF0\x9F\x98\x80", "eda0bdedb880"},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    JavaDataOutput out;
    out.WriteUTF(row.text);
    const std::string hex = out.data().hexString();
    CHECK(hex.substr(4) == row.encoded);
    // The 16-bit prefix counts encoded bytes, not characters: the three characters of the NUL row
    // take four bytes.
    CHECK(std::stoi(hex.substr(0, 4), nullptr, 16) == static_cast<int>(row.encoded.size() / 2));
    Reader r(out.data());
    CHECK(r.input.ReadUTF() == row.text);
    CHECK(r.input.IsAtEnd());
  }

  SUBCASE("invalid input fails the string but keeps the stream aligned") {
    struct Bad {
      const char* name;
      std::vector<uint8_t> bytes;
    };
    // Each entry fails a different check: a high surrogate with fewer than six bytes left, a low
    // surrogate first, lead bytes at or above 0xF0, a sequence running past the end, and a missing
    // continuation byte.
    const Bad bad[] = {
        {"lone high surrogate", {0xED, 0xA0, 0xBD, 0x41}},
        {"lone low surrogate", {0xED, 0xB8, 0x80}},
        {"lead byte F8", {0x41, 0xF8}},
        {"lead byte F0", {0xF0, 0x9F, 0x98, 0x80}},
        {"truncated sequence", {0x41, 0xE2, 0x82}},
        {"bad continuation", {0xC3, 0x41}},
    };
    for (const Bad& b : bad) {
      CAPTURE(b.name);
      JavaDataOutput out;
      // The length prefix says exactly how many bad bytes follow, so ReadUTF consumes them all
      // even when it fails partway through.
      out.WriteChar(static_cast<uint16_t>(b.bytes.size()));
      out.WriteBytes(b.bytes.data(), b.bytes.size());
      out.WriteUTF("next");
      out.WriteChar(static_cast<uint16_t>(b.bytes.size()));
      out.WriteBytes(b.bytes.data(), b.bytes.size());
      platform::ScopedLogCapture log;
      Reader r(out.data());
      CHECK_FALSE(r.input.ReadUTF().has_value());
      CHECK(log.contains("Bad UTF 8 String"));
      CHECK(r.input.ReadUTF8() == "next");
      // The second bad copy gives ReadUTF8's empty fallback, and IsAtEnd shows that all its bytes
      // were consumed.
      CHECK(r.input.ReadUTF8().empty());
      CHECK(r.input.IsAtEnd());
    }
  }

  SUBCASE("a continuation byte in lead position passes through") {
    // 0x85 is below 0xC0, so it counts as a one-byte sequence and is copied unchanged.
    Reader r(Bytes({0x00, 0x02, 0x85, 0x41}));
    CHECK(r.input.ReadUTF8() ==
          "\x85"
          "A");
  }

  SUBCASE("long strings convert beyond the stack buffer") {
    // The 40003 encoded bytes exceed the 150-byte stack buffer, which forces the heap path.
    const std::string text(40000, 'x');
    JavaDataOutput out;
    out.WriteUTF(text + "\xE2\x82\xAC");
    Reader r(out.data());
    CHECK(r.input.ReadUTF8() == text + "\xE2\x82\xAC");
  }

  SUBCASE("65,538 encoded bytes are refused, 65,535 are not") {
    std::string tooLong;
    // 21846 three-byte characters make 65538 bytes, three past the 16-bit length limit.
    for (int i = 0; i < 21846; ++i) tooLong += "\xE0\xA0\x80";  // U+0800, three bytes each
    JavaDataOutput out;
    out.WriteInt(7);
    try {
      out.WriteUTF(tooLong);
      FAIL("no exception");
    } catch (const platform::Exception& e) {
      CHECK(e.name() == krvcore::utils::kJavaDataOutputStringTooLongException);
      CHECK(e.reason() == "String generated 65538 bytes, 65535 is the limit");
    }
    // Only the earlier int is present: the refused string wrote neither its length nor its bytes.
    CHECK(out.size() == 4);
    // Exactly 65535 bytes is the largest length accepted.
    out.WriteUTF(std::string(65535, 'y'));
    CHECK(out.size() == 4 + 2 + 65535);
  }
}

TEST_CASE("Reading data of a length and writing to a file") {
  Reader r(Bytes({1, 2, 3, 4, 5}));
  CHECK(r.input.ReadDataOfLength(0).empty());
  CHECK(r.input.ReadDataOfLength(3) == Bytes({1, 2, 3}));
  platform::ScopedLogCapture log;
  // Two bytes remain, so the first 64 KiB slice fails to read and the megabyte is never allocated.
  CHECK_THROWS_AS(r.input.ReadDataOfLength(1u << 20), DataInputProvider::NotEnoughDataException);

  char dir[] = "/tmp/krv-braid-out-XXXXXX";
  REQUIRE(mkdtemp(dir) != nullptr);
  const std::string path = std::string(dir) + "/out.bin";
  const platform::URL url = platform::URL::fileURLWithPath(path);
  JavaDataOutput out;
  out.WriteInt(0x01020304);
  std::optional<platform::Error> error;
  CHECK(out.WriteToURL(url, true, &error));  // a missing file is created
  // true appends, so after two writes the file holds the four bytes twice.
  CHECK(out.WriteToURL(url, true, &error));
  CHECK_FALSE(error.has_value());
  std::vector<uint8_t> bytes(16);
  FILE* file = fopen(path.c_str(), "rb");
  REQUIRE(file != nullptr);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
  fclose(file);
  CHECK(bytes == std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4});
  // false replaces the contents, leaving four bytes that only the owner can read and write.
  CHECK(out.WriteToURL(url, false, &error));
  CHECK(std::filesystem::file_size(path) == 4);
  CHECK((std::filesystem::status(path).permissions() & std::filesystem::perms::all) ==
        (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write));
  CHECK_FALSE(
      out.WriteToURL(platform::URL::fileURLWithPath(std::string(dir) + "/none/x"), false, &error));
  // A missing parent directory fails the write; the test expects error code 512.
  CHECK(error->code == 512);
  std::filesystem::remove_all(dir);
}
