#pragma once

#include "tiles/tile_cipher.h"

// The tile reader's descrambling step on the tile cipher's fast variant, with the key the
// service graph loaded. The tile services hand one to the reader.
class KRVTileCryptCipher : public KRVTileCipher {
 public:
  // Nothing when no key is loaded (the bytes could only come out wrong) or the offset lies
  // past the data.
  std::optional<platform::Data> descrambledData(const platform::Data& data,
                                                size_t offset) const override;
};
