#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/triangle_list_2d.h"
#include "tiles/tile_coords.h"

class KRVWireContext;
class KRVx_TVBCPolyPolygon;

namespace krvcore::model {

// The fill triangles of a poly-polygon in world units: its loop, fan and strip vertices, the
// indices sent, rings tessellated on the device, fans and strips. Nothing when the message does
// not describe a sound mesh (an index or break outside its vertices, breaks out of order, an
// index count that is not a multiple of three, a vertex that decodes outside the world), so
// that the one feature is dropped instead of drawing from outside its vertices.
std::optional<IndexedTriangleList2D> MakeIndexedTriangleList2DFromPolyPolygon(
    const KRVx_TVBCPolyPolygon& polygon, const KRVWireContext& context);

// The two triangles covering a tile: north-west, south-west, south-east, north-east.
IndexedTriangleList2D MakeIndexedTriangleList2DWithFullTileCoverage(const KRVTileCoords& coords);

// Stroke edges as pairs of 16-bit vertex indices over the list's vertices. Nothing for loop
// breaks that are out of order or outside the vertices. A list with more vertices than 16-bit
// indices can name gets no edges at all rather than truncated indices.
std::optional<std::vector<uint16_t>> MakeIndexedTriangleList2DEdgeIndices(
    const IndexedTriangleList2D& list, const std::vector<int32_t>& loopBreaks,
    const std::vector<int32_t>& unstrokedEdges);
std::optional<std::vector<uint16_t>> MakeIndexedTriangleList2DEdgeIndicesFromPolyPolygon(
    const IndexedTriangleList2D& list, const KRVx_TVBCPolyPolygon& polygon);

// Index generators. A fan start outside [0, n) counts as 0.
void GenerateTriangleFanIndices(int n, bool reversed, int start, std::vector<int>* indices);
void GenerateTriangleFanIndicesInRange(int begin, int end, std::vector<int>* indices);
void GenerateTriangleStripIndicesInRange(int begin, int end, std::vector<int>* indices);

// True when the values ascend (equal neighbours allowed) and lie within [0, limit].
bool IsAscendingWithin(std::span<const int32_t> values, int64_t limit);

}  // namespace krvcore::model
