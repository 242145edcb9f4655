#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/triangle_list_2d.h"
#include "tiles/feature.h"

class KRVWireContext;
class KRVx_TVBCAreaRenderOp;

// A filled polygon of a vector tile (land use, parks, water bodies, indoor floor plans).
class KRVArea : public KRVFeatureWithServerID {
 public:
  enum Attribute : int32_t {
    kAttributeIndoorLevelBackground = 4,
    kAttributeIndoorBuilding = 8,
    kAttributeClickable = 0x10000000,
  };

  // The lists are moved in; the separate triangles are made only for indoor areas, whose points
  // the indoor code tests against them.
  KRVArea(KRVRenderOpInfo renderOpInfo, krvcore::model::FeatureID serverID,
          krvcore::model::IndexedTriangleList2D&& indexedTriangleList,
          std::vector<uint16_t>&& edgesIndices, krvcore::model::StyleID stylingID,
          int32_t attributes);

  // Null when the op has nothing to fill or its mesh is not sound.
  static std::shared_ptr<KRVArea> unpackedWithProto(const KRVx_TVBCAreaRenderOp& op,
                                                    const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypeArea; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return 0; }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  bool isClickable() const override { return (attributes_ & kAttributeClickable) != 0; }
  krvcore::model::FeatureID serverID() const override { return serverID_; }
  std::string description() const override;

  const krvcore::model::IndexedTriangleList2D& indexedTriangleList() const {
    return indexedTriangleList_;
  }
  const std::vector<uint16_t>& edgesIndices() const { return edgesIndices_; }
  // Empty unless the area is an indoor background.
  const std::optional<krvcore::model::TriangleList2D>& triangleList() const {
    return triangleList_;
  }
  int32_t attributes() const { return attributes_; }
  bool hasStrokes() const { return !edgesIndices_.empty(); }
  bool isIndoorLevelBackground() const {
    return (attributes_ & kAttributeIndoorLevelBackground) != 0;
  }
  bool isIndoorBuildingBackground() const { return (attributes_ & kAttributeIndoorBuilding) != 0; }

 private:
  KRVRenderOpInfo renderOpInfo_;
  krvcore::model::FeatureID serverID_;
  krvcore::model::IndexedTriangleList2D indexedTriangleList_;
  std::vector<uint16_t> edgesIndices_;
  krvcore::model::StyleID stylingID_;
  int32_t attributes_;
  std::optional<krvcore::model::TriangleList2D> triangleList_;
};
