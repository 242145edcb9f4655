#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/contour_list.h"
#include "model/polyline_2d.h"
#include "model/triangle_list_2d.h"
#include "platform/foundation/data.h"

namespace krvcore::model {

// Outline builders of triangle meshes. Outline edges are joined head to tail into lines (edges
// of opposite direction do not join), so the outlines of consistently oriented triangles come
// out as long lines and closed loops whose first and last points coincide. The lines come in no
// particular order; no lines at all gives an empty vector.

// Edge flags, one byte per triangle: bit 0 adds edge a->b, bit 1 b->c, bit 2 c->a. Flags of any
// other length than the triangle count give no lines.
std::vector<std::shared_ptr<KRVPolyline2D>> TriangleList2DToPolylines(const TriangleList2D& list,
                                                                      const platform::Data& flags);

// The edge indices are read in pairs, each pair one outline edge between two vertices of the
// list; a pair naming a vertex the list does not have is skipped.
std::vector<std::shared_ptr<KRVPolyline2D>> IndexedTriangleList2DToPolylines(
    const IndexedTriangleList2D& list, const std::vector<uint16_t>& edgeIndices);

// One contour of the indexed vertices in the order given (indices outside the vertices are
// skipped), converted to single precision.
ContourList IndexedTriangleList2DToContourList(const IndexedTriangleList2D& list,
                                               const std::vector<uint16_t>& indices);

}  // namespace krvcore::model
