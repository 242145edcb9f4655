/*
 * Builds position-only 2D vertex data for GL drawing: circles, a unit square, simple polylines and
 * indexed triangle lists, and also approximates a circle with an integer polygon. Every circle
 * shape starts from UnitCirclePoints, which steps a point from (1, 0) around the unit circle by
 * repeating one small rotation in GetNextPointAroundUnitCircle. Triangle lists go through
 * AddPositionOnly2DVertex, which reuses a matching recent vertex instead of appending a new one
 * and fails once an index would not fit in 16 bits. A failure stops
 * Collect2DVerticesFromTriangles, and Create2DVertexDataFromTriangles then returns an empty
 * pointer. All vertex data is made by PositionOnlyData, with the 2D position layout and the GL
 * mode the caller chooses.
 */
#include "vector/geometry_utilities.h"

#include <algorithm>

#include "model/int32_round.h"
#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"

namespace krvcore::vector {

using math::Vector2f;
using renderer::InterleavedVertexData;

namespace {

// tan and cos of a hundredth of a turn, as floats.
constexpr float kTangentialFactor = 0.06291467f;
constexpr float kRadialFactor = 0.9980267f;

// Each point is the one before it, rotated once, so rounding errors add up along the rim.
std::vector<Vertex2DPositionOnly> UnitCirclePoints() {
  std::vector<Vertex2DPositionOnly> points;
  points.reserve(kUnitCircleSteps + 2);
  Vector2f p{1, 0};
  for (int i = 0; i < kUnitCircleSteps; ++i) {
    points.push_back({p.x, p.y});
    p = GetNextPointAroundUnitCircle(p.x, p.y);
  }
  return points;
}

base::reffed_ptr<InterleavedVertexData> PositionOnlyData(
    const std::vector<Vertex2DPositionOnly>& vertices, const std::vector<uint16_t>& indices,
    GLenum mode, const std::string& name) {
  return base::MakeReffed<InterleavedVertexData>(vertices, indices,
                                                 InterleavedVertexData::kVertexPosition2D, mode,
                                                 name);
}

}  // namespace

Vector2f GetNextPointAroundUnitCircle(float x, float y) {
  // This is a rotation scaled by the cosine: (x*cos - y*sin, x*sin + y*cos), with sin equal to tan
  // times cos.
  return {(x - kTangentialFactor * y) * kRadialFactor, (kTangentialFactor * x + y) * kRadialFactor};
}

base::reffed_ptr<InterleavedVertexData> CreateCircleOutlineData(const std::string& name) {
  // No indices are passed; GL_LINE_LOOP closes the rim from the last point back to the first.
  return PositionOnlyData(UnitCirclePoints(), {}, GL_LINE_LOOP, name);
}

base::reffed_ptr<InterleavedVertexData> CreateCircleFillData(const std::string& name) {
  // The centre comes first, because a triangle fan turns around its first vertex.
  std::vector<Vertex2DPositionOnly> vertices{{0, 0}};
  const std::vector<Vertex2DPositionOnly> rim = UnitCirclePoints();
  vertices.insert(vertices.end(), rim.begin(), rim.end());
  // The hundredth rotation does not land exactly on (1, 0); the fan closes on the exact point.
  vertices.push_back({1, 0});
  return PositionOnlyData(vertices, {}, GL_TRIANGLE_FAN, name);
}

base::reffed_ptr<InterleavedVertexData> CreateSquareOutlineData(const std::string& name) {
  return PositionOnlyData({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}, GL_LINE_LOOP, name);
}

base::reffed_ptr<renderer::Entity> CreateSimplePolylineEntity(
    const std::vector<model::Point2D>& points, const math::Vector4f& color, float scale,
    renderer::PassID pass) {
  // Fewer than two points cannot form a line strip, so an empty pointer comes back.
  if (points.size() < 2) return {};
  std::vector<Vertex2DPositionOnly> vertices;
  vertices.reserve(points.size());
  for (const model::Point2D& p : points) {
    // Points are only divided by scale, not shifted, unlike the triangle path, which subtracts an
    // origin.
    vertices.push_back({static_cast<float>(p.x) / scale, static_cast<float>(p.y) / scale});
  }
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(PositionOnlyData(vertices, {}, GL_LINE_STRIP, "Simple Polyline"), pass);
  entity->SetState(base::MakeReffed<renderer::ColoredShaderState>(color), pass);
  return entity;
}

bool AddPositionOnly2DVertex(std::vector<Vertex2DPositionOnly>* vertices,
                             std::vector<uint16_t>* indices, int corner, Vector2f v) {
  const long m = static_cast<long>(vertices->size());
  long index = -1;
  // Triangles of one list share corners with the triangle just before; only the few newest
  // vertices are worth searching.
  for (long i = m - 1 - corner; i >= std::max(0L, m - 5); --i) {
    const Vertex2DPositionOnly& old = (*vertices)[static_cast<size_t>(i)];
    if (old.x == v.x && old.y == v.y) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    vertices->push_back({v.x, v.y});
    index = m;
  }
  // 16-bit indices end at 65535, and this function refuses that index too, so 65534 is the largest
  // one written.
  if (index > 65534) return false;
  indices->push_back(static_cast<uint16_t>(index));
  return true;
}

bool Collect2DVerticesFromTriangles(const model::TriangleList2D& triangles,
                                    const model::Point2D& origin, float scale,
                                    std::vector<Vertex2DPositionOnly>* vertices,
                                    std::vector<uint16_t>* indices) {
  // Coordinates are taken relative to origin through math::WrapSub, then divided by scale.
  const auto relative = [&](const model::Point2D& p) {
    return Vector2f{static_cast<float>(math::WrapSub(p.x, origin.x)) / scale,
                    static_cast<float>(math::WrapSub(p.y, origin.y)) / scale};
  };
  for (const model::Triangle2D& t : triangles.triangles()) {
    // The short-circuit stops at the first corner that fails, leaving that triangle's later
    // corners unadded.
    if (!AddPositionOnly2DVertex(vertices, indices, 0, relative(t.a())) ||
        !AddPositionOnly2DVertex(vertices, indices, 1, relative(t.b())) ||
        !AddPositionOnly2DVertex(vertices, indices, 2, relative(t.c()))) {
      return false;
    }
  }
  return true;
}

base::reffed_ptr<InterleavedVertexData> Create2DVertexDataFromTriangles(
    const model::TriangleList2D& triangles, const model::Point2D& origin, float scale,
    const std::string& name) {
  std::vector<Vertex2DPositionOnly> vertices;
  std::vector<uint16_t> indices;
  if (!Collect2DVerticesFromTriangles(triangles, origin, scale, &vertices, &indices)) return {};
  return PositionOnlyData(vertices, indices, GL_TRIANGLES, name);
}

model::Polygon2D ApproximateCircleWithPolygon(const model::Point2D& centre, float radius) {
  std::vector<model::Point2D> points;
  points.reserve(kUnitCircleSteps);
  const float cx = static_cast<float>(centre.x), cy = static_cast<float>(centre.y);
  for (const Vertex2DPositionOnly& u : UnitCirclePoints()) {
    // The cast truncates toward zero: a centre x of 10, u.x of 0.5 and radius 3 give 11.5, stored
    // as 11.
    points.push_back({static_cast<int32_t>(cx + u.x * radius), static_cast<int32_t>(cy + u.y * radius)});
  }
  return model::Polygon2D(std::move(points));
}

}  // namespace krvcore::vector
