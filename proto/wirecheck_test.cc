// Cross-checks the coded streams against protobufjs, an independent implementation: the same
// table of values must encode to the same bytes in both, and each must decode the other's bytes.

#include <doctest/doctest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "proto/coded_input_stream.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_test_bytes.h"
#include "proto/wire_format.h"
#include "tests/support/test_paths.h"

namespace {

// Both paths are built from the repository root. The module path is only checked for existence
// before node runs.
std::string WirecheckScript() { return krv_testing::RepoRoot() + "/tools/wirecheck/wirecheck.js"; }
std::string ProtobufjsModule() { return krv_testing::RepoRoot() + "/tools/wirecheck/node_modules/protobufjs"; }

// The fields of the WireRow message of the script, in field-number order.
struct WireRow {
  // Each member is written under the field number of its position, from 1 for i32 to 24 for ps32,
  // by Encode and read by Decode's switch. From 17 on, the vectors are packed.
  int32_t i32;
  int64_t i64;
  uint32_t u32;
  uint64_t u64;
  int32_t s32;
  int64_t s64;
  uint32_t f32;
  uint64_t f64;
  int32_t sf32;
  int64_t sf64;
  float fl;
  double db;
  bool b;
  std::string str;
  platform::Data by;
  int32_t en;
  std::vector<int32_t> pi32;
  std::vector<int64_t> ps64;
  std::vector<double> pdb;
  std::vector<uint32_t> pf32;
  std::vector<bool> pb;
  std::vector<uint64_t> pu64;
  std::vector<float> pfl;
  std::vector<int32_t> ps32;
};

const int64_t kMin64 = std::numeric_limits<int64_t>::min();
const int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Three rows: extremes and odd values, then all zero or empty, then values at varint byte
// boundaries such as 128 and 16384. The last row also has a 200-character string and a 300-byte
// blob, whose lengths each need a two-byte varint.
std::vector<WireRow> Table() {
  return {
      {-1,
       -1,
       4294967295u,
       UINT64_MAX,
       -1,
       kMin64,
       4294967295u,
       UINT64_MAX,
       INT32_MIN,
       kMin64,
       -2.5f,
       1e300,
       true,
       "h\xC3\xA9 \xF0\x9F\x98\x80",
       PBTestBytes("00 ff 80"),
       300,
       {1, -1, INT32_MAX, INT32_MIN},
       {0, -1, 1, kMin64, kMax64},
       {0.1, -0.0, 5e-324},
       {0, 1, 4294967295u},
       {true, false, true},
       {0, 127, 128, 16383, 16384, 1ull << 63},
       {1.5f, -0.0f, std::numeric_limits<float>::denorm_min()},
       {INT32_MIN, INT32_MAX, -64, 64}},
      {0, 0,  0,  0,  0,  0,  0,  0,  0, 0, 0.0f, 0.0, false, "", platform::Data(),
       0, {}, {}, {}, {}, {}, {}, {}, {}},
      {150,
       1LL << 32,
       128,
       1ull << 35,
       INT32_MAX,
       kMax64,
       1,
       1,
       -1,
       1,
       std::numeric_limits<float>::max(),
       -std::numeric_limits<double>::max(),
       true,
       std::string(200, 'x'),
       platform::Data(std::vector<uint8_t>(300, 0xAB)),
       0,
       {-2147483647},
       {63, -64, 64},
       {},
       {},
       {false},
       {UINT64_MAX},
       {},
       {-1}},
  };
}

template <typename T>
std::shared_ptr<KRVx_PBMutableArray> Array(const std::vector<T>& values,
                                           KRVx_PBArrayValueType type) {
  // if constexpr keeps only the add method matching T. The caller's value type has to suit that
  // method.
  auto array = KRVx_PBMutableArray::arrayWithValueType(type);
  for (T value : values) {
    if constexpr (std::is_same_v<T, bool>) array->addBool(value);
    if constexpr (std::is_same_v<T, int32_t>) array->addInt32(value);
    if constexpr (std::is_same_v<T, uint32_t>) array->addUInt32(value);
    if constexpr (std::is_same_v<T, int64_t>) array->addInt64(value);
    if constexpr (std::is_same_v<T, uint64_t>) array->addUInt64(value);
    if constexpr (std::is_same_v<T, float>) array->addFloat(value);
    if constexpr (std::is_same_v<T, double>) array->addDouble(value);
  }
  return array;
}

// The length-delimited tag of a field: 17 gives 17<<3|2 = 138.
uint32_t Packed(uint32_t number) { return KRVx_PBWireFormatMakeTag(number, 2); }

platform::Data Encode(const WireRow& row) {
  auto memory = std::make_shared<PBMemoryOutputStream>();
  {
    // The flush, and the scope ending after it, make sure every written byte is in the memory
    // stream before data() reads it.
    KRVx_PBCodedOutputStream o(memory, 32);
    o.writeInt32(1, row.i32);
    o.writeInt64(2, row.i64);
    o.writeUInt32(3, row.u32);
    o.writeUInt64(4, row.u64);
    o.writeSInt32(5, row.s32);
    o.writeSInt64(6, row.s64);
    o.writeFixed32(7, row.f32);
    o.writeFixed64(8, row.f64);
    o.writeSFixed32(9, row.sf32);
    o.writeSFixed64(10, row.sf64);
    o.writeFloat(11, row.fl);
    o.writeDouble(12, row.db);
    o.writeBool(13, row.b);
    o.writeString(14, row.str);
    o.writeData(15, row.by);
    o.writeEnum(16, row.en);
    // Each packed writer takes the number, the values and the precomputed packed tag. Fields 18
    // and 24 use the sint writers, which Decode matches with readSInt64 and readSInt32.
    o.writeInt32s(17, *Array(row.pi32, KRVx_PBArrayValueTypeInt32), Packed(17));
    o.writeSInt64s(18, *Array(row.ps64, KRVx_PBArrayValueTypeInt64), Packed(18));
    o.writeDoubles(19, *Array(row.pdb, KRVx_PBArrayValueTypeDouble), Packed(19));
    o.writeFixed32s(20, *Array(row.pf32, KRVx_PBArrayValueTypeUInt32), Packed(20));
    o.writeBools(21, *Array(row.pb, KRVx_PBArrayValueTypeBool), Packed(21));
    o.writeUInt64s(22, *Array(row.pu64, KRVx_PBArrayValueTypeUInt64), Packed(22));
    o.writeFloats(23, *Array(row.pfl, KRVx_PBArrayValueTypeFloat), Packed(23));
    o.writeSInt32s(24, *Array(row.ps32, KRVx_PBArrayValueTypeInt32), Packed(24));
    o.flush();
  }
  return memory->data();
}

template <typename T, typename Read>
std::vector<T> ReadPacked(KRVx_PBCodedInputStream& in, Read read) {
  std::vector<T> values;
  uint64_t old = in.pushLimit(static_cast<uint64_t>(in.readInt32()));
  while (in.bytesUntilLimit() != 0) values.push_back(read());
  in.popLimit(old);
  return values;
}

WireRow Decode(const platform::Data& bytes) {
  // Value-initialized, so fields missing from the bytes stay zero or empty.
  WireRow row{};
  KRVx_PBCodedInputStream in(bytes);
  // Dispatch goes by field number alone and ignores the wire type. A repeated number overwrites
  // the earlier value, including a whole packed list.
  while (uint32_t tag = KRVx_PBReadTag(in)) {
    switch (KRVx_PBWireFormatGetTagFieldNumber(tag)) {
      case 1:
        row.i32 = in.readInt32();
        break;
      case 2:
        row.i64 = in.readInt64();
        break;
      case 3:
        row.u32 = in.readUInt32();
        break;
      case 4:
        row.u64 = in.readUInt64();
        break;
      case 5:
        row.s32 = in.readSInt32();
        break;
      case 6:
        row.s64 = in.readSInt64();
        break;
      case 7:
        row.f32 = in.readFixed32();
        break;
      case 8:
        row.f64 = in.readFixed64();
        break;
      case 9:
        row.sf32 = in.readSFixed32();
        break;
      case 10:
        row.sf64 = in.readSFixed64();
        break;
      case 11:
        row.fl = in.readFloat();
        break;
      case 12:
        row.db = in.readDouble();
        break;
      case 13:
        row.b = in.readBool();
        break;
      case 14:
        row.str = in.readString();
        break;
      case 15:
        row.by = in.readData();
        break;
      case 16:
        row.en = in.readEnum();
        break;
      case 17:
        row.pi32 = ReadPacked<int32_t>(in, [&] { return in.readInt32(); });
        break;
      case 18:
        row.ps64 = ReadPacked<int64_t>(in, [&] { return in.readSInt64(); });
        break;
      case 19:
        row.pdb = ReadPacked<double>(in, [&] { return in.readDouble(); });
        break;
      case 20:
        row.pf32 = ReadPacked<uint32_t>(in, [&] { return in.readFixed32(); });
        break;
      case 21:
        row.pb = ReadPacked<bool>(in, [&] { return in.readBool(); });
        break;
      case 22:
        row.pu64 = ReadPacked<uint64_t>(in, [&] { return in.readUInt64(); });
        break;
      case 23:
        row.pfl = ReadPacked<float>(in, [&] { return in.readFloat(); });
        break;
      case 24:
        row.ps32 = ReadPacked<int32_t>(in, [&] { return in.readSInt32(); });
        break;
      default:
        // Any other number fails the test, so a stray field in either encoder's output is caught.
        FAIL("unexpected tag " << tag);
    }
  }
  return row;
}

// Bit-exact comparison, so that -0.0 and 0.0 differ.
template <typename T>
std::vector<uint64_t> Bits(const std::vector<T>& values) {
  // Each value goes into the low bytes of a zeroed word, so a float compares by exactly its 32
  // bits.
  std::vector<uint64_t> bits;
  for (T value : values) {
    uint64_t b = 0;
    std::memcpy(&b, &value, sizeof(T));
    bits.push_back(b);
  }
  return bits;
}

// bitExact: JSON cannot carry the sign of zero, so rows that went through it compare by value.
void CheckSame(const WireRow& a, const WireRow& b, bool bitExact = true) {
  CHECK(a.i32 == b.i32);
  CHECK(a.i64 == b.i64);
  CHECK(a.u32 == b.u32);
  CHECK(a.u64 == b.u64);
  CHECK(a.s32 == b.s32);
  CHECK(a.s64 == b.s64);
  CHECK(a.f32 == b.f32);
  CHECK(a.f64 == b.f64);
  CHECK(a.sf32 == b.sf32);
  CHECK(a.sf64 == b.sf64);
  // fl and db are compared by bits even when bitExact is false. This holds because the table's
  // -0.0 values appear only in the packed lists pdb and pfl.
  CHECK(Bits(std::vector<float>{a.fl}) == Bits(std::vector<float>{b.fl}));
  CHECK(Bits(std::vector<double>{a.db}) == Bits(std::vector<double>{b.db}));
  CHECK(a.b == b.b);
  CHECK(a.str == b.str);
  CHECK(a.by == b.by);
  CHECK(a.en == b.en);
  CHECK(a.pi32 == b.pi32);
  CHECK(a.ps64 == b.ps64);
  CHECK((bitExact ? Bits(a.pdb) == Bits(b.pdb) : a.pdb == b.pdb));
  CHECK(a.pf32 == b.pf32);
  CHECK(a.pb == b.pb);
  CHECK(a.pu64 == b.pu64);
  CHECK((bitExact ? Bits(a.pfl) == Bits(b.pfl) : a.pfl == b.pfl));
  CHECK(a.ps32 == b.ps32);
}

// The row as protobufjs' fromObject takes it: 64-bit integers as decimal strings, bytes as base64.
platform::Value ToObject(const WireRow& row) {
  // 32-bit values go as JSON numbers and 64-bit ones as decimal strings, because a double holds
  // integers exactly only up to 2^53. u32 and f32 are widened to int64 so that values above
  // INT32_MAX stay positive.
  auto list = [](const auto& values, auto convert) {
    platform::Value array = platform::Value::Array();
    for (auto value : values) array.append(convert(value));
    return array;
  };
  // number serves the float lists, text the 64-bit lists and integer the 32-bit lists.
  auto number = [](auto v) { return platform::Value(static_cast<double>(v)); };
  auto text = [](auto v) { return platform::Value(std::to_string(v)); };
  auto integer = [](auto v) { return platform::Value(static_cast<int64_t>(v)); };
  platform::Value object = platform::Value::Dictionary();
  object.set("i32", row.i32);
  object.set("i64", std::to_string(row.i64));
  object.set("u32", static_cast<int64_t>(row.u32));
  object.set("u64", std::to_string(row.u64));
  object.set("s32", row.s32);
  object.set("s64", std::to_string(row.s64));
  object.set("f32", static_cast<int64_t>(row.f32));
  object.set("f64", std::to_string(row.f64));
  object.set("sf32", row.sf32);
  object.set("sf64", std::to_string(row.sf64));
  object.set("fl", static_cast<double>(row.fl));
  object.set("db", row.db);
  object.set("b", row.b);
  object.set("str", row.str);
  object.set("by", row.by.base64String());
  object.set("en", row.en);
  object.set("pi32", list(row.pi32, integer));
  object.set("ps64", list(row.ps64, text));
  object.set("pdb", list(row.pdb, number));
  object.set("pf32", list(row.pf32, integer));
  object.set("pb", list(row.pb, [](bool v) { return platform::Value(v); }));
  object.set("pu64", list(row.pu64, text));
  object.set("pfl", list(row.pfl, number));
  object.set("ps32", list(row.ps32, integer));
  return object;
}

// Runs the script over the requests; fails the test when node or protobufjs is missing.
platform::Value RunScript(const platform::Value& requests) {
  // Requests reach node through a temporary file on stdin. stderr is merged into the output, so a
  // failure message shows node's errors, while a successful run must print nothing but the JSON
  // answer.
  REQUIRE_MESSAGE(std::filesystem::exists(ProtobufjsModule()),
                  "protobufjs is not installed: run npm ci in tools/wirecheck");
  char path[] = "/tmp/krv-wirecheck-XXXXXX";
  // mkstemp replaces the X's with a unique name and opens the file. The file is unlinked once node
  // has finished.
  int fd = mkstemp(path);
  REQUIRE(fd >= 0);
  std::string json = requests.toJSON().value();
  REQUIRE(write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size()));
  close(fd);
  std::string command = "node '" + WirecheckScript() + "' < '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  REQUIRE_MESSAGE(pipe != nullptr, "cannot start node");
  std::string output;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
  int status = pclose(pipe);
  unlink(path);
  REQUIRE_MESSAGE(status == 0, "the wire check script failed: " << output);
  std::optional<platform::Value> answers = platform::Value::fromJSON(output);
  REQUIRE_MESSAGE(answers.has_value(), "unreadable answer: " << output);
  return *answers;
}

template <typename T>
std::vector<T> Numbers(const platform::Value& array) {
  std::vector<T> values;
  for (size_t i = 0; i < array.size(); ++i) {
    const platform::Value& v = array.at(i);
    // 64-bit integers arrive as decimal strings. stoull keeps values above INT64_MAX, such as
    // 18446744073709551615, which stoll would reject as out of range.
    if (const std::string* s = v.asString()) {
      if constexpr (std::is_same_v<T, uint64_t>)
        values.push_back(std::stoull(*s));
      else
        values.push_back(static_cast<T>(std::stoll(*s)));
    } else if constexpr (std::is_floating_point_v<T>) {
      values.push_back(static_cast<T>(v.doubleValue()));
    } else if constexpr (std::is_same_v<T, bool>) {
      values.push_back(v.boolValue());
    } else {
      values.push_back(static_cast<T>(v.intValue()));
    }
  }
  return values;
}

// A row from protobufjs' toObject answer.
WireRow FromObject(const platform::Value& object) {
  // one wraps a single key's value in an array, which is empty when the key is missing, so scalars
  // go through Numbers like the lists. first then takes that value, or a zero T when protobufjs
  // left the field out.
  auto one = [&](const char* key) {
    platform::Value array = platform::Value::Array();
    if (const platform::Value* v = object.find(key)) array.append(*v);
    return array;
  };
  auto first = [](auto values) {
    return values.empty() ? typename decltype(values)::value_type{} : values[0];
  };
  auto list = [&](const char* key) {
    const platform::Value* v = object.find(key);
    return v != nullptr ? *v : platform::Value::Array();
  };
  WireRow row{};
  row.i32 = first(Numbers<int32_t>(one("i32")));
  row.i64 = first(Numbers<int64_t>(one("i64")));
  row.u32 = first(Numbers<uint32_t>(one("u32")));
  row.u64 = first(Numbers<uint64_t>(one("u64")));
  row.s32 = first(Numbers<int32_t>(one("s32")));
  row.s64 = first(Numbers<int64_t>(one("s64")));
  row.f32 = first(Numbers<uint32_t>(one("f32")));
  row.f64 = first(Numbers<uint64_t>(one("f64")));
  row.sf32 = first(Numbers<int32_t>(one("sf32")));
  row.sf64 = first(Numbers<int64_t>(one("sf64")));
  row.fl = first(Numbers<float>(one("fl")));
  row.db = first(Numbers<double>(one("db")));
  row.b = object["b"].boolValue();
  row.str = object["str"].stringValue();
  // Base64 that cannot be decoded becomes empty data here instead of failing at this point.
  row.by = platform::Data::fromBase64(object["by"].stringValue()).value_or(platform::Data());
  row.en = first(Numbers<int32_t>(one("en")));
  row.pi32 = Numbers<int32_t>(list("pi32"));
  row.ps64 = Numbers<int64_t>(list("ps64"));
  row.pdb = Numbers<double>(list("pdb"));
  row.pf32 = Numbers<uint32_t>(list("pf32"));
  row.pb = Numbers<bool>(list("pb"));
  row.pu64 = Numbers<uint64_t>(list("pu64"));
  row.pfl = Numbers<float>(list("pfl"));
  row.ps32 = Numbers<int32_t>(list("ps32"));
  return row;
}

}  // namespace

TEST_CASE("wire format matches protobufjs in both directions") {
  std::vector<WireRow> table = Table();
  // For each row there are two requests: protobufjs encodes the row's object, then decodes the
  // bytes written here. Answer 2*i therefore holds their bytes for row i, and answer 2*i+1 holds
  // their decoded object.
  platform::Value requests = platform::Value::Array();
  for (const WireRow& row : table) {
    platform::Value encode = platform::Value::Dictionary();
    encode.set("op", "encode");
    encode.set("value", ToObject(row));
    requests.append(encode);
    platform::Value decode = platform::Value::Dictionary();
    decode.set("op", "decode");
    decode.set("hex", Encode(row).hexString());
    requests.append(decode);
  }
  // A negative enum goes out in five bytes here, where protobufjs writes ten; both forms must
  // still read back as the same value on either side.
  platform::Value negativeEnum = platform::Value::Dictionary();
  negativeEnum.set("op", "decode");
  // 80 01 is tag 128 = 16<<3|0, field 16 as a varint.
  negativeEnum.set("hex", "8001ffffffff0f");
  requests.append(negativeEnum);

  platform::Value answers = RunScript(requests);
  // One answer per request, in request order, with the negative-enum answer last.
  REQUIRE(answers.size() == requests.size());
  for (size_t i = 0; i < table.size(); ++i) {
    CAPTURE(i);
    platform::Data mine = Encode(table[i]);
    platform::Data theirs = PBTestBytes(answers.at(2 * i)["hex"].stringValue());
    // Comparing as hex puts both encodings in the failure message.
    CHECK(PBTestHex(mine) == PBTestHex(theirs));
    // Their bytes must decode here bit for bit. Their decoded object passed through JSON, where
    // -0.0 loses its sign, so it is compared by value.
    CheckSame(Decode(theirs), table[i]);
    CheckSame(FromObject(answers.at(2 * i + 1)["value"]), table[i], false);
  }
  // protobufjs reads the five-byte form, and the ten-byte form it would write is read here
  // directly.
  CHECK(answers.at(answers.size() - 1)["value"]["en"].intValue() == -1);
  KRVx_PBCodedInputStream tenBytes(PBTestBytes("ff ff ff ff ff ff ff ff ff 01"));
  CHECK(tenBytes.readEnum() == -1);
}
