#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/foundation/data.h"

namespace krvcore::cachestorage {

// The tile cipher: RC4 with a per-tile key. The servers encipher vector tile payloads with it;
// it is obfuscation, not security, and stays RC4 because that is what the servers speak.
// Enciphering and deciphering are the same operation.
//
// A cipher state is made for one deciphering call and dropped after it; any number of threads
// decipher at once, each with its own state. The loaded key part is written once at start-up,
// before the tile queues run, and only read afterwards.
class KRVTileCrypt {
 public:
  static constexpr size_t kLoadedKeyLength = 16;
  static constexpr size_t kTileKeyLength = 32;
  static constexpr size_t kTileKey40Length = 40;

  // Copies the key bytes into the loaded key part; a length other than 16 raises
  // NSInvalidArgumentException and loads nothing.
  static void LoadKey(const void* key, size_t length);
  // Zeroes the loaded key part.
  static void ClearKey();
  // Whether a key was loaded (and not cleared since).
  static bool IsKeyLoaded();

  // The 32-byte five-field key: mixed key, x, y, zoom (int32), protocol version (16 bits, 0
  // below the minimum) and tile version (16 bits), big-endian.
  static void GenerateKeyForTile(int32_t x, int32_t y, int32_t zoom, int32_t protocolVersion,
                                 int32_t tileVersion, uint8_t output[kTileKeyLength]);
  // The 32-byte four-field key: the four-field mixed key, then x, y, zoom and version as int32,
  // big-endian.
  static void GenerateKeyForTile(int32_t x, int32_t y, int32_t zoom, int32_t version,
                                 uint8_t output[kTileKeyLength]);
  // The five-field key followed by the tile hash key, big-endian.
  static void GenerateKey40ForTile(int32_t x, int32_t y, int32_t zoom, int32_t protocolVersion,
                                   int32_t tileVersion, int64_t tileHashKey,
                                   uint8_t output[kTileKey40Length]);

  // The RC4 key schedule over keyLength bytes (at least one, else NSInvalidArgumentException),
  // then skip bytes of keystream discarded.
  KRVTileCrypt(const void* key, unsigned long keyLength, unsigned long skip);
  // The same over a 32-byte key.
  KRVTileCrypt(const signed char* key, unsigned long skip);

  // Advances the keystream without output.
  void Skip(unsigned long count);
  // output[outputOffset + k] = input[inputOffset + k] XOR the next keystream byte, k < count.
  void Crypt(const void* input, unsigned long inputOffset, void* output, unsigned long outputOffset,
             unsigned long count);
  // The same in place.
  void Crypt(void* buffer, unsigned long offset, unsigned long count);
  // In place over the data's bytes; a range outside them raises NSRangeException and changes
  // nothing.
  void CryptMutableData(platform::MutableData& data, unsigned long offset, unsigned long count);

  // The fast variant: the bytes from the offset to the end, each XORed with one byte of the
  // five-field mixed key. An offset past the end raises NSRangeException.
  static platform::Data ObfuscationFast(const platform::Data& data, size_t offset);

 private:
  uint8_t NextByte();

  uint32_t i_ = 0;
  uint32_t j_ = 0;
  std::array<uint8_t, 256> s_;
};

}  // namespace krvcore::cachestorage
