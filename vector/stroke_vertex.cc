/*
 * Packs stroke geometry into fixed-point GL vertex buffers. The two attribute tables describe the
 * layouts of the line vertex and zoom-span style records, and the factories build those buffers
 * empty. Emitters append vertices into an already mapped line buffer through AppendSlot. The
 * stippled emitters also append one float per vertex into a distance buffer, which they map on
 * construction and unmap on destruction. Each buffer checks its own capacity.
 */
#include "vector/stroke_vertex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/gl/gles.h"
#include "vector/stroke_shader.h"

namespace krvcore {
namespace vector {

namespace {

using Program = KRVStrokeShaderProgram;

// Entries follow the field order of KRVLineVertex: vector, origin, texture coordinate, two
// components each, 12 bytes per vertex.
const renderer::VertexAttribute kLineVertexAttributes[] = {
    {Program::kVectorAttribute, 2, GL_SHORT, 0, 0},
    {Program::kOriginAttribute, 2, GL_SHORT, 0, 0},
    {Program::kTextureCoord0Attribute, 2, GL_UNSIGNED_SHORT, 0, 0},
};

// Entries follow the field order of ZoomSpan. The texture-coordinate-2 attribute carries
// stipple_row and the packed-styles attribute carries the two half widths.
const renderer::VertexAttribute kZoomSpanAttributes[] = {
    {Program::kColorStartAttribute, 4, GL_UNSIGNED_BYTE, 1, 0},
    {Program::kColorEndAttribute, 4, GL_UNSIGNED_BYTE, 1, 0},
    {Program::kTextureCoord2Attribute, 1, GL_FLOAT, 0, 0},
    {Program::kPackedStylesAttribute, 2, GL_SHORT, 0, 0},
};

// Appends one element to a mapped buffer unless it is full; answers the slot or null.
template <typename T>
T* AppendSlot(renderer::SafeVBOWithAttributes<T>* buffer) {
  // The element count is the index of the next free slot. It is raised before the checks, but
  // never past the capacity. For example, with capacity 3 and count 3, the count stays 3 and null
  // is returned.
  const size_t i = buffer->element_count();
  buffer->set_element_count(std::min(buffer->capacity(), i + 1));
  if (i >= buffer->capacity() || buffer->mapped_pointer() == nullptr) return nullptr;
  return static_cast<T*>(buffer->mapped_pointer()) + i;
}

}  // namespace

// Buffers that are filled by appending start empty.
base::reffed_ptr<LineVertexBuffer> MakeLineVertexBuffer(size_t capacity) {
  auto buffer = base::MakeReffed<LineVertexBuffer>(capacity, GL_STATIC_DRAW,
                                                   "Line VBO With Attribs", kLineVertexAttributes, 3);
  // AppendSlot writes at element_count, so the count must be zero before the first emit.
  buffer->set_element_count(0);
  return buffer;
}

base::reffed_ptr<ZoomSpanBuffer> MakeZoomSpanBuffer(size_t capacity) {
  auto buffer = base::MakeReffed<ZoomSpanBuffer>(
      capacity, GL_STATIC_DRAW, "Line Style VBO With Attribs", kZoomSpanAttributes, 4);
  buffer->set_element_count(0);
  return buffer;
}

namespace {

// Truncates through a 32-bit integer (clamped to its range) and keeps the low 16 bits.
uint16_t LowBits16(double value) {
  // A NaN stays 0. For example, 70000.7 truncates to 70000 and keeps 4464, and -1.5 truncates to
  // -1 and keeps 65535.
  const double t = std::trunc(value);
  int32_t whole = 0;
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    whole = std::numeric_limits<int32_t>::max();
  } else if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    whole = std::numeric_limits<int32_t>::min();
  } else if (!std::isnan(t)) {
    whole = static_cast<int32_t>(t);
  }
  return static_cast<uint16_t>(static_cast<uint32_t>(whole) & 0xFFFF);
}

uint16_t RoundToUnsignedShort(float value) {
  // The scaled value plus 0.5 is truncated, which rounds non-negative input half up. For example,
  // 0.8 × 16384 = 13107.2, then 13107.7, giving 13107. Inputs of 4.0 or more wrap past 65535.
  return LowBits16(static_cast<double>(value * kFixedPointScale) + 0.5);
}

}  // namespace

int16_t TruncateToShort(float value) {
  // The low 16 bits are read as signed. For example, 40000 becomes -25536 and -0.9 becomes 0.
  return static_cast<int16_t>(LowBits16(static_cast<double>(value)));
}

KRVStrokeVertexEmitter::KRVStrokeVertexEmitter(base::reffed_ptr<LineVertexBuffer> line_vertices,
                                               float scale)
    : line_vertices_(std::move(line_vertices)), scale_(scale) {}

void KRVStrokeVertexEmitter::EmitVertex(const math::Vector2f& vector,
                                        const math::Vector2f& position,
                                        const math::Vector2f& texture_coordinate,
                                        float /*distance*/) {
  KRVLineVertex* v = AppendSlot(line_vertices_.get());
  // When the buffer is full or unmapped, the vertex is dropped.
  if (v == nullptr) return;
  v->vector[0] = TruncateToShort(vector.x * kFixedPointScale);
  v->vector[1] = TruncateToShort(vector.y * kFixedPointScale);
  // The position is divided by scale_ before the fixed-point scaling. For example, x = 256 with
  // scale_ 512 gives 0.5, stored as 8192.
  v->origin[0] = TruncateToShort(position.x / scale_ * kFixedPointScale);
  v->origin[1] = TruncateToShort(position.y / scale_ * kFixedPointScale);
  v->texture_coordinate[0] = RoundToUnsignedShort(texture_coordinate.x);
  v->texture_coordinate[1] = RoundToUnsignedShort(texture_coordinate.y);
}

KRVStippledStrokeVertexEmitter::KRVStippledStrokeVertexEmitter(
    base::reffed_ptr<LineVertexBuffer> line_vertices, float scale,
    base::reffed_ptr<StippleDistanceBuffer> distances)
    : KRVStrokeVertexEmitter(std::move(line_vertices), scale), distances_(std::move(distances)) {
  // Stays mapped until the destructor, so every AppendDistance in between writes into mapped
  // memory.
  distances_->BindAndMapVertices();
}

KRVStippledStrokeVertexEmitter::~KRVStippledStrokeVertexEmitter() {
  distances_->BindAndUnmapBuffer();
}

void KRVStippledStrokeVertexEmitter::AppendDistance(float distance) {
  if (float* d = AppendSlot(distances_.get())) *d = distance;
}

void KRVStippledStrokeVertexEmitter::EmitVertex(const math::Vector2f& vector,
                                                const math::Vector2f& position,
                                                const math::Vector2f& texture_coordinate,
                                                float distance) {
  // The vertex is written first and the distance second. Each goes through its own AppendSlot, so
  // each is dropped only when its own buffer is full.
  KRVStrokeVertexEmitter::EmitVertex(vector, position, texture_coordinate, distance);
  AppendDistance(distance);
}

void KRVStippledRoadGroupVertexEmitter::EmitVertex(const math::Vector2f& vector,
                                                   const math::Vector2f& position,
                                                   const math::Vector2f& texture_coordinate,
                                                   float distance) {
  KRVStrokeVertexEmitter::EmitVertex(vector, position, texture_coordinate, distance);
  // Appends a zero distance for each vertex, keeping one distance entry per line vertex alongside
  // the dashed lines that share these buffers.
  AppendDistance(0.0f);
}

}  // namespace vector
}  // namespace krvcore
