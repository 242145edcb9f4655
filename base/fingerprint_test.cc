#include "base/fingerprint.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

TEST_CASE("Fingerprints equal the published reference values") {
  CHECK(KRVx_farmhash::Fingerprint64("") == 0x9ae16a3b2f90404fULL);
  CHECK(KRVx_farmhash::Fingerprint64("Hello") == 15404698994557526151ULL);
  CHECK(KRVx_farmhash::Fingerprint64("World") == 18308117990299812472ULL);
  CHECK(KRVx_farmhash::Fingerprint128("Hello") ==
        std::pair<uint64_t, uint64_t>{1163506517679092766ULL, 10829806600034513965ULL});
  CHECK(KRVx_farmhash::Fingerprint128("World") ==
        std::pair<uint64_t, uint64_t>{14404540403896557767ULL, 4859093245152058524ULL});
}

}  // namespace

namespace {

// Bytes that differ at every position, so a path that skips or repeats a word shows up.
std::string Pattern(size_t length, uint8_t salt) {
  std::string bytes(length, '\0');
  uint32_t state = 2166136261u ^ salt;
  for (auto& byte : bytes) {
    state = state * 16777619u + 0x9e3779b9u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST_CASE("Fingerprints read exactly the given bytes on every path") {
  // Every branch boundary of the three widths lies below 300 bytes.
  for (size_t length = 0; length <= 300; ++length) {
    CAPTURE(length);
    const std::string text = Pattern(length, 1);
    // An exact-size heap copy: a read past the end would trip the address sanitizer.
    std::unique_ptr<char[]> exact(new char[length == 0 ? 1 : length]);
    std::copy(text.begin(), text.end(), exact.get());
    // The same bytes followed by others: the result must not depend on what follows.
    const std::string padded = text + Pattern(64, 2);

    const uint32_t f32 = KRVx_farmhash::Fingerprint32(exact.get(), length);
    const uint64_t f64 = KRVx_farmhash::Fingerprint64(exact.get(), length);
    const auto f128 = KRVx_farmhash::Fingerprint128(exact.get(), length);
    CHECK(KRVx_farmhash::Fingerprint32(padded.data(), length) == f32);
    CHECK(KRVx_farmhash::Fingerprint64(padded.data(), length) == f64);
    CHECK(KRVx_farmhash::Fingerprint128(padded.data(), length) == f128);

    // Changing the first or the last byte changes every width.
    if (length > 0) {
      for (size_t position : {size_t{0}, length - 1}) {
        std::string changed = text;
        changed[position] = static_cast<char>(changed[position] ^ 0x5a);
        CHECK(KRVx_farmhash::Fingerprint32(changed) != f32);
        CHECK(KRVx_farmhash::Fingerprint64(changed) != f64);
        CHECK(KRVx_farmhash::Fingerprint128(changed) != f128);
      }
    }
  }
}

TEST_CASE("A styled map store is named by the fingerprint of its paint text") {
  CHECK(FingerprintForStyle("") == 0x9ae16a3b2f90404fULL);
  CHECK(StyledMapStoreName("") == "StyledMap9ae16a3b2f90404f");
  // The UTF-8 bytes only: no terminating zero takes part.
  const std::string paint = "s.t:1|p.c:#ff00ff00,s.e:l|p.v:off";
  CHECK(FingerprintForStyle(paint) == KRVx_farmhash::Fingerprint64(paint.data(), paint.size()));
  CHECK(FingerprintForStyle(paint) !=
        KRVx_farmhash::Fingerprint64(paint.c_str(), paint.size() + 1));
  const std::string name = StyledMapStoreName(paint);
  CHECK(name.rfind("StyledMap", 0) == 0);
  CHECK(std::stoull(name.substr(9), nullptr, 16) == FingerprintForStyle(paint));
  CHECK(name.find_first_of("ABCDEF") == std::string::npos);
}

}  // namespace
