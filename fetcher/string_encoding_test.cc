/*
 * Tests the codec against the RFC 4648 vectors for base64, base32, base32hex and base16. It then
 * covers the padding switch, the web-safe alphabet, synonyms, ignored characters, each decoding
 * error code with its reported index, and which alphabets construction refuses. Each factory call
 * builds a new codec, so tests that reconfigure one affect only their own copy.
 */
#include "fetcher/string_encoding.h"

#include <doctest/doctest.h>

#include <vector>

#include "platform/foundation/exception.h"

namespace {

using Codec = std::shared_ptr<KRVx_QXBStringEncoding>;

struct Vector {
  const char* input;
  const char* encoded;
};

// Encodes each input, then decodes the expected text back. One error slot serves both calls, so
// the last check shows that neither call set it.
void CheckVectors(const Codec& codec, const std::vector<Vector>& vectors) {
  for (const Vector& v : vectors) {
    CAPTURE(v.input);
    std::optional<platform::Error> error;
    auto encoded = codec->encodeString(v.input, &error);
    REQUIRE(encoded);
    CHECK(*encoded == v.encoded);
    auto decoded = codec->stringByDecoding(v.encoded, &error);
    REQUIRE(decoded);
    CHECK(*decoded == v.input);
    CHECK_FALSE(error);
  }
}

// Reads the character index that decode stores in the error's user info.
int64_t BadIndex(const platform::Error& error) {
  return error.userInfo[kKRVx_QXBStringEncodingBadCharacterIndexKey].intValue(-1);
}

}  // namespace

TEST_CASE("RFC 4648 test vectors") {
  SUBCASE("base64") {
    CheckVectors(KRVx_QXBStringEncoding::rfc4648Base64StringEncoding(), {{"", ""},
                                                                         {"f", "Zg=="},
                                                                         {"fo", "Zm8="},
                                                                         {"foo", "Zm9v"},
                                                                         {"foob", "Zm9vYg=="},
                                                                         {"fooba", "Zm9vYmE="},
                                                                         {"foobar", "Zm9vYmFy"}});
  }
  // Base32 groups are 8 characters: one byte takes 2 characters plus 6 padding characters.
  SUBCASE("base32") {
    CheckVectors(KRVx_QXBStringEncoding::rfc4648Base32StringEncoding(),
                 {{"", ""},
                  {"f", "MY======"},
                  {"fo", "MZXQ===="},
                  {"foo", "MZXW6==="},
                  {"foob", "MZXW6YQ="},
                  {"fooba", "MZXW6YTB"},
                  {"foobar", "MZXW6YTBOI======"}});
  }
  SUBCASE("base32 extended hex") {
    CheckVectors(KRVx_QXBStringEncoding::rfc4648Base32HexStringEncoding(),
                 {{"", ""},
                  {"f", "CO======"},
                  {"fo", "CPNG===="},
                  {"foo", "CPNMU==="},
                  {"foob", "CPNMUOG="},
                  {"fooba", "CPNMUOJ1"},
                  {"foobar", "CPNMUOJ1E8======"}});
  }
  // Hex never pads, since every byte is exactly two characters.
  SUBCASE("base16") {
    CheckVectors(KRVx_QXBStringEncoding::hexStringEncoding(), {{"", ""},
                                                               {"f", "66"},
                                                               {"fo", "666F"},
                                                               {"foo", "666F6F"},
                                                               {"foob", "666F6F62"},
                                                               {"fooba", "666F6F6261"},
                                                               {"foobar", "666F6F626172"}});
  }
}

TEST_CASE("Codec padding and web-safe alphabet") {
  auto base64 = KRVx_QXBStringEncoding::rfc4648Base64StringEncoding();
  CHECK(*base64->encodeString("ab") == "YWI=");
  // Only encoding changes. Decoding accepts text with or without padding either way.
  base64->setDoPad(false);
  CHECK(*base64->encodeString("ab") == "YWI");
  // Padding is never counted when decoding: missing, short and extra padding are accepted.
  for (const char* text : {"YWI=", "YWI", "YWI==="}) CHECK(*base64->stringByDecoding(text) == "ab");

  // Every 6-bit group here is 62 or 63 (111110 111111 111110 111111), the two places where the
  // standard and web-safe alphabets differ.
  const uint8_t bytes[] = {0xFB, 0xFF, 0xBF};
  platform::Data data(bytes, sizeof bytes);
  CHECK(*base64->encode(data) == "+/+/");
  auto websafe = KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding();
  CHECK(*websafe->encode(data) == "-_-_");
  CHECK(*websafe->decode("-_-_") == data);

  auto binary = KRVx_QXBStringEncoding::binaryStringEncoding();
  CHECK(*binary->encodeString("A") == "01000001");
  // lcm(8, 1) / 1 = 8.
  CHECK(binary->padLen() == 8);
}

TEST_CASE("Codec decode synonyms and ignored characters") {
  auto hex = KRVx_QXBStringEncoding::hexStringEncoding();
  const uint8_t bytes[] = {0x01, 0xAB};
  CHECK(*hex->encode(platform::Data(bytes, 2)) == "01AB");
  // Lower case decodes through the synonyms that hexStringEncoding adds.
  CHECK(*hex->decode("01ab") == platform::Data(bytes, 2));

  auto crockford = KRVx_QXBStringEncoding::crockfordBase32StringEncoding();
  CHECK(*crockford->decode("oO") == *crockford->decode("00"));
  CHECK(*crockford->decode("iIlL1111") == *crockford->decode("11111111"));

  // Only this codec changes: its later decodes skip blanks and line feeds.
  hex->ignoreCharacters(" \n");
  CHECK(*hex->decode("01 A\nB") == platform::Data(bytes, 2));
}

TEST_CASE("Codec decoding errors") {
  auto base64 = KRVx_QXBStringEncoding::rfc4648Base64StringEncoding();
  std::optional<platform::Error> error;

  SUBCASE("alphabet character after padding") {
    // Index 3 is the 'I' after '='.
    CHECK_FALSE(base64->decode("YW=I", &error));
    REQUIRE(error);
    CHECK(error->domain == kKRVx_QXBStringEncodingErrorDomain);
    CHECK(error->code == 1027);
    CHECK(BadIndex(*error) == 3);
  }
  SUBCASE("character outside the alphabet") {
    // The '*' at index 2 is in no table.
    CHECK_FALSE(base64->decode("YW*I", &error));
    REQUIRE(error);
    CHECK(error->code == 1026);
    CHECK(BadIndex(*error) == 2);
  }
  SUBCASE("non-zero trailing bits") {
    // Decodes to "ab" but leaves the non-zero bits 01.
    CHECK_FALSE(base64->decode("YWJ", &error));
    REQUIRE(error);
    CHECK(error->code == 1028);
  }
  SUBCASE("text that is not ASCII") {
    // Fails before any lookup, so no index is recorded.
    CHECK_FALSE(base64->decode("YW\xC3\xA9", &error));
    REQUIRE(error);
    CHECK(error->code == 1024);
  }
  SUBCASE("encodeString of ill-formed UTF-8") {
    CHECK_FALSE(base64->encodeString("\xFF", &error));
    REQUIRE(error);
    CHECK(error->code == 1025);
  }
  SUBCASE("decoded bytes that are not UTF-8 give no text and no error") {
    // "/w==" decodes to the single byte 0xFF, which is not UTF-8.
    CHECK_FALSE(base64->stringByDecoding("/w==", &error));
    CHECK_FALSE(error);
  }
}

TEST_CASE("Codec construction") {
  // "abc" has no power-of-two length, "abca" repeats a character and "a" is too short. The last
  // alphabet has four bytes and fails only the ASCII check.
  CHECK_FALSE(KRVx_QXBStringEncoding::stringEncodingWithString("abc"));
  CHECK_FALSE(KRVx_QXBStringEncoding::stringEncodingWithString("abca"));
  CHECK_FALSE(KRVx_QXBStringEncoding::stringEncodingWithString("a"));
  CHECK_FALSE(KRVx_QXBStringEncoding::stringEncodingWithString("a\xC3\xA9z"));
  auto octal = KRVx_QXBStringEncoding::stringEncodingWithString("01234567");
  REQUIRE(octal);
  // Eight characters give 3 bits each and groups of lcm(8, 3) / 3 = 8.
  CHECK(octal->shift() == 3);
  CHECK(octal->padLen() == 8);
  CHECK(KRVx_QXBStringEncoding::hexStringEncoding()->description() ==
        "<Base16 StringEncoder: <30313233 34353637 38394142 43444546>>");
  // Round trip of every byte value through a 7-bit alphabet.
  std::string alphabet;
  // Every 7-bit value becomes a character, NUL and controls included. With shift_ 7, the 256 bytes
  // encode to (2048 + 6) / 7 = 293 characters.
  for (int c = 0; c < 128; ++c) alphabet += static_cast<char>(c);
  auto base128 = KRVx_QXBStringEncoding::stringEncodingWithString(alphabet);
  REQUIRE(base128);
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  platform::Data data(all);
  CHECK(*base128->decode(*base128->encode(data)) == data);

  // Non-ASCII configuration throws instead of setting an error.
  CHECK_THROWS_AS(octal->setPaddingChar('\x80'), platform::Exception);
  CHECK_THROWS_AS(octal->addDecodeSynonyms("0\xC3\xA9"), platform::Exception);
}
