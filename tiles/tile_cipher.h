#pragma once

#include <cstddef>
#include <optional>

#include "platform/foundation/data.h"

// The descrambling step of the tile reader. The tile services own the cipher's key and constants
// and hand their implementation to the reader; the reader only needs this one call.
class KRVTileCipher {
 public:
  virtual ~KRVTileCipher() = default;
  // New bytes holding the descrambled data from offset to the end; nothing when the cipher
  // cannot run. The offset always lies within the data.
  virtual std::optional<platform::Data> descrambledData(const platform::Data& data,
                                                        size_t offset) const = 0;
};
