/*
 * Computes the CRC-32 kept beside each stored blob, over the record's key fields and then its
 * bytes. Every integer goes in as eight little-endian bytes.
 */
#include "platform/store/blob_checksum.h"

#include <zlib.h>

#include <cstddef>

namespace platform {
namespace {

uLong Update(uLong crc, const void* bytes, size_t size) {
  // zlib takes at most a uInt at a time.
  const auto* data = static_cast<const Bytef*>(bytes);
  while (size > 0) {
    // Caps each zlib call at 2^30 bytes, so a 3 GiB buffer takes three calls.
    const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return crc;
}

uLong UpdateNumber(uLong crc, int64_t value) {
  // Little-endian whatever the machine, so a store means the same everywhere.
  unsigned char bytes[8];
  for (int n = 0; n < 8; ++n) bytes[n] = static_cast<unsigned char>(uint64_t(value) >> (8 * n));
  return Update(crc, bytes, sizeof bytes);
}

}  // namespace

int64_t TileBlobChecksum(int64_t type, int64_t zoom, int64_t xCoord, int64_t yCoord,
                         const Data& bytes) {
  // zlib's starting CRC value.
  uLong crc = crc32(0, Z_NULL, 0);
  for (int64_t value : {type, zoom, xCoord, yCoord}) crc = UpdateNumber(crc, value);
  // The CRC fits in 32 bits, so the int64_t is never negative.
  return static_cast<int64_t>(Update(crc, bytes.bytes(), bytes.size()));
}

int64_t ObjectBlobChecksum(int64_t type, std::string_view name, const Data& bytes) {
  uLong crc = UpdateNumber(crc32(0, Z_NULL, 0), type);
  // The name's length comes first, so name "ab" with bytes "c" differs from name "a" with bytes
  // "bc".
  crc = UpdateNumber(crc, static_cast<int64_t>(name.size()));
  crc = Update(crc, name.data(), name.size());
  return static_cast<int64_t>(Update(crc, bytes.bytes(), bytes.size()));
}

}  // namespace platform
