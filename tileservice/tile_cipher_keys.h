#pragma once

#include <cstddef>
#include <cstdint>

// The tile cipher's key material, compiled in from the key file the build is configured with
// (KRV_TILE_CIPHER_KEYS). The repository's key file holds test keys; the values must equal the
// map server's for real tiles to decipher.

extern "C" {
// The key blob the service graph hands to KRVTileCrypt::LoadKey at start-up.
extern const unsigned char KRVx_rwv_k2_bin[16];
extern const unsigned int KRVx_rwv_k2_bin_len;
}

namespace krvcore::cachestorage::keys {

// The key part built into the cipher.
extern const uint8_t kBuiltInKeyPart[16];
// The byte mixes that combine the loaded and the built-in key part: one for the five-field
// (and 40-byte) key and the fast variant, one for the four-field key.
extern const uint8_t kFiveFieldMix[16];
extern const uint8_t kFourFieldMix[16];
// The byte of the five-field mixed key the fast variant XORs with.
extern const size_t kObfuscationByteIndex;
// Protocol versions below this enter the five-field key as 0.
extern const int32_t kMinimumProtocolVersion;

}  // namespace krvcore::cachestorage::keys
