/*
 * Tests Data and MutableData. Slices share the buffer and refuse ranges that fall outside or
 * overflow with an Exception named NSRangeException. Comparison, ordering and hashing go by
 * content. The builder hands bytes over by copy and by move. Base64 is checked against standard
 * vectors and malformed input.
 */
#include "platform/foundation/data.h"

#include <doctest/doctest.h>

#include <limits>
#include <unordered_set>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

TEST_CASE("Data slices share bytes and refuse ranges outside the data") {
  Data whole = Data::fromString("0123456789");
  // middle views "23456", at offset 2 with length 5 of whole.
  Data middle = whole.slice(2, 5);
  CHECK(middle.toString() == "23456");
  CHECK(middle.bytes() == whole.bytes() + 2);  // no copy
  CHECK(middle.slice(1, 2).toString() == "34");
  CHECK(middle.slice(5).empty());
  // A zero-length slice at exactly the end is allowed.
  CHECK(whole.slice(10, 0).empty());
  CHECK(middle[4] == '6');

  struct Range {
    size_t offset, length;
  };
  // Against middle's length 5: {0,6} runs one past, {6,0} starts past the end and {5,1} runs one
  // past. The last two have an offset plus length that would wrap around size_t.
  const Range bad[] = {{0, 6},
                       {6, 0},
                       {5, 1},
                       {1, std::numeric_limits<size_t>::max()},
                       {std::numeric_limits<size_t>::max(), 2}};
  for (const Range& range : bad) {
    CAPTURE(range.offset);
    CAPTURE(range.length);
    try {
      middle.slice(range.offset, range.length);
      // Reached only when slice returns instead of throwing.
      FAIL("slice outside the data was allowed");
    } catch (const Exception& e) {
      CHECK(e.name() == "NSRangeException");
    }
  }
  CHECK_THROWS_AS(middle.at(5), Exception);
  CHECK_THROWS_AS(middle.slice(6), Exception);

  // An empty Data still hands C functions a valid pointer.
  CHECK(Data().bytes() != nullptr);
  CHECK(Data(nullptr, 0).empty());
}

TEST_CASE("Data compares and hashes by content") {
  Data a = Data::fromString("abc");
  // b is a slice at offset 1, so equality and hash must ignore the offset.
  Data b = Data::fromString("xabcx").slice(1, 3);
  CHECK(a == b);
  CHECK(a.hash() == b.hash());
  CHECK(a != Data::fromString("abd"));
  CHECK(Data::fromString("ab") < a);
  CHECK(a < Data::fromString("abd"));
  CHECK(Data() == Data::fromString(""));
  std::unordered_set<Data> set{a, b, Data::fromString("abd")};
  // a and b are equal, so the set holds two elements.
  CHECK(set.size() == 2);
  CHECK(Data::fromString("\x01\xab").hexString() == "01ab");
}

TEST_CASE("MutableData builds bytes and hands them over") {
  MutableData builder;
  builder.append("head");
  builder.append(uint8_t{0});
  builder.append(Data::fromString("tail").slice(1, 2));
  CHECK(builder.size() == 7);
  builder.replace(0, "H", 1);
  CHECK_THROWS_AS(builder.replace(6, "xy", 2), Exception);

  Data copy = builder.toData();
  builder.mutableBytes()[1] = 'E';
  // The copy was made before the 'E' write. Its bytes come from "head" with the first byte
  // replaced by 'H', a zero byte, and "ai" sliced from "tail".
  CHECK(copy == Data(std::string_view("Head\0ai", 7).data(), 7));  // the copy is unaffected

  const uint8_t* buffer = builder.bytes();
  Data taken = builder.take();
  // take moves the vector, so the byte pointer is unchanged.
  CHECK(taken.bytes() == buffer);  // moved, not copied
  CHECK(builder.empty());
  builder.resize(3);
  // Bytes added by resize after take are zero.
  CHECK(builder.toData() == Data(std::vector<uint8_t>{0, 0, 0}));
}

TEST_CASE("Data base64 matches the RFC 4648 test vectors") {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    // Through a named reference: clang before 16 cannot capture a structured binding.
    const auto& input = plain;
    CAPTURE(input);
    CHECK(Data::fromString(plain).base64String() == encoded);
    CHECK(Data::fromBase64(encoded) == Data::fromString(plain));
  }
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  // A round trip of all 256 byte values, which uses every alphabet character.
  CHECK(Data::fromBase64(Data(all).base64String()) == Data(all));

  // The line break is skipped, and the final two sextets, without padding, decode to one byte.
  CHECK(Data::fromBase64("Zm9v\r\nYg") == Data::fromString("foob"));  // no padding, line breaks
  // In order: a lone character, five characters leaving one sextet, padding before data, padding
  // after a complete quantum, one sextet with padding, a character outside the alphabet, and
  // leading padding.
  for (const char* bad : {"Z", "Zm9vY", "Zm=9", "Zm9v=", "Z===", "Zm9v!", "=Zm9"}) {
    CAPTURE(bad);
    CHECK_FALSE(Data::fromBase64(bad));
  }
}

}  // namespace
}  // namespace platform
