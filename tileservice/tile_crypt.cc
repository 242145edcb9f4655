/*
 * Implements the tile cipher's keys and keystream. A 16-byte key part loaded at start-up is mixed
 * with a built-in part to form the first 16 bytes of each per-tile key. The remaining bytes hold
 * the tile's coordinates and versions in big-endian order. A KRVTileCrypt object runs the RC4 key
 * schedule over such a key and then XORs data with its keystream. The fast variant instead XORs
 * every byte with one byte of the mixed key. Range checks run before any byte is written.
 */
#include "tileservice/tile_crypt.h"

#include <atomic>
#include <numeric>
#include <utility>

#include "platform/foundation/exception.h"
#include "tileservice/tile_cipher_keys.h"

namespace krvcore::cachestorage {
namespace {

// Relaxed atomics: written once at start-up and read by every tile queue afterwards.
std::atomic<uint8_t> gLoadedKey[KRVTileCrypt::kLoadedKeyLength];
// LoadKey sets this after the key bytes with a sequentially consistent store, so a thread that
// reads it as true also sees the bytes stored before it.
std::atomic<bool> gKeyLoaded{false};

enum class MixForm { kFiveField, kFourField };

// Each mixed byte adds the loaded and the built-in byte and XORs the form's mix byte.
void MixedKey(MixForm form, uint8_t output[KRVTileCrypt::kLoadedKeyLength]) {
  const uint8_t* mix = form == MixForm::kFiveField ? keys::kFiveFieldMix : keys::kFourFieldMix;
  for (size_t n = 0; n < KRVTileCrypt::kLoadedKeyLength; ++n) {
    // The addition wraps at 256: a loaded byte of 200 plus a built-in byte of 100 gives 44 before
    // the XOR.
    const auto sum = static_cast<uint8_t>(gLoadedKey[n].load(std::memory_order_relaxed) +
                                          keys::kBuiltInKeyPart[n]);
    output[n] = static_cast<uint8_t>(sum ^ mix[n]);
  }
}

void PutBigEndian(uint8_t* out, uint64_t value, int bytes) {
  // Fills from the last byte backwards: 0x01020304 written as 4 bytes gives 01 02 03 04.
  for (int k = bytes - 1; k >= 0; --k) {
    out[k] = static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
}

void CheckRange(size_t length, unsigned long offset, unsigned long count) {
  // The check uses a subtraction so that offset plus count cannot overflow. With length 10, offset
  // 8 and count 3 it fails because 3 > 2, while offset 10 with count 0 passes.
  if (offset > length || count > length - offset) {
    throw platform::Exception(platform::kRangeException, "KRVTileCrypt: range outside the data");
  }
}

}  // namespace

void KRVTileCrypt::LoadKey(const void* key, size_t length) {
  // Validation comes before any store, so a rejected key leaves the previously loaded bytes as
  // they were.
  if (key == nullptr || length != kLoadedKeyLength) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "KRVTileCrypt::LoadKey needs a 16-byte key");
  }
  const auto* bytes = static_cast<const uint8_t*>(key);
  for (size_t n = 0; n < kLoadedKeyLength; ++n) {
    gLoadedKey[n].store(bytes[n], std::memory_order_relaxed);
  }
  gKeyLoaded.store(true);
}

void KRVTileCrypt::ClearKey() {
  for (auto& byte : gLoadedKey) byte.store(0, std::memory_order_relaxed);
  gKeyLoaded.store(false);
}

bool KRVTileCrypt::IsKeyLoaded() { return gKeyLoaded.load(); }

void KRVTileCrypt::GenerateKeyForTile(int32_t x, int32_t y, int32_t zoom, int32_t protocolVersion,
                                      int32_t tileVersion, uint8_t output[kTileKeyLength]) {
  MixedKey(MixForm::kFiveField, output);
  // The cast to uint32_t keeps the two's-complement bits, so x = -1 is written as ff ff ff ff.
  PutBigEndian(output + 16, static_cast<uint32_t>(x), 4);
  PutBigEndian(output + 20, static_cast<uint32_t>(y), 4);
  PutBigEndian(output + 24, static_cast<uint32_t>(zoom), 4);
  const int32_t protocol = protocolVersion < keys::kMinimumProtocolVersion ? 0 : protocolVersion;
  // Only the low 16 bits are kept: a protocol version of 70000 is written as 4464 (0x1170).
  PutBigEndian(output + 28, static_cast<uint16_t>(protocol), 2);
  PutBigEndian(output + 30, static_cast<uint16_t>(tileVersion), 2);
}

void KRVTileCrypt::GenerateKeyForTile(int32_t x, int32_t y, int32_t zoom, int32_t version,
                                      uint8_t output[kTileKeyLength]) {
  MixedKey(MixForm::kFourField, output);
  PutBigEndian(output + 16, static_cast<uint32_t>(x), 4);
  PutBigEndian(output + 20, static_cast<uint32_t>(y), 4);
  PutBigEndian(output + 24, static_cast<uint32_t>(zoom), 4);
  PutBigEndian(output + 28, static_cast<uint32_t>(version), 4);
}

void KRVTileCrypt::GenerateKey40ForTile(int32_t x, int32_t y, int32_t zoom, int32_t protocolVersion,
                                        int32_t tileVersion, int64_t tileHashKey,
                                        uint8_t output[kTileKey40Length]) {
  GenerateKeyForTile(x, y, zoom, protocolVersion, tileVersion, output);
  PutBigEndian(output + 32, static_cast<uint64_t>(tileHashKey), 8);
}

KRVTileCrypt::KRVTileCrypt(const void* key, unsigned long keyLength, unsigned long skip) {
  if (key == nullptr || keyLength == 0) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "KRVTileCrypt needs a key of at least one byte");
  }
  const auto* bytes = static_cast<const uint8_t*>(key);
  std::iota(s_.begin(), s_.end(), 0);
  uint32_t j = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    // Key bytes repeat cyclically over the 256 steps, so any length of at least one byte works; a
    // 40-byte key is cycled through 6.4 times.
    j = (j + s_[n] + bytes[n % keyLength]) & 0xff;
    std::swap(s_[n], s_[j]);
  }
  Skip(skip);
}

KRVTileCrypt::KRVTileCrypt(const signed char* key, unsigned long skip)
    : KRVTileCrypt(key, kTileKeyLength, skip) {}

uint8_t KRVTileCrypt::NextByte() {
  i_ = (i_ + 1) & 0xff;
  j_ = (j_ + s_[i_]) & 0xff;
  std::swap(s_[i_], s_[j_]);
  // i_ and j_ start at 0 in every new object, so two objects built from the same key and skip
  // produce the same keystream.
  return s_[(s_[i_] + s_[j_]) & 0xff];
}

void KRVTileCrypt::Skip(unsigned long count) {
  for (unsigned long k = 0; k < count; ++k) NextByte();
}

void KRVTileCrypt::Crypt(const void* input, unsigned long inputOffset, void* output,
                         unsigned long outputOffset, unsigned long count) {
  const auto* in = static_cast<const uint8_t*>(input) + inputOffset;
  auto* out = static_cast<uint8_t*>(output) + outputOffset;
  for (unsigned long k = 0; k < count; ++k) out[k] = in[k] ^ NextByte();
}

void KRVTileCrypt::Crypt(void* buffer, unsigned long offset, unsigned long count) {
  Crypt(buffer, offset, buffer, offset, count);
}

void KRVTileCrypt::CryptMutableData(platform::MutableData& data, unsigned long offset,
                                    unsigned long count) {
  CheckRange(data.size(), offset, count);
  if (count > 0) Crypt(data.mutableBytes(), offset, count);
}

platform::Data KRVTileCrypt::ObfuscationFast(const platform::Data& data, size_t offset) {
  // A count of 0 checks only the offset, so an offset equal to the size is allowed and yields
  // empty data.
  CheckRange(data.size(), offset, 0);
  uint8_t mixed[kLoadedKeyLength];
  MixedKey(MixForm::kFiveField, mixed);
  const uint8_t key = mixed[keys::kObfuscationByteIndex];
  platform::MutableData output(data.size() - offset);
  const uint8_t* in = data.bytes() + offset;
  uint8_t* out = output.mutableBytes();
  for (size_t k = 0; k < output.size(); ++k) out[k] = in[k] ^ key;
  return output.take();
}

}  // namespace krvcore::cachestorage
