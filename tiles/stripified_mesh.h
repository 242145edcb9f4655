#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/int32_array.h"
#include "model/point_3d.h"
#include "model/vector3f.h"
#include "tiles/feature.h"

class KRVWireContext;
class KRVx_TVBCVolumeRenderOp;

inline constexpr int32_t KRVFeatureTypeStripifiedMesh = 12;

namespace krvcore::model::stripified_mesh {

// A unit normal packed into two bytes: the direction angle a and the elevation angle e.
struct NormalVector {
  uint8_t a = 0;
  uint8_t e = 0;
  math::Vector3f GetVector() const;
};

}  // namespace krvcore::model::stripified_mesh

// A 3-D mesh of triangle strips from a volume op: a detailed building.
class KRVStripifiedMesh : public KRVFeature {
 public:
  static constexpr uint32_t kAttributeHasIndoorData = 4;
  static constexpr uint32_t kAttributeSmoothShaded = 8;

  KRVStripifiedMesh(KRVRenderOpInfo renderOpInfo, std::vector<krvcore::model::Point3D> vertices,
                    std::vector<std::shared_ptr<KRVInt32Array>> strips,
                    std::vector<int32_t> edgeIndices,
                    std::vector<krvcore::model::stripified_mesh::NormalVector> normals,
                    std::vector<int32_t> normalIndices, krvcore::model::StyleID stylingID,
                    uint16_t rank, uint32_t attributes);

  // Null when the mesh has no vertices, and when its strip breaks are not strictly increasing
  // inside the strip data or a strip or edge index names no vertex (malformed is then set):
  // such a mesh would draw from outside its vertices.
  static std::shared_ptr<KRVStripifiedMesh> unpackedWithProto(const KRVx_TVBCVolumeRenderOp& op,
                                                               const KRVWireContext& context,
                                                               bool* malformed = nullptr);

  int32_t type() const override { return KRVFeatureTypeStripifiedMesh; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return static_cast<int16_t>(rank_); }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  bool isClickable() const override { return false; }
  std::string description() const override;

  uint32_t attributes() const { return attributes_; }
  bool hasIndoorData() const { return (attributes_ & kAttributeHasIndoorData) != 0; }
  bool isSmoothShaded() const { return (attributes_ & kAttributeSmoothShaded) != 0; }
  const std::vector<krvcore::model::Point3D>& vertices() const { return vertices_; }
  const std::vector<std::shared_ptr<KRVInt32Array>>& strips() const { return strips_; }
  const std::vector<int32_t>& edgeIndices() const { return edgeIndices_; }
  const std::vector<krvcore::model::stripified_mesh::NormalVector>& normals() const {
    return normals_;
  }
  const std::vector<int32_t>& normalIndices() const { return normalIndices_; }
  size_t numberOfTriangles() const;
  size_t numberOfEdges() const { return edgeIndices_.size() / 2; }

 private:
  std::vector<krvcore::model::Point3D> vertices_;
  std::vector<krvcore::model::stripified_mesh::NormalVector> normals_;
  std::vector<int32_t> edgeIndices_;
  std::vector<int32_t> normalIndices_;
  uint16_t rank_;
  uint32_t attributes_;
  KRVRenderOpInfo renderOpInfo_;
  std::vector<std::shared_ptr<KRVInt32Array>> strips_;
  krvcore::model::StyleID stylingID_;
};
