#include "tileservice/tile_crypt_cipher.h"

#include "tileservice/tile_crypt.h"

std::optional<platform::Data> KRVTileCryptCipher::descrambledData(const platform::Data& data,
                                                                  size_t offset) const {
  using krvcore::cachestorage::KRVTileCrypt;
  if (!KRVTileCrypt::IsKeyLoaded() || offset > data.size()) return std::nullopt;
  return KRVTileCrypt::ObfuscationFast(data, offset);
}
