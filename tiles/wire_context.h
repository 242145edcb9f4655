#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/style_id.h"
#include "tiles/render_op_info.h"
#include "tiles/tile_coords.h"

class KRVStyleTable;
class KRVx_PBExtensionField;
class KRVx_PBGeneratedMessage;
class KRVx_TVBCTileOptions;
class KRVx_TVBRoadwiseFeatureMetadata;

// The feature-metadata fields a render op's extensions may be copied into. Each key has its own
// typed setter; nothing is set by name at run time.
enum class KRVFeatureMetadataKey {
  indoorBuildingMetadata,
  indoorRelationMetadata,
  adMetadata,
  incidentMetadata,
  entityMetadata,
};

// One extension of a render op and the metadata field its value lands in.
struct KRVRenderOpExtensionMapping {
  KRVFeatureMetadataKey key;
  const KRVx_PBExtensionField* extension;
};
using KRVRenderOpExtensionMappings = std::vector<KRVRenderOpExtensionMapping>;

// The metadata gathered from an op's mapped extensions, or null when the op carries none of
// them. An extension whose value is not of the field's message type is reported and left out.
std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> KRVFeatureMetadataFromRenderOp(
    const KRVx_PBGeneratedMessage& op, const KRVRenderOpExtensionMappings& mappings);

// The decoding context of one tile: where its vertices sit (tile coordinates and tile options,
// or world-based vertices) and the style table that turns style indices into styling IDs.
// Immutable; every feature decoder of the tile receives it.
class KRVWireContext {
 public:
  KRVWireContext(std::shared_ptr<const KRVTileCoords> tileCoords,
                 std::shared_ptr<const KRVx_TVBCTileOptions> tileOptions,
                 std::shared_ptr<const KRVStyleTable> styleTable);
  // World-based vertices: no tile coordinates and no tile options.
  KRVWireContext(uint64_t worldBasedVertexEncoding,
                 std::shared_ptr<const KRVStyleTable> styleTable);

  const std::shared_ptr<const KRVTileCoords>& tileCoords() const { return tileCoords_; }
  const std::shared_ptr<const KRVx_TVBCTileOptions>& tileOptions() const { return tileOptions_; }
  const std::shared_ptr<const KRVStyleTable>& styleTable() const { return styleTable_; }
  bool hasWorldBasedCoordinates() const { return hasWorldBasedCoordinates_; }
  uint64_t worldBasedVertexEncoding() const { return worldBasedVertexEncoding_; }
  // The tile options' codes, 0 for a world-based context.
  int32_t vertexEncoding() const;
  int32_t vertexResolution() const;

  // Every render-op message has zGrade and zWithinGrade; the extension values the mappings name
  // go into the feature metadata.
  template <typename RenderOp>
  KRVRenderOpInfo renderOpInfoFromProtoRenderOp(const RenderOp& op,
                                                const KRVRenderOpExtensionMappings& mappings = {},
                                                uint64_t serverRenderOpIndex = 0) const {
    return KRVRenderOpInfo(serverRenderOpIndex, KRVFeatureMetadataFromRenderOp(op, mappings),
                           op.zGrade(), op.zWithinGrade());
  }

  // Render ops, label groups and label elements all carry multiZoomStyleId and
  // multiZoomStyleIndex: the id wins, then the style table's id of the index, else the default.
  template <typename RenderOp>
  krvcore::model::StyleID unpackStylingIDWithProtoRenderOp(const RenderOp& op,
                                                           uint64_t type) const {
    if (op.hasMultiZoomStyleId()) {
      return {static_cast<int64_t>(op.multiZoomStyleId()), type};
    }
    if (op.hasMultiZoomStyleIndex()) return stylingIDForStyleIndex(op.multiZoomStyleIndex(), type);
    return {0, 0};
  }

 private:
  krvcore::model::StyleID stylingIDForStyleIndex(int32_t styleIndex, uint64_t type) const;

  bool hasWorldBasedCoordinates_ = false;
  std::shared_ptr<const KRVTileCoords> tileCoords_;
  std::shared_ptr<const KRVx_TVBCTileOptions> tileOptions_;
  uint64_t worldBasedVertexEncoding_ = 0;
  std::shared_ptr<const KRVStyleTable> styleTable_;
};
