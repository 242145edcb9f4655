#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/triangle_list_2d.h"
#include "tiles/feature.h"

class KRVWireContext;
class KRVx_TVBCVolumeRenderOp;

// An extruded footprint drawn in 2.5-D, from one extruded area of a volume op.
class KRVBuilding : public KRVFeature {
 public:
  enum Attribute : int32_t { kAttributeHasIndoorContent = 4 };

  KRVBuilding(KRVRenderOpInfo renderOpInfo,
              krvcore::model::IndexedTriangleList2D&& indexedTriangleList,
              std::vector<uint16_t>&& edgesIndices, int32_t minZ, int32_t maxZ,
              krvcore::model::StyleID stylingID, int32_t attributes);

  // One building per sound extruded area of a volume op without a mesh; possibly none.
  static std::vector<std::shared_ptr<KRVBuilding>> unpackedWithProto(
      const KRVx_TVBCVolumeRenderOp& op, const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypeBuilding; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return 0; }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  bool isClickable() const override { return false; }
  std::string description() const override;

  const krvcore::model::IndexedTriangleList2D& indexedTriangleList() const {
    return indexedTriangleList_;
  }
  const std::vector<uint16_t>& edgesIndices() const { return edgesIndices_; }
  int32_t minZ() const { return minZ_; }
  int32_t maxZ() const { return maxZ_; }
  int32_t attributes() const { return attributes_; }
  bool hasIndoorData() const { return (attributes_ & kAttributeHasIndoorContent) != 0; }
  size_t totalExteriorEdges() const { return edgesIndices_.size() / 2; }
  bool is3D() const { return false; }

 private:
  KRVRenderOpInfo renderOpInfo_;
  krvcore::model::IndexedTriangleList2D indexedTriangleList_;
  std::vector<uint16_t> edgesIndices_;
  int32_t minZ_;
  int32_t maxZ_;
  krvcore::model::StyleID stylingID_;
  int32_t attributes_;
};

// A height in tile units scaled to world units by the tile's scale shift, in 64 bits; nothing
// when the result does not fit the world's 32-bit range.
std::optional<int32_t> KRVScaleTileHeight(int32_t height, int32_t scaleShift);
