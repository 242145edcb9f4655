/*
 * Checks each digest algorithm against known vectors, both in one shot and fed in growing pieces,
 * and checks that the output size matches length(). A second case checks that finish() resets the
 * object for a new message.
 */
#include "platform/crypto/digest.h"

#include <doctest/doctest.h>

#include <string>

namespace platform {

TEST_CASE("digests match the published test vectors") {
  struct Case {
    Digest::Algorithm algorithm;
    std::string message;
    const char* hex;
  };
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // One million bytes, long enough to run through many internal blocks.
  const std::string millionA(1000000, 'a');
  std::string eightyDigits;
  // Eight copies of the ten digits: 80 characters.
  for (int i = 0; i < 8; ++i) eightyDigits += "1234567890";
  const Case cases[] = {
      // RFC 1321, appendix A.5.
      {Digest::Algorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Digest::Algorithm::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {Digest::Algorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {Digest::Algorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {Digest::Algorithm::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {Digest::Algorithm::MD5, alphabet, "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Digest::Algorithm::MD5, eightyDigits, "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180 examples.
      {Digest::Algorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Digest::Algorithm::SHA1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Digest::Algorithm::SHA1, millionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Digest::Algorithm::SHA256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Digest::Algorithm::SHA256, twoBlocks,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {Digest::Algorithm::SHA256, millionA,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {Digest::Algorithm::SHA256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const Case& entry : cases) {
    CAPTURE(std::string(entry.hex));
    Data message = Data::fromString(entry.message);
    CHECK(Digest::compute(entry.algorithm, message.bytes(), message.size()).hexString() ==
          entry.hex);
    // The returned size must agree with the static length for the same algorithm.
    CHECK(Digest::compute(entry.algorithm, message.bytes(), message.size()).size() ==
          Digest::length(entry.algorithm));

    // Fed in uneven pieces, the digest is the same.
    Digest digest(entry.algorithm);
    size_t offset = 0;
    // Pieces grow 1, 4, 13, 40 and so on, each capped by what is left, so "abc" is fed as 1 then 2
    // bytes. An empty message skips the loop, so finish() runs on no input.
    for (size_t piece = 1; offset < message.size(); piece = piece * 3 + 1) {
      size_t length = std::min(piece, message.size() - offset);
      digest.update(message.slice(offset, length));
      offset += length;
    }
    CHECK(digest.finish().hexString() == entry.hex);
  }
  // The named one-shot helpers agree with compute() on the same input.
  CHECK(Digest::MD5(Data::fromString("abc")).hexString() == "900150983cd24fb0d6963f7d28e17f72");
  CHECK(Digest::SHA1(Data::fromString("abc")).hexString() ==
        "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_CASE("a finished digest starts over") {
  Digest digest(Digest::Algorithm::SHA256);
  digest.update("ab");
  // The result is dropped; only the reset matters here.
  digest.finish();
  digest.update("abc");
  // Matching the one-shot digest of "abc" alone shows that nothing of "ab" remained.
  CHECK(digest.finish() == Digest::SHA256(Data::fromString("abc")));
}

}  // namespace platform
