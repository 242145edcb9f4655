/*
 * Adapts KRVTileCrypt to the tile cipher calls. Protocol versions at or above the minimum use a
 * per-tile 40-byte key, and descrambledData uses the fast single-byte variant. Both read paths
 * return no result while no key is loaded or while the range falls outside the data.
 */
#include "tileservice/tile_crypt_cipher.h"

#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"

using krvcore::cachestorage::KRVTileCrypt;

bool KRVTileCryptCipher::usesPerTileKey(int32_t protocolVersion) {
  return protocolVersion >= krvcore::cachestorage::keys::kMinimumProtocolVersion;
}

void KRVTileCryptCipher::cryptTile(const KRVTileCipherFields& fields, platform::MutableData& data,
                                   size_t offset, size_t length) {
  uint8_t key[KRVTileCrypt::kTileKey40Length];
  KRVTileCrypt::GenerateKey40ForTile(fields.x, fields.y, fields.zoom, fields.protocolVersion,
                                     fields.tileVersion, fields.tileHashKey, key);
  // A fresh cipher state is built for each call and discards kTileKeystreamDiscard keystream bytes
  // before use; CryptMutableData raises if the range lies outside the data.
  KRVTileCrypt(key, sizeof key, kTileKeystreamDiscard).CryptMutableData(data, offset, length);
}

std::optional<platform::Data> KRVTileCryptCipher::descrambledData(const platform::Data& data,
                                                                  size_t offset) const {
  if (!KRVTileCrypt::IsKeyLoaded() || offset > data.size()) return std::nullopt;
  return KRVTileCrypt::ObfuscationFast(data, offset);
}

bool KRVTileCryptCipher::deciphersPerTile(int32_t protocolVersion) const {
  return usesPerTileKey(protocolVersion);
}

bool KRVTileCryptCipher::decryptTile(const KRVTileCipherFields& fields, platform::MutableData& data,
                                     size_t offset, size_t length) const {
  // Checking the range here, in the same subtraction form the cipher uses, turns an out-of-range
  // request into false instead of an exception.
  if (!KRVTileCrypt::IsKeyLoaded() || offset > data.size() || length > data.size() - offset)
    return false;
  cryptTile(fields, data, offset, length);
  return true;
}
