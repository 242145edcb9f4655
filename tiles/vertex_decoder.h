#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/point_2d.h"
#include "model/point_3d.h"

class KRVWireContext;

// Vertex blob encodings of the tile options.
inline constexpr int32_t kKRVVertexEncodingNone = 0;
inline constexpr int32_t kKRVVertexEncodingEncodingVarInt = 1;
inline constexpr int32_t kKRVVertexEncodingEncodingSequentialFixed16 = 2;
inline constexpr int32_t kKRVVertexEncodingEncodingDeltaVarInt = 3;

namespace krvcore::model {

enum VertexType : int { kVertexType2D = 0, kVertexType3D = 1 };

// Decoded vertices farther from the origin than this (in either axis) are not world points; a
// tile may reach a little past the world's edge, never a whole world past it.
inline constexpr int64_t kMaxWorldVertexMagnitude = int64_t{1} << 30;

// Reads the vertices of one tile-local blob and turns them into world units: y flipped against
// the tile edge, scaled by the resolution and zoom shift, moved to the tile's south-west corner.
// All of it in 64 bits, so that garbage values cannot wrap into plausible points; a vertex whose
// result leaves the world range is skipped and counted in dropped_count(). The vertex count of a
// varint blob takes a pass over its bytes, made only when asked for (vertex_count(), or the
// first Next call). AppendWorldPoints2D and AppendWorldPoints3D decode in one pass straight into
// the destination, sized beforehand to the vertices the blob holds (a sweep that counts varint
// ends, without decoding), and give the same points and the same dropped count.
class VertexDecoder {
 public:
  VertexDecoder(const uint8_t* blob, size_t length, VertexType type, const KRVWireContext& context);

  // False when no vertex is left.
  bool NextWorldPoint2D(Point2D* out);
  bool NextWorldPoint3D(Point3D* out);
  // Appends every vertex left; answers how many were appended.
  size_t AppendWorldPoints2D(std::vector<Point2D>* out);
  size_t AppendWorldPoints3D(std::vector<Point3D>* out);

  size_t vertex_count() const;
  size_t dropped_count() const { return dropped_; }

  // The resolution shift s of a resolution code (1..6); 0 for any other code.
  static int ResolutionShift(int32_t code);
  static size_t FindVertexCount(const uint8_t* blob, size_t length, VertexType type,
                                int32_t encoding);
  // Bytes whose top bit is clear: each ends one varint.
  static size_t CountVarInts(const uint8_t* blob, size_t length);

 private:
  // The raw tile-local values of the next vertex; false when the blob cannot supply them.
  bool ReadRaw(int64_t* values, int dimensions);
  bool ReadZigZag(int64_t* value);
  bool ToWorld(const int64_t* raw, int dimensions, int64_t* world) const;
  void Count() const;
  template <int D, class Point>
  size_t AppendAll(std::vector<Point>* out);

  const uint8_t* cursor_;
  const uint8_t* end_;
  int32_t encoding_;
  int dimensions_ = 2;
  mutable bool counted_ = true;
  mutable size_t vertex_count_ = 0;
  mutable size_t left_ = 0;
  size_t dropped_ = 0;
  int64_t sums_[3] = {0, 0, 0};
  int64_t southwest_x_ = 0;
  int64_t southwest_y_ = 0;
  int64_t edge_ = 0;
  int total_shift_ = 0;
};

// World-based blobs: latitude then longitude per vertex, little-endian int32 in 10^-7 degrees.
class LatLngVertexDecoder {
 public:
  LatLngVertexDecoder(const uint8_t* blob, size_t length, const KRVWireContext& context);
  bool NextWorldPoint2D(Point2D* out);
  bool AtEnd() const { return left_ == 0; }
  size_t vertex_count() const { return vertex_count_; }

 private:
  const uint8_t* cursor_;
  size_t vertex_count_;
  size_t left_;
};

// Every vertex of a blob as world points (through the lat/lng decoder for world-based contexts).
std::vector<Point2D> MakePoint2DVectorFromVertexData(const uint8_t* blob, size_t length,
                                                     const KRVWireContext& context);
std::vector<Point3D> MakePoint3DVectorFromVertexData(const uint8_t* blob, size_t length,
                                                     const KRVWireContext& context);
// The first vertex, or (0, 0) when the blob holds none.
Point2D MakePoint2DFromUWFData(const uint8_t* blob, size_t length, const KRVWireContext& context);

}  // namespace krvcore::model
