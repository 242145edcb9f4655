/*
 * Each builder returns a finished value and keeps no state: the encoders append bytes to a vector
 * and wrap it in platform::Data, while Options, Coords and Context assemble the wire context from
 * which a decoder takes its encoding, resolution and tile position.
 */
#pragma once

// Builders for small synthetic vector tiles in tests: vertex blobs in the wire encodings, tile
// options and records, all made with the project's own message classes and deflate.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/data.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "tiles/tile_coords.h"
#include "tiles/vector_tile.h"
#include "tiles/wire_context.h"

namespace vector_tile_test {

using Local = std::pair<int32_t, int32_t>;

// Base-128 varint, low seven bits first, the top bit set on every byte but the last; 300 becomes
// 0xAC 0x02.
inline void AppendVarint(uint64_t v, std::vector<uint8_t>* out) {
  while (v >= 0x80) {
    out->push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<uint8_t>(v));
}

inline void AppendZigZag(int32_t v, std::vector<uint8_t>* out) {
  // Zigzag folds the sign into the low bit so small magnitudes stay short: 0, -1, 1, -2 become 0,
  // 1, 2, 3.
  AppendVarint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31), out);
}

// Encoding 1: absolute zigzag varints.
inline platform::Data VarIntBlob(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> bytes;
  for (int32_t v : values) AppendZigZag(v, &bytes);
  return platform::Data(std::move(bytes));
}

inline platform::Data VarIntPoints(std::initializer_list<Local> points) {
  std::vector<uint8_t> bytes;
  // x then y for each point, interleaved, in the order the 2D decoders read them.
  for (auto [x, y] : points) {
    AppendZigZag(x, &bytes);
    AppendZigZag(y, &bytes);
  }
  return platform::Data(std::move(bytes));
}

// Encoding 2: little-endian 16-bit values.
inline platform::Data Fixed16Blob(std::initializer_list<int16_t> values) {
  std::vector<uint8_t> bytes;
  for (int16_t v : values) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    // Low byte first; the unsigned cast keeps the shift from pulling in sign bits.
    bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  return platform::Data(std::move(bytes));
}

inline std::shared_ptr<KRVx_TVBCTileOptions> Options(int32_t encoding, int32_t resolution) {
  auto options = KRVx_TVBCTileOptions::message();
  // Codes are cast without checks, so tests can pass codes outside the listed ones, such as
  // encoding 0.
  options->setVertexEncoding(static_cast<KRVx_TVBCVertexEncoding>(encoding));
  options->setVertexResolution(static_cast<KRVx_TVBCVertexResolution>(resolution));
  return options;
}

inline std::shared_ptr<const KRVTileCoords> Coords(int32_t zoom, int32_t x, int32_t y) {
  return std::make_shared<const KRVTileCoords>(zoom, x, y);
}

inline KRVWireContext Context(std::shared_ptr<const KRVTileCoords> coords, int32_t encoding = 1,
                              int32_t resolution = 1) {
  // Encoding and resolution default to code 1: absolute varints at resolution shift 0.
  return KRVWireContext(std::move(coords), Options(encoding, resolution), nullptr);
}

// A record as the tile service stores it: header, then the raw-deflated message.
inline platform::Data Record(const KRVx_TVBCClientVectorTile& tile, int32_t edition = 7,
                             int32_t epoch = -1) {
  platform::MutableData out;
  KRVVectorTile::populateHeaderForEdition(edition, epoch, &out);
  out.append(*KRVx_qxb_dataByRawDeflatingData(tile.data()));
  return out.take();
}

}  // namespace vector_tile_test
