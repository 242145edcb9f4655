#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Stable fingerprints of byte strings: they depend only on the bytes, never on the process, the
// build or the platform (words are read little-endian everywhere), so they can name things that
// outlive a run, such as the disk store of a styled map.
namespace KRVx_farmhash {

// FarmHash's "mk" 32-bit hash.
uint32_t Fingerprint32(const char* bytes, size_t length);
// FarmHash's "na" 64-bit hash.
uint64_t Fingerprint64(const char* bytes, size_t length);
// FarmHash's 128-bit fingerprint (the "cc" CityHash128); first is the low half.
std::pair<uint64_t, uint64_t> Fingerprint128(const char* bytes, size_t length);

inline uint32_t Fingerprint32(std::string_view text) {
  return Fingerprint32(text.data(), text.size());
}
inline uint64_t Fingerprint64(std::string_view text) {
  return Fingerprint64(text.data(), text.size());
}
inline std::pair<uint64_t, uint64_t> Fingerprint128(std::string_view text) {
  return Fingerprint128(text.data(), text.size());
}

}  // namespace KRVx_farmhash

// The fingerprint of a map style's paint text (its UTF-8 bytes, no terminating zero), which the
// styled tile services share and count users by.
uint64_t FingerprintForStyle(std::string_view paintText);

// The disk store name of a styled map: "StyledMap" and the fingerprint in lower-case hex.
std::string StyledMapStoreName(std::string_view paintText);
