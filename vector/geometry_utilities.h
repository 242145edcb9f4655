#pragma once

#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/polygon_2d.h"
#include "model/triangle_list_2d.h"
#include "model/vector2f.h"
#include "model/vector4f.h"
#include "renderer/entity.h"
#include "renderer/interleaved_vertex_data.h"

namespace krvcore::vector {

// Small builders of 2-D vertex data and shapes that several drawings share. Every circle steps
// around the unit circle by the same incremental rotation of 3.6 degrees (100 steps a turn).

struct Vertex2DPositionOnly {
  float x = 0;
  float y = 0;
};

inline constexpr int kUnitCircleSteps = 100;

// (x, y) turned counter-clockwise by a hundredth of a turn.
math::Vector2f GetNextPointAroundUnitCircle(float x, float y);

// 100 points of the unit circle from (1, 0), drawn as a line loop.
base::reffed_ptr<renderer::InterleavedVertexData> CreateCircleOutlineData(const std::string& name);
// The centre, the same 100 points and (1, 0) again, drawn as a triangle fan.
base::reffed_ptr<renderer::InterleavedVertexData> CreateCircleFillData(const std::string& name);
// (0, 0), (0, 1), (1, 1), (1, 0) as a line loop.
base::reffed_ptr<renderer::InterleavedVertexData> CreateSquareOutlineData(const std::string& name);

// A line strip through the points divided by scale, in one colour, for the pass; null for fewer
// than two points.
base::reffed_ptr<renderer::Entity> CreateSimplePolylineEntity(
    const std::vector<model::Point2D>& points, const math::Vector4f& color, float scale,
    renderer::PassID pass);

// Appends v for corner k of a triangle, reusing an equal vertex among the few written just
// before; false when its index would pass 65534.
bool AddPositionOnly2DVertex(std::vector<Vertex2DPositionOnly>* vertices,
                             std::vector<uint16_t>* indices, int corner, math::Vector2f v);

// Indexed triangles at (corner - origin) / scale; null when a vertex cannot be indexed in 16 bits.
base::reffed_ptr<renderer::InterleavedVertexData> Create2DVertexDataFromTriangles(
    const model::TriangleList2D& triangles, const model::Point2D& origin, float scale,
    const std::string& name);

// The positions Create2DVertexDataFromTriangles draws; false when they pass 16-bit indices.
bool Collect2DVerticesFromTriangles(const model::TriangleList2D& triangles,
                                    const model::Point2D& origin, float scale,
                                    std::vector<Vertex2DPositionOnly>* vertices,
                                    std::vector<uint16_t>* indices);

// A 100-gon of world points around centre (truncated toward zero).
model::Polygon2D ApproximateCircleWithPolygon(const model::Point2D& centre, float radius);

}  // namespace krvcore::vector
