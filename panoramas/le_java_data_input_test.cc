/*
 * Checks the little-endian reader against a hand-built buffer: a byte, a short, an int, floats
 * read singly and as a block, and a data slice. It then exercises the end-of-source paths with one
 * byte left.
 */
#include "panoramas/le_java_data_input.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

using krvcore::kerbline::services::KRVx_LEJavaDataInput;
using krvcore::utils::DataInputProvider;
using krvcore::utils::PtrDataInputProvider;

TEST_CASE("the little-endian reader assembles values low byte first") {
  const float half = 0.5f;  // 0x3F000000
  uint32_t halfBits;
  std::memcpy(&halfBits, &half, sizeof halfBits);
  // The bytes 0x34 0x12 read low byte first give 0x1234, and 0xFE 0xFF 0xFF 0xFF gives 0xFFFFFFFE,
  // which is −2 as an int.
  std::vector<uint8_t> bytes = {0x7F, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 3; ++i) {
    // Three copies of 0.5f are stored low byte first: one for ReadFloat and two for ReadFloats.
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(halfBits >> (8 * b)));
  }
  // Exactly one byte remains after "abc", so both subcases start one byte short of the end.
  bytes.insert(bytes.end(), {'a', 'b', 'c', 0x01});
  PtrDataInputProvider provider(bytes.data(), bytes.size());
  KRVx_LEJavaDataInput input(&provider);

  CHECK(input.ReadUnsignedByte() == 0x7F);
  CHECK(input.ReadUnsignedShort() == 0x1234);
  CHECK(input.ReadInt() == -2);
  CHECK(input.ReadFloat() == 0.5f);
  float pair[2] = {};
  input.ReadFloats(pair, 2);
  CHECK(pair[0] == 0.5f);
  CHECK(pair[1] == 0.5f);
  CHECK(input.ReadDataOfLength(3).stringView() == "abc");
  CHECK_FALSE(input.IsAtEnd());

  SUBCASE("a read past the end throws and the text names the exception") {
    try {
      // A short needs two bytes and only one is left.
      input.ReadUnsignedShort();
      FAIL("expected the source to run out");
    } catch (const DataInputProvider::NotEnoughDataException& exception) {
      CHECK(std::string(exception.what()) == "DataInputProviderNotEnoughDataException");
    }
  }
  SUBCASE("skipping the last byte reaches the end") {
    input.SkipBytes(1);
    CHECK(input.IsAtEnd());
    CHECK_THROWS_AS(input.ReadFloats(pair, 1), DataInputProvider::NotEnoughDataException);
  }
}
