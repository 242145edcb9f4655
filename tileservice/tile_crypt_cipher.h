#pragma once

#include "tiles/tile_cipher.h"

// The tile reader's descrambling steps on the tile cipher, with the key the service graph loaded.
// The tile services hand one to the reader.
//
// Two paths, chosen by the record's protocol version (the high half of its edition):
// - at or above the key file's minimum protocol version, each tile is enciphered with its own
//   40-byte key (x, y, zoom, the protocol version, the tile version = the low half of the
//   edition, and the tile hash key = the tile type's flags), the first kTileKeystreamDiscard
//   keystream bytes dropped;
// - below it (and for records without an edition), the fast variant's one-byte scramble.
class KRVTileCryptCipher : public KRVTileCipher {
 public:
  // Keystream bytes dropped before a tile's own key enciphers anything: the first bytes of RC4
  // say most about its key.
  static constexpr unsigned long kTileKeystreamDiscard = 768;

  // Whether records of the protocol version take the per-tile path.
  static bool usesPerTileKey(int32_t protocolVersion);
  // Enciphers or deciphers (the same operation) [offset, offset + length) in place with the
  // tile's own key. The map server enciphers with it, the reader deciphers. Raises
  // NSRangeException for a range outside the data.
  static void cryptTile(const KRVTileCipherFields& fields, platform::MutableData& data,
                        size_t offset, size_t length);

  // Nothing when no key is loaded (the bytes could only come out wrong) or the offset lies
  // past the data.
  std::optional<platform::Data> descrambledData(const platform::Data& data,
                                                size_t offset) const override;
  bool deciphersPerTile(int32_t protocolVersion) const override;
  // False when no key is loaded.
  bool decryptTile(const KRVTileCipherFields& fields, platform::MutableData& data, size_t offset,
                   size_t length) const override;
};
