/*
 * Decodes one area render op of a vector tile into a KRVArea. unpackedWithProto first drops ops
 * that have nothing to fill. It then builds the render-op info and triangulates either the whole
 * tile or the op's polygon. When the op is stroked it adds edge indices, and it reads two indoor
 * extensions into attribute bits and a server ID. The constructor keeps an extra plain triangle
 * list only when an indoor bit is set. description counts triangles from the indexed list, or from
 * that plain list when the indexed list is empty.
 */
#include "tiles/area.h"

#include "base/string_printf.h"
#include "model/style_id.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/model_style.h"
#include "tiles/poly_polygon_decoding.h"
#include "tiles/wire_context.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

KRVArea::KRVArea(KRVRenderOpInfo renderOpInfo, krvcore::model::FeatureID serverID,
                 krvcore::model::IndexedTriangleList2D&& indexedTriangleList,
                 std::vector<uint16_t>&& edgesIndices, krvcore::model::StyleID stylingID,
                 int32_t attributes)
    : renderOpInfo_(std::move(renderOpInfo)),
      serverID_(serverID),
      indexedTriangleList_(std::move(indexedTriangleList)),
      edgesIndices_(std::move(edgesIndices)),
      stylingID_(stylingID),
      attributes_(attributes) {
  // The mask is 4 | 8 = 12, so either indoor bit alone is enough to build the plain triangle list.
  // Areas with attributes 0 keep it empty.
  if ((attributes_ & (kAttributeIndoorLevelBackground | kAttributeIndoorBuilding)) != 0) {
    // This reads the member that the initializer list has already moved into, not the moved-from
    // parameter. triangleList_ is declared last and starts empty, so emplacing it here is the only
    // thing that fills it.
    triangleList_.emplace(indexedTriangleList_);
  }
}

namespace {

// A polygon with no loop, fan or strip vertices has nothing to triangulate.
bool HasVertexBytes(const KRVx_TVBCPolyPolygon& polygon) {
  return !polygon.loopData().empty() || !polygon.triangleFanVertices().empty() ||
         !polygon.triangleStripVertices().empty();
}

}  // namespace

std::shared_ptr<KRVArea> KRVArea::unpackedWithProto(const KRVx_TVBCAreaRenderOp& op,
                                                    const KRVWireContext& context) {
  const bool fullCoverage = op.isFullCoverage();
  const bool hasPolygon = op.hasPolygon();
  // Without a polygon, an empty message is used so the checks below read empty fields. Such an op
  // is then kept only if it is full coverage.
  auto polygon = hasPolygon ? op.polygon() : KRVx_TVBCPolyPolygon::message();
  // A fresh op, with no polygon and no full-coverage flag, returns null here.
  if (!fullCoverage && !HasVertexBytes(*polygon)) return nullptr;

  // Built once: the extensions are the process-wide registry's. Never destroyed: tile decoding
  // on a worker thread may still read it while the process exits.
  static const KRVRenderOpExtensionMappings& mappings = *new KRVRenderOpExtensionMappings{
      {KRVFeatureMetadataKey::indoorBuildingMetadata, Ext::indoorBuildingMetadata()},
      {KRVFeatureMetadataKey::indoorRelationMetadata, Ext::indoorRelationMetadata()},
  };
  KRVRenderOpInfo info = context.renderOpInfoFromProtoRenderOp(op, mappings, 0);

  std::optional<krvcore::model::IndexedTriangleList2D> triangles;
  // A full-coverage area ignores the polygon's vertices and needs the tile's coordinates. Without
  // them it is dropped, and in the tests it yields 6 indices, i.e. two triangles.
  if (fullCoverage) {
    if (!context.tileCoords()) return nullptr;
    triangles =
        krvcore::model::MakeIndexedTriangleList2DWithFullTileCoverage(*context.tileCoords());
  } else {
    // A failed triangulation drops the whole area instead of drawing part of it.
    triangles = krvcore::model::MakeIndexedTriangleList2DFromPolyPolygon(*polygon, context);
    if (!triangles) return nullptr;
  }

  std::vector<uint16_t> edges;
  // Edge indices come only from a stroked op that has a polygon. An edge failure drops the area
  // rather than drawing it unstroked.
  if (hasPolygon && op.isStroked()) {
    auto made =
        krvcore::model::MakeIndexedTriangleList2DEdgeIndicesFromPolyPolygon(*triangles, *polygon);
    if (!made) return nullptr;
    edges = std::move(*made);
  }

  int32_t attributes = 0;
  // This stays default-constructed, and so not valid, unless the building metadata carries an id.
  krvcore::model::FeatureID serverID;
  if (op.hasExtension(Ext::indoorBuildingMetadata())) {
    attributes |= kAttributeIndoorBuilding;
    auto building = std::dynamic_pointer_cast<KRVx_TVINDIndoorBuildingProto>(
        op.getExtension(Ext::indoorBuildingMetadata()));
    if (building && building->hasId_p()) {
      serverID = krvcore::model::FeatureID(building->id_p().c_str());
    }
  }
  // An extension present but holding zero sets no bit. With both extensions set, the attributes
  // come to 4 | 8 = 12.
  if (op.hasExtension(Ext::isIndoorLevelBackground())) {
    auto flag =
        std::dynamic_pointer_cast<PBBoxedNumber>(op.getExtension(Ext::isIndoorLevelBackground()));
    if (flag && flag->longLongValue() != 0) attributes |= kAttributeIndoorLevelBackground;
  }
  // Only bits 4 and 8 can be set above, so areas built here are never clickable.
  return std::make_shared<KRVArea>(
      std::move(info), serverID, std::move(*triangles), std::move(edges),
      context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeArea), attributes);
}

std::string KRVArea::description() const {
  // Three indices make one triangle: 6 indices give 2, and 3 give 1.
  const size_t indexedTriangles = indexedTriangleList_.indices().size() / 3;
  if (indexedTriangles > 0) {
    return KRVx_StringPrintf("<KRVArea[%p]: triangles=%zu edgeIndices=%u>", this, indexedTriangles,
                             static_cast<unsigned>(edgesIndices_.size()));
  }
  // This branch is reached only when the indexed list is empty. It then reports the plain list's
  // size, which is 0 when that list was never made.
  return KRVx_StringPrintf("<KRVArea[%p]: triangles=%zu edges=%u>", this,
                           triangleList_ ? triangleList_->triangles().size() : size_t{0}, 0u);
}
