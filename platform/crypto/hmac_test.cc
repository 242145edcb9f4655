/*
 * Checks HMAC against known test cases, once in one shot and once in two halves, then reuses each
 * object after finish() to show that the key survives the reset. A second case covers SHA-256, and
 * an empty key with an empty message.
 */
#include "platform/crypto/hmac.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

Data Repeated(uint8_t byte, size_t count) { return Data(std::vector<uint8_t>(count, byte)); }

// The counter is an int so that a `last` of 0xff can end the loop; a uint8_t would wrap to 0 and
// never exceed it.
Data Counting(uint8_t first, uint8_t last) {
  std::vector<uint8_t> bytes;
  for (int value = first; value <= last; ++value) bytes.push_back(static_cast<uint8_t>(value));
  return Data(bytes);
}

}  // namespace

TEST_CASE("HMAC SHA1 matches the RFC 2202 test cases") {
  struct Case {
    Data key;
    Data message;
    const char* hex;
  };
  const Case cases[] = {
      {Repeated(0x0b, 20), Data::fromString("Hi There"),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Data::fromString("Jefe"), Data::fromString("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Repeated(0xaa, 20), Repeated(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Counting(0x01, 0x19), Repeated(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Repeated(0x0c, 20), Data::fromString("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Repeated(0xaa, 80),
       Data::fromString("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Repeated(0xaa, 80),
       Data::fromString(
           "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& entry : cases) {
    CAPTURE(std::string(entry.hex));
    CHECK(HMAC::SHA1(entry.key, entry.message).hexString() == entry.hex);

    HMAC mac(HMAC::Algorithm::SHA1, entry.key);
    // An odd length splits unevenly: 9 bytes go in as 4 then 5.
    size_t half = entry.message.size() / 2;
    mac.update(entry.message.slice(0, half));
    mac.update(entry.message.slice(half));
    CHECK(mac.finish().hexString() == entry.hex);
    // After finishing, the same key signs the next message.
    mac.update(entry.message);
    CHECK(mac.finish().hexString() == entry.hex);
  }
}

TEST_CASE("HMAC SHA256 and the empty key") {
  // RFC 4231, test case 2.
  CHECK(HMAC::SHA256(Data::fromString("Jefe"), Data::fromString("what do ya want for nothing?"))
            .hexString() == "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // An empty key is valid and differs from no signature at all.
  CHECK(HMAC::SHA1(Data(), Data()).hexString() == "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

}  // namespace platform
