/*
 * Turns each extruded area of a volume render op into a KRVBuilding. unpackedWithProto computes
 * the render-op info, styling ID and indoor attribute once and shares them across every building
 * of the op. It then triangulates each area's footprint, derives its edge indices and scales its
 * min and max heights through KRVScaleTileHeight. Any area that fails one of these steps is
 * skipped alone, while the rest are still built.
 */
#include "tiles/building.h"

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "tiles/model_style.h"
#include "tiles/poly_polygon_decoding.h"
#include "tiles/vertex_decoder.h"
#include "tiles/wire_context.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

KRVBuilding::KRVBuilding(KRVRenderOpInfo renderOpInfo,
                         krvcore::model::IndexedTriangleList2D&& indexedTriangleList,
                         std::vector<uint16_t>&& edgesIndices, int32_t minZ, int32_t maxZ,
                         krvcore::model::StyleID stylingID, int32_t attributes)
    : renderOpInfo_(std::move(renderOpInfo)),
      indexedTriangleList_(std::move(indexedTriangleList)),
      edgesIndices_(std::move(edgesIndices)),
      minZ_(minZ),
      maxZ_(maxZ),
      stylingID_(stylingID),
      attributes_(attributes) {}

std::optional<int32_t> KRVScaleTileHeight(int32_t height, int32_t scaleShift) {
  // A shift of at most 32 keeps |h| * 2^32 below 2^63, since |h| < 2^31. A shift no lower than -63
  // keeps the right shift under 64 bits.
  if (scaleShift > 32 || scaleShift < -63) return std::nullopt;
  const int64_t h = height;
  // Negative shifts divide by shifting right, so -8 with shift -2 gives -2. Positive shifts
  // multiply in 64 bits, so 2^20 with shift 18 gives 2^38 without wrapping.
  const int64_t scaled = scaleShift >= 0 ? h * (int64_t{1} << scaleShift) : h >> -scaleShift;
  // Values beyond the world magnitude in either sign give nothing, rather than being truncated to
  // 32 bits.
  if (scaled > krvcore::model::kMaxWorldVertexMagnitude ||
      scaled < -krvcore::model::kMaxWorldVertexMagnitude) {
    return std::nullopt;
  }
  return static_cast<int32_t>(scaled);
}

std::vector<std::shared_ptr<KRVBuilding>> KRVBuilding::unpackedWithProto(
    const KRVx_TVBCVolumeRenderOp& op, const KRVWireContext& context) {
  std::vector<std::shared_ptr<KRVBuilding>> buildings;
  // Without tile coordinates there is no scale shift, so the result is an empty vector, just as
  // for an op with no areas.
  if (!context.tileCoords() || op.extrudedAreaArray_Count() == 0) return buildings;
  // These three values are computed once, and every building of the op gets the same info, style
  // and attributes.
  const KRVRenderOpInfo info = context.renderOpInfoFromProtoRenderOp(op, {}, op.baseTileOpId());
  const krvcore::model::StyleID stylingID =
      context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeVolume);
  int32_t attributes = 0;
  if (op.hasExtension(Ext::hasIndoorContent())) {
    auto flag = std::dynamic_pointer_cast<PBBoxedNumber>(op.getExtension(Ext::hasIndoorContent()));
    if (flag && flag->longLongValue() != 0) attributes |= kAttributeHasIndoorContent;
  }
  const int32_t scaleShift = context.tileCoords()->scaleShift();
  for (const auto& object : op.extrudedAreaArray()->objects()) {
    auto extruded = std::static_pointer_cast<KRVx_TVBCExtrudedArea>(object);
    if (!extruded->hasComponent()) continue;
    const auto& polygon = *extruded->component();
    // With no vertex source at all, the area is skipped before triangulation is tried.
    if (polygon.loopData().empty() && polygon.triangleFanVertices().empty() &&
        polygon.triangleStripVertices().empty()) {
      continue;
    }
    auto triangles = krvcore::model::MakeIndexedTriangleList2DFromPolyPolygon(polygon, context);
    if (!triangles) continue;
    // Unlike areas, buildings always get edges, and a failure here skips the area.
    auto edges =
        krvcore::model::MakeIndexedTriangleList2DEdgeIndicesFromPolyPolygon(*triangles, polygon);
    const auto minZ = KRVScaleTileHeight(extruded->minZ(), scaleShift);
    const auto maxZ = KRVScaleTileHeight(extruded->maxZ(), scaleShift);
    // Any failed step drops only this extruded area.
    if (!edges || !minZ || !maxZ) continue;
    buildings.push_back(std::make_shared<KRVBuilding>(
        info, std::move(*triangles), std::move(*edges), *minZ, *maxZ, stylingID, attributes));
  }
  return buildings;
}

std::string KRVBuilding::description() const {
  // The triangle count is indices / 3, and the edge count here is the raw number of indices, not
  // pairs.
  return KRVx_StringPrintf("<KRVBuilding %p> %s Triangles:%zd Edge Indices:%zd", this, "2.5D",
                           static_cast<ssize_t>(indexedTriangleList_.indices().size() / 3),
                           static_cast<ssize_t>(edgesIndices_.size()));
}
