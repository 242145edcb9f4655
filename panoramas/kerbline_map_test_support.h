#pragma once

// Builds depth and panorama map blobs for tests: the little-endian layout written byte by byte,
// then deflated by zlib itself in either framing. Header-only, used only by test binaries and
// the demo's map server.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/data.h"

namespace kerbline_test {

enum class Framing { kZlib, kGzip };

struct MapBlob {
  int headerSize = 8;
  int numberOfItems = 0;
  int width = 0;
  int height = 0;
  int dataOffset = 8;
  std::vector<uint8_t> cells;     // width x height item numbers, row by row
  std::vector<uint8_t> itemData;  // what follows the cells

  void AddFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) itemData.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void AddText(const std::string& text) {
    itemData.insert(itemData.end(), text.begin(), text.end());
  }

  std::vector<uint8_t> Raw() const {
    std::vector<uint8_t> raw;
    auto u16 = [&](int v) {
      raw.push_back(static_cast<uint8_t>(v & 0xff));
      raw.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    };
    raw.push_back(static_cast<uint8_t>(headerSize));
    u16(numberOfItems);
    u16(width);
    u16(height);
    raw.push_back(static_cast<uint8_t>(dataOffset));
    for (int i = 8; i < dataOffset; ++i) raw.push_back(0xEE);
    raw.insert(raw.end(), cells.begin(), cells.end());
    raw.insert(raw.end(), itemData.begin(), itemData.end());
    return raw;
  }
};

inline platform::Data Deflate(const std::vector<uint8_t>& raw, Framing framing) {
  z_stream stream{};
  const int windowBits = framing == Framing::kGzip ? 15 + 16 : 15;
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return platform::Data();
  }
  std::vector<uint8_t> out(deflateBound(&stream, raw.size()) + 32);
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return platform::Data(std::move(out));
}

inline platform::Data Blob(const MapBlob& blob, Framing framing = Framing::kZlib) {
  return Deflate(blob.Raw(), framing);
}

// A depth map of w x h cells where every cell names plane 1 = (a, b, c, d); plane 0 is zero.
inline MapBlob UniformDepthBlob(int w, int h, float a, float b, float c, float d) {
  MapBlob blob;
  blob.numberOfItems = 2;
  blob.width = w;
  blob.height = h;
  blob.cells.assign(static_cast<size_t>(w) * h, 1);
  for (int i = 0; i < 4; ++i) blob.AddFloat(0);
  for (float v : {a, b, c, d}) blob.AddFloat(v);
  return blob;
}

}  // namespace kerbline_test
