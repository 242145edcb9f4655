#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/triangle_list_2d.h"
#include "platform/foundation/data.h"
#include "tiles/feature.h"

class KRVWireContext;
class KRVx_TVBCShaderRenderOp;

// A water shader of a vector tile: the raster images of the water effect, the area it covers
// and the blur radius of the effect.
class KRVShader : public KRVFeature {
 public:
  // The blur radius stays 0.
  KRVShader(KRVRenderOpInfo renderOpInfo, int32_t shaderType, std::vector<platform::Data> datas,
            std::vector<krvcore::model::TriangleList2D> triangleLists,
            krvcore::model::StyleID stylingID);
  // The indexed list becomes the one triangle list.
  KRVShader(KRVRenderOpInfo renderOpInfo, int32_t shaderType, std::vector<platform::Data> datas,
            const krvcore::model::IndexedTriangleList2D& indexedTriangleList, int32_t blurRadius,
            krvcore::model::StyleID stylingID);

  // Null when the op carries no water shader data.
  static std::shared_ptr<KRVShader> unpackedWithProto(const KRVx_TVBCShaderRenderOp& op,
                                                      const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypeShader; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return 0; }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  bool isClickable() const override { return false; }
  krvcore::model::FeatureID serverID() const { return {}; }
  // "KRVShader <address>: shader type: <type> dataLengths: (<n>,<n>...)"
  std::string description() const override;

  size_t numberOfDatas() const { return datas_.size(); }
  // Null beyond the end.
  const platform::Data* shaderDataAtIndex(size_t index) const {
    return index < datas_.size() ? &datas_[index] : nullptr;
  }
  const std::vector<krvcore::model::TriangleList2D>& triangleLists() const {
    return triangleLists_;
  }
  int32_t shaderType() const { return shaderType_; }
  int32_t blurRadius() const { return blurRadius_; }

 private:
  std::vector<krvcore::model::TriangleList2D> triangleLists_;
  std::vector<platform::Data> datas_;
  int32_t shaderType_;
  int32_t blurRadius_ = 0;
  KRVRenderOpInfo renderOpInfo_;
  krvcore::model::StyleID stylingID_;
};
