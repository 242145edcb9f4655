#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/data.h"

// What binds one tile's own key to the tile: its place, the protocol version and tile version of
// its record, and its hash key.
struct KRVTileCipherFields {
  int32_t x = 0;
  int32_t y = 0;
  int32_t zoom = 0;
  int32_t protocolVersion = 0;
  int32_t tileVersion = 0;
  int64_t tileHashKey = 0;
};

// The descrambling steps of the tile reader. The tile services own the cipher's key and constants
// and hand their implementation to the reader; the reader only decides which step a record takes.
class KRVTileCipher {
 public:
  virtual ~KRVTileCipher() = default;
  // New bytes holding the descrambled data from offset to the end; nothing when the cipher
  // cannot run. The offset always lies within the data.
  virtual std::optional<platform::Data> descrambledData(const platform::Data& data,
                                                        size_t offset) const = 0;
  // Whether records of this protocol version are enciphered tile by tile with a key of their
  // own (decryptTile) rather than descrambled by descrambledData.
  virtual bool deciphersPerTile(int32_t /*protocolVersion*/) const { return false; }
  // Deciphers [offset, offset + length) of the data in place with the tile's own key; false when
  // the cipher cannot run (the bytes are then left as they were). The range lies within the data.
  virtual bool decryptTile(const KRVTileCipherFields& /*fields*/, platform::MutableData& /*data*/,
                           size_t /*offset*/, size_t /*length*/) const {
    return false;
  }
};
