#include "tiles/vertex_decoder.h"

#include <algorithm>
#include <cstring>

#include "tiles/wire_context.h"

namespace krvcore::model {

namespace {

// Values this large are garbage however far they are shifted; stopping here keeps every later
// shift inside 64 bits.
constexpr int64_t kMaxRawMagnitude = int64_t{1} << 40;

int16_t ReadLittleEndian16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t ReadLittleEndian32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}

bool InWorldRange(int64_t v) {
  return v >= -kMaxWorldVertexMagnitude && v <= kMaxWorldVertexMagnitude;
}

int64_t ZigZag(uint64_t raw) {
  const auto n = static_cast<uint32_t>(raw);
  return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1));
}

// The general case of ReadZigZagAt, out of line: a varint of any length the bytes allow.
[[gnu::noinline]] bool ReadLongZigZagAt(const uint8_t*& p, const uint8_t* end, int64_t* value) {
  uint64_t raw = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (p >= end) return false;
    const uint8_t byte = *p++;
    if (shift < 64) raw |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      *value = ZigZag(raw);
      return true;
    }
  }
  return false;
}

// One protocol-buffer varint of at most ten bytes, of which the low 32 bits count, as zigzag;
// false (the cursor moved on) when the bytes end or the varint runs past ten bytes. Tile-local
// values and their differences take one or two bytes, read here without a loop.
[[gnu::always_inline]] inline bool ReadZigZagAt(const uint8_t*& p, const uint8_t* end,
                                                int64_t* value) {
  if (end - p >= 2) {
    const uint8_t first = p[0];
    if (first < 0x80) {
      *value = ZigZag(first);
      p += 1;
      return true;
    }
    if (p[1] < 0x80) {
      *value = ZigZag((first & 0x7Fu) | (uint32_t{p[1]} << 7));
      p += 2;
      return true;
    }
  } else if (p < end && *p < 0x80) {
    *value = ZigZag(*p++);
    return true;
  }
  return ReadLongZigZagAt(p, end, value);
}

}  // namespace

int VertexDecoder::ResolutionShift(int32_t code) {
  switch (code) {
    case 1:
      return 0;
    case 2:
      return 2;
    case 3:
      return 1;
    case 4:
      return -1;
    case 5:
      return -2;
    case 6:
      return -3;
    default:
      return 0;
  }
}

size_t VertexDecoder::CountVarInts(const uint8_t* blob, size_t length) {
  // The bytes that continue a varint, counted in blocks small enough for a one-byte sum, which
  // the compiler adds many bytes at a time.
  size_t continuing = 0;
  for (size_t done = 0; done < length;) {
    const size_t block = std::min<size_t>(length - done, 255);
    uint8_t sum = 0;
    for (size_t i = 0; i < block; ++i) sum += blob[done + i] >> 7;
    continuing += sum;
    done += block;
  }
  return length - continuing;
}

size_t VertexDecoder::FindVertexCount(const uint8_t* blob, size_t length, VertexType type,
                                      int32_t encoding) {
  const size_t dimensions = type == kVertexType3D ? 3 : 2;
  switch (encoding) {
    case kKRVVertexEncodingEncodingVarInt:
    case kKRVVertexEncodingEncodingDeltaVarInt:
      return CountVarInts(blob, length) / dimensions;
    case kKRVVertexEncodingEncodingSequentialFixed16:
      return length / (2 * dimensions);
    default:
      return 0;
  }
}

VertexDecoder::VertexDecoder(const uint8_t* blob, size_t length, VertexType type,
                             const KRVWireContext& context)
    : cursor_(blob), end_(blob + length), encoding_(context.vertexEncoding()) {
  const auto& coords = context.tileCoords();
  if (blob == nullptr || !coords) return;
  dimensions_ = type == kVertexType3D ? 3 : 2;
  counted_ = false;
  const int s = ResolutionShift(context.vertexResolution());
  edge_ = int64_t{1} << (12 - s);
  total_shift_ = s + coords->scaleShift();
  southwest_x_ = coords->southwestX();
  southwest_y_ = coords->southwestY();
}

void VertexDecoder::Count() const {
  if (counted_) return;
  counted_ = true;
  vertex_count_ = FindVertexCount(cursor_, static_cast<size_t>(end_ - cursor_),
                                  dimensions_ == 3 ? kVertexType3D : kVertexType2D, encoding_);
  left_ = vertex_count_;
}

size_t VertexDecoder::vertex_count() const {
  Count();
  return vertex_count_;
}

bool VertexDecoder::ReadZigZag(int64_t* value) { return ReadZigZagAt(cursor_, end_, value); }

bool VertexDecoder::ReadRaw(int64_t* values, int dimensions) {
  switch (encoding_) {
    case kKRVVertexEncodingEncodingSequentialFixed16:
      if (end_ - cursor_ < 2 * dimensions) return false;
      for (int i = 0; i < dimensions; ++i, cursor_ += 2) values[i] = ReadLittleEndian16(cursor_);
      return true;
    case kKRVVertexEncodingEncodingVarInt:
      for (int i = 0; i < dimensions; ++i) {
        if (!ReadZigZag(&values[i])) return false;
      }
      return true;
    case kKRVVertexEncodingEncodingDeltaVarInt:
      for (int i = 0; i < dimensions; ++i) {
        int64_t delta = 0;
        if (!ReadZigZag(&delta)) return false;
        // Running sums stay bounded so a long run of large deltas cannot overflow.
        sums_[i] += delta;
        if (sums_[i] > kMaxRawMagnitude) sums_[i] = kMaxRawMagnitude;
        if (sums_[i] < -kMaxRawMagnitude) sums_[i] = -kMaxRawMagnitude;
        values[i] = sums_[i];
      }
      return true;
    default:
      return false;
  }
}

// Inlined into the decoding loops, where the dimensions are a constant.
[[gnu::always_inline]] inline bool VertexDecoder::ToWorld(const int64_t* raw, int dimensions,
                                                          int64_t* world) const {
  int64_t local[3] = {raw[0], edge_ - raw[1], dimensions == 3 ? raw[2] : 0};
  for (int i = 0; i < dimensions; ++i) {
    if (local[i] > kMaxRawMagnitude || local[i] < -kMaxRawMagnitude) return false;
    // Arithmetic shifts on 64-bit values that cannot overflow (|local| <= 2^40, shift <= 20).
    local[i] =
        total_shift_ >= 0 ? local[i] * (int64_t{1} << total_shift_) : local[i] >> -total_shift_;
  }
  world[0] = southwest_x_ + local[0];
  world[1] = southwest_y_ + local[1];
  world[2] = local[2];
  for (int i = 0; i < dimensions; ++i) {
    if (!InWorldRange(world[i])) return false;
  }
  return true;
}

// One pass: the vertices are read until the bytes give out. The count a counting pass would
// have found is the vertices read plus, when a read fails, the whole vertices that the varints
// left from there would make (none for a trailing partial vertex; the rest of the blob after a
// varint too long to read), which are dropped as the counted decoding drops them.
template <int D, class Point>
size_t VertexDecoder::AppendAll(std::vector<Point>* out) {
  const size_t before = out->size();
  if (counted_) {
    Point p;
    if constexpr (D == 2) {
      while (NextWorldPoint2D(&p)) out->push_back(p);
    } else {
      while (NextWorldPoint3D(&p)) out->push_back(p);
    }
    return out->size() - before;
  }
  counted_ = true;
  const bool fixed16 = encoding_ == kKRVVertexEncodingEncodingSequentialFixed16;
  const bool delta = encoding_ == kKRVVertexEncodingEncodingDeltaVarInt;
  if (!fixed16 && !delta && encoding_ != kKRVVertexEncodingEncodingVarInt) {
    vertex_count_ = 0;
    left_ = 0;
    return 0;
  }
  // Room for exactly the vertices the bytes hold (a sweep that only counts the bytes ending a
  // varint, far cheaper than decoding them), so that the points are written once and a decoded
  // tile keeps no spare capacity.
  const auto length = static_cast<size_t>(end_ - cursor_);
  out->reserve(before + (fixed16 ? length / (2 * D) : CountVarInts(cursor_, length) / D));
  // The state in locals for the loop; written back at the end.
  const uint8_t* p = cursor_;
  const uint8_t* const end = end_;
  int64_t sums[3] = {sums_[0], sums_[1], sums_[2]};
  size_t read = 0;
  size_t dropped = 0;
  for (;;) {
    int64_t raw[3] = {0, 0, 0};
    int got = 0;
    if (fixed16) {
      if (end - p < 2 * D) break;
      for (int i = 0; i < D; ++i, p += 2) raw[i] = ReadLittleEndian16(p);
      got = D;
    } else {
      // Differences become running sums, bounded so a long run of large deltas cannot overflow.
      auto take = [&](int i, int64_t value) {
        if (delta) {
          sums[i] = std::clamp(sums[i] + value, -kMaxRawMagnitude, kMaxRawMagnitude);
          value = sums[i];
        }
        raw[i] = value;
      };
      // Small values and differences fill a vertex with one byte each, read at once.
      uint8_t high = 0x80;
      if (end - p >= D) {
        high = 0;
        for (int i = 0; i < D; ++i) high |= p[i];
      }
      if (high < 0x80) {
        for (; got < D; ++got) take(got, ZigZag(*p++));
      }
      for (; got < D; ++got) {
        int64_t value = 0;
        if (!ReadZigZagAt(p, end, &value)) break;
        take(got, value);
      }
      if (got < D) {
        const size_t whole =
            (static_cast<size_t>(got) + CountVarInts(p, static_cast<size_t>(end - p))) / D;
        dropped += whole;
        read += whole;
        break;
      }
    }
    ++read;
    int64_t world[3];
    if (!ToWorld(raw, D, world)) {
      ++dropped;
      continue;
    }
    if constexpr (D == 2) {
      out->push_back({static_cast<int32_t>(world[0]), static_cast<int32_t>(world[1])});
    } else {
      Point q;
      q.x = static_cast<int32_t>(world[0]);
      q.y = static_cast<int32_t>(world[1]);
      q.z = static_cast<int32_t>(world[2]);
      out->push_back(q);
    }
  }
  cursor_ = p;
  for (int i = 0; i < 3; ++i) sums_[i] = sums[i];
  dropped_ += dropped;
  vertex_count_ = read;
  left_ = 0;
  return out->size() - before;
}

size_t VertexDecoder::AppendWorldPoints2D(std::vector<Point2D>* out) { return AppendAll<2>(out); }

size_t VertexDecoder::AppendWorldPoints3D(std::vector<Point3D>* out) { return AppendAll<3>(out); }

bool VertexDecoder::NextWorldPoint2D(Point2D* out) {
  Count();
  while (left_ > 0) {
    --left_;
    int64_t raw[2];
    int64_t world[3];
    if (!ReadRaw(raw, 2)) {
      dropped_ += left_ + 1;
      left_ = 0;
      return false;
    }
    if (!ToWorld(raw, 2, world)) {
      ++dropped_;
      continue;
    }
    *out = {static_cast<int32_t>(world[0]), static_cast<int32_t>(world[1])};
    return true;
  }
  return false;
}

bool VertexDecoder::NextWorldPoint3D(Point3D* out) {
  Count();
  while (left_ > 0) {
    --left_;
    int64_t raw[3];
    int64_t world[3];
    if (!ReadRaw(raw, 3)) {
      dropped_ += left_ + 1;
      left_ = 0;
      return false;
    }
    if (!ToWorld(raw, 3, world)) {
      ++dropped_;
      continue;
    }
    out->x = static_cast<int32_t>(world[0]);
    out->y = static_cast<int32_t>(world[1]);
    out->z = static_cast<int32_t>(world[2]);
    return true;
  }
  return false;
}

LatLngVertexDecoder::LatLngVertexDecoder(const uint8_t* blob, size_t length, const KRVWireContext&)
    : cursor_(blob), vertex_count_(blob ? length / 8 : 0), left_(vertex_count_) {}

bool LatLngVertexDecoder::NextWorldPoint2D(Point2D* out) {
  if (left_ == 0) return false;
  --left_;
  const int32_t latitude = ReadLittleEndian32(cursor_);
  const int32_t longitude = ReadLittleEndian32(cursor_ + 4);
  cursor_ += 8;
  *out = Point2D::MakeWithLatLong(latitude * 1e-7, longitude * 1e-7);
  return true;
}

std::vector<Point2D> MakePoint2DVectorFromVertexData(const uint8_t* blob, size_t length,
                                                     const KRVWireContext& context) {
  std::vector<Point2D> points;
  Point2D p;
  if (context.hasWorldBasedCoordinates()) {
    LatLngVertexDecoder decoder(blob, length, context);
    points.reserve(decoder.vertex_count());
    while (decoder.NextWorldPoint2D(&p)) points.push_back(p);
  } else {
    VertexDecoder decoder(blob, length, kVertexType2D, context);
    decoder.AppendWorldPoints2D(&points);
  }
  return points;
}

std::vector<Point3D> MakePoint3DVectorFromVertexData(const uint8_t* blob, size_t length,
                                                     const KRVWireContext& context) {
  std::vector<Point3D> points;
  VertexDecoder decoder(blob, length, kVertexType3D, context);
  decoder.AppendWorldPoints3D(&points);
  return points;
}

Point2D MakePoint2DFromUWFData(const uint8_t* blob, size_t length, const KRVWireContext& context) {
  Point2D p;
  if (context.hasWorldBasedCoordinates()) {
    LatLngVertexDecoder decoder(blob, length, context);
    if (decoder.NextWorldPoint2D(&p)) return p;
  } else {
    VertexDecoder decoder(blob, length, kVertexType2D, context);
    if (decoder.NextWorldPoint2D(&p)) return p;
  }
  return {};
}

}  // namespace krvcore::model
