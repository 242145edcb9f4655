#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

// The checksum a store keeps beside each blob of bytes: a CRC-32 of the owning record's key and
// the bytes. SQLite checks the structure of its pages but not what a row holds, so a flipped
// byte inside a row, or a blob row now read for another record, shows only here; a record
// whose checksum does not match is damaged and its bytes are never handed out.
int64_t TileBlobChecksum(int64_t type, int64_t zoom, int64_t xCoord, int64_t yCoord,
                         const Data& bytes);
int64_t ObjectBlobChecksum(int64_t type, std::string_view name, const Data& bytes);

}  // namespace platform
