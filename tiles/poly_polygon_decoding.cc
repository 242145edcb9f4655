#include "tiles/poly_polygon_decoding.h"

#include <algorithm>
#include <limits>

#include "base/internal_report.h"
#include "model/glu_tessellator.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/pb_array.h"
#include "tiles/vertex_decoder.h"
#include "tiles/wire_context.h"

namespace krvcore::model {

namespace {

// The values of a repeated int32 field, read where the message keeps them; the array is held
// for as long as they are read.
struct Int32Field {
  std::shared_ptr<const KRVx_PBArray> array;
  std::span<const int32_t> values;
};

// An array of another width is refused as the copying accessor refuses it.
Int32Field Int32s(std::shared_ptr<const KRVx_PBArray> array) {
  if (!array || array->count() == 0) return {};
  if (KRVx_PBArrayElementWidth(array->valueType()) != 4) KRVx_MakeInt32VectorFromPBArray(*array);
  const auto* values = static_cast<const int32_t*>(array->data());
  const auto count = static_cast<size_t>(array->count());
  return {std::move(array), {values, count}};
}

// Appends every vertex of a blob; false when any vertex was unreadable or left the world.
bool AppendVertices(const platform::Data& blob, const KRVWireContext& context,
                    std::vector<Point2D>* vertices, int* count) {
  *count = 0;
  if (blob.empty()) return true;
  VertexDecoder decoder(blob.bytes(), blob.size(), kVertexType2D, context);
  const size_t added = decoder.AppendWorldPoints2D(vertices);
  if (decoder.dropped_count() != 0) return false;
  if (added > static_cast<size_t>(std::numeric_limits<int>::max() / 4)) return false;
  *count = static_cast<int>(added);
  return true;
}

// The most ring vertices one feature may hand to the tessellator, and the vertices it may add
// beyond one per vertex handed over. Crossing edges make its work grow with their square (one
// self-intersecting outline of 2,000 vertices would take seconds and most of a gigabyte), so a
// feature past either bound is dropped instead: a tile then costs at most a small multiple of a
// well-formed tile of its size.
constexpr int kMaxTessellatedVertices = 1 << 17;
constexpr int64_t kAddedVertexAllowance = 256;

// Tessellates the rings from the start vertex on and appends the tessellator's synthetic
// vertices and indices; false for a start outside the loop vertices or a feature past the
// tessellation bounds (reported).
bool Tessellate(int32_t first, int loopCount, std::span<const int32_t> loopBreaks,
                std::vector<Point2D>* vertices, std::vector<int>* indices) {
  if (first < 0 || first > loopCount) return false;
  const int handed = loopCount - first;
  if (handed > kMaxTessellatedVertices) {
    KRV_REPORT_ERROR_INTERNAL("Polygon of %d vertices to tessellate dropped (at most %d)", handed,
                              kMaxTessellatedVertices);
    return false;
  }
  // One per thread, kept: its buffers and GLU object serve every polygon the thread decodes.
  thread_local GLUTessellator tessellator;
  tessellator.Reset();
  tessellator.SetUp(vertices->data(), static_cast<int>(vertices->size()));
  tessellator.SetAddedVertexLimit(handed + kAddedVertexAllowance);
  size_t nextBreak = 0;
  for (int start = first; start < loopCount;) {
    while (nextBreak < loopBreaks.size() && loopBreaks[nextBreak] <= start) ++nextBreak;
    const int end = nextBreak < loopBreaks.size() ? loopBreaks[nextBreak] : loopCount;
    tessellator.AddLoop(start, end);
    start = end;
  }
  if (tessellator.exceededAddedVertexLimit()) {
    KRV_REPORT_ERROR_INTERNAL(
        "Polygon of %d vertices dropped: its edges cross more often than tessellation allows",
        handed);
    return false;
  }
  std::vector<Point2D> synthetic(static_cast<size_t>(tessellator.GetSyntheticVerticesCount()));
  tessellator.GetSyntheticVertices(synthetic.data());
  std::vector<int> tessellated(static_cast<size_t>(tessellator.GetIndicesCount()));
  tessellator.GetIndices(tessellated.data());
  vertices->insert(vertices->end(), synthetic.begin(), synthetic.end());
  indices->insert(indices->end(), tessellated.begin(), tessellated.end());
  return true;
}

// Whether every index names one of the count vertices. The largest index taken as unsigned
// (negative ones become huge) is compared once, a loop the compiler runs several lanes wide.
bool AllWithin(std::span<const int32_t> indices, int count) {
  if (indices.empty()) return true;
  uint32_t largest = 0;
  for (int32_t index : indices) largest = std::max(largest, static_cast<uint32_t>(index));
  return count > 0 && largest < static_cast<uint32_t>(count);
}

void AddRanges(std::span<const int32_t> breaks, int base, int total,
               void (*generate)(int, int, std::vector<int>*), std::vector<int>* indices) {
  if (total == 0) return;
  int begin = 0;
  for (int32_t b : breaks) {
    generate(base + begin, base + b, indices);
    begin = b;
  }
  generate(base + begin, base + total, indices);
}

}  // namespace

bool IsAscendingWithin(std::span<const int32_t> values, int64_t limit) {
  int64_t previous = 0;
  for (int32_t v : values) {
    if (v < previous || v > limit) return false;
    previous = v;
  }
  return true;
}

void GenerateTriangleFanIndices(int n, bool reversed, int start, std::vector<int>* indices) {
  if (n < 3) return;
  // The start names a vertex of the fan, so n itself is as far outside as any other value.
  if (start < 0 || start >= n) start = 0;
  for (int i = 0; i <= n - 3; ++i) {
    const int a = (start + i + 1) % n;
    const int b = (start + i + 2) % n;
    indices->push_back(start);
    indices->push_back(reversed ? b : a);
    indices->push_back(reversed ? a : b);
  }
}

void GenerateTriangleFanIndicesInRange(int begin, int end, std::vector<int>* indices) {
  if (end - begin < 3) return;
  for (int k = begin + 2; k <= end - 1; ++k) {
    indices->push_back(begin);
    indices->push_back(k - 1);
    indices->push_back(k);
  }
}

void GenerateTriangleStripIndicesInRange(int begin, int end, std::vector<int>* indices) {
  if (end - begin < 3) return;
  for (int i = begin; i <= end - 3; ++i) {
    const bool even = ((i - begin) % 2) == 0;
    indices->push_back(even ? i : i + 1);
    indices->push_back(even ? i + 1 : i);
    indices->push_back(i + 2);
  }
}

std::optional<IndexedTriangleList2D> MakeIndexedTriangleList2DFromPolyPolygon(
    const KRVx_TVBCPolyPolygon& polygon, const KRVWireContext& context) {
  const platform::Data& loops = polygon.loopData();
  const platform::Data& fans = polygon.triangleFanVertices();
  const platform::Data& strips = polygon.triangleStripVertices();
  std::vector<Point2D> vertices;
  int loopCount = 0;
  int fanCount = 0;
  int stripCount = 0;
  if (!AppendVertices(loops, context, &vertices, &loopCount) ||
      !AppendVertices(fans, context, &vertices, &fanCount) ||
      !AppendVertices(strips, context, &vertices, &stripCount)) {
    return std::nullopt;
  }
  const int vertexCount = static_cast<int>(vertices.size());
  const bool oneFan = polygon.hasTriangleFanStartIndex();
  const Int32Field sentField =
      Int32s(oneFan || !polygon.hasTriangleIndexArray() ? nullptr : polygon.triangleIndexArray());
  const std::span<const int32_t> sent = sentField.values;
  std::vector<int> indices;
  // Fans and strips make at most three indices a vertex.
  indices.reserve(3 * static_cast<size_t>(fanCount + stripCount) +
                  (oneFan ? 3 * static_cast<size_t>(loopCount) : sent.size()));

  const Int32Field loopBreakField =
      Int32s(polygon.hasLoopBreakArray() ? polygon.loopBreakArray() : nullptr);
  const std::span<const int32_t> loopBreaks = loopBreakField.values;
  if (!IsAscendingWithin(loopBreaks, loopCount)) return std::nullopt;

  if (oneFan) {
    // The loop is one fan; the indices sent and the device tessellation do not apply.
    GenerateTriangleFanIndices(loopCount, true, polygon.triangleFanStartIndex(), &indices);
  } else {
    if (!AllWithin(sent, vertexCount)) return std::nullopt;
    indices.insert(indices.end(), sent.begin(), sent.end());
    if (indices.size() % 3 != 0) return std::nullopt;
    if (polygon.hasClientSideTessellateStartIndex() &&
        !Tessellate(polygon.clientSideTessellateStartIndex(), loopCount, loopBreaks, &vertices,
                    &indices)) {
      return std::nullopt;
    }
  }

  const Int32Field fanBreakField =
      Int32s(polygon.hasTriangleFanBreaksArray() ? polygon.triangleFanBreaksArray() : nullptr);
  const Int32Field stripBreakField =
      Int32s(polygon.hasTriangleStripBreaksArray() ? polygon.triangleStripBreaksArray() : nullptr);
  const std::span<const int32_t> fanBreaks = fanBreakField.values;
  const std::span<const int32_t> stripBreaks = stripBreakField.values;
  if (!IsAscendingWithin(fanBreaks, fanCount) || !IsAscendingWithin(stripBreaks, stripCount)) {
    return std::nullopt;
  }
  AddRanges(fanBreaks, loopCount, fanCount, &GenerateTriangleFanIndicesInRange, &indices);
  AddRanges(stripBreaks, loopCount + fanCount, stripCount, &GenerateTriangleStripIndicesInRange,
            &indices);

  // The final guard covers the tessellator's indices as well as the ones sent.
  const int total = static_cast<int>(vertices.size());
  if (!AllWithin(indices, total)) return std::nullopt;
  if (indices.size() % 3 != 0) return std::nullopt;
  return IndexedTriangleList2D(std::move(vertices), std::move(indices));
}

IndexedTriangleList2D MakeIndexedTriangleList2DWithFullTileCoverage(const KRVTileCoords& coords) {
  const Point2D sw = coords.southwestCorner();
  const Point2D ne = coords.northeastCorner();
  std::vector<Point2D> vertices = {{sw.x, ne.y}, sw, {ne.x, sw.y}, ne};
  std::vector<int> indices = {0, 2, 1, 0, 3, 2};
  return IndexedTriangleList2D(std::move(vertices), std::move(indices));
}

namespace {

std::optional<std::vector<uint16_t>> EdgeIndices(const IndexedTriangleList2D& list,
                                                 std::span<const int32_t> loopBreaks,
                                                 std::span<const int32_t> unstrokedEdges) {
  const size_t n = list.vertices().size();
  if (!IsAscendingWithin(loopBreaks, static_cast<int64_t>(n))) return std::nullopt;
  std::vector<uint16_t> edges;
  // Indices above 65535 cannot be written; such a polygon is filled but not stroked.
  if (n > size_t{65536}) return edges;
  edges.reserve(2 * n);
  size_t nextBreak = 0;
  size_t nextUnstroked = 0;
  size_t ringStart = 0;
  bool newRing = true;
  auto push = [&edges](size_t a, size_t b) {
    edges.push_back(static_cast<uint16_t>(a));
    edges.push_back(static_cast<uint16_t>(b));
  };
  for (size_t i = 0; i < n; ++i) {
    if (newRing) {
      ringStart = i;
      newRing = false;
    }
    while (nextBreak < loopBreaks.size() && static_cast<size_t>(loopBreaks[nextBreak]) <= i) {
      ++nextBreak;
    }
    while (nextUnstroked < unstrokedEdges.size() && unstrokedEdges[nextUnstroked] < 0) {
      ++nextUnstroked;
    }
    while (nextUnstroked < unstrokedEdges.size() &&
           static_cast<size_t>(unstrokedEdges[nextUnstroked]) < i) {
      ++nextUnstroked;
    }
    const size_t ringEnd =
        nextBreak < loopBreaks.size() ? static_cast<size_t>(loopBreaks[nextBreak]) : n;
    const bool endsRing = i + 1 == ringEnd;
    if (nextUnstroked < unstrokedEdges.size() &&
        static_cast<size_t>(unstrokedEdges[nextUnstroked]) == i) {
      ++nextUnstroked;
    } else if (endsRing) {
      push(i, ringStart);
    } else {
      push(i, i + 1);
    }
    if (endsRing) {
      ++nextBreak;
      newRing = true;
    }
  }
  return edges;
}

}  // namespace

std::optional<std::vector<uint16_t>> MakeIndexedTriangleList2DEdgeIndices(
    const IndexedTriangleList2D& list, const std::vector<int32_t>& loopBreaks,
    const std::vector<int32_t>& unstrokedEdges) {
  return EdgeIndices(list, loopBreaks, unstrokedEdges);
}

std::optional<std::vector<uint16_t>> MakeIndexedTriangleList2DEdgeIndicesFromPolyPolygon(
    const IndexedTriangleList2D& list, const KRVx_TVBCPolyPolygon& polygon) {
  const Int32Field loopBreaks =
      Int32s(polygon.hasLoopBreakArray() ? polygon.loopBreakArray() : nullptr);
  const Int32Field unstroked =
      Int32s(polygon.hasUnstrokedEdgeArray() ? polygon.unstrokedEdgeArray() : nullptr);
  return EdgeIndices(list, loopBreaks.values, unstroked.values);
}

}  // namespace krvcore::model
