/*
 * Builds water shader features from shader render ops. Raster images are copied from the water
 * data in wire order. For the shader types that cover an area, the coverage poly-polygon is
 * tessellated through MakeIndexedTriangleList2DFromPolyPolygon, and the resulting indexed list is
 * stored as the feature's single triangle list.
 */
#include "tiles/shader.h"

#include <utility>

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/pb_object.h"
#include "tiles/model_style.h"
#include "tiles/poly_polygon_decoding.h"
#include "tiles/wire_context.h"

// This form leaves blurRadius_ at its default of 0.
KRVShader::KRVShader(KRVRenderOpInfo renderOpInfo, int32_t shaderType,
                     std::vector<platform::Data> datas,
                     std::vector<krvcore::model::TriangleList2D> triangleLists,
                     krvcore::model::StyleID stylingID)
    : triangleLists_(std::move(triangleLists)),
      datas_(std::move(datas)),
      shaderType_(shaderType),
      renderOpInfo_(std::move(renderOpInfo)),
      stylingID_(stylingID) {}

KRVShader::KRVShader(KRVRenderOpInfo renderOpInfo, int32_t shaderType,
                     std::vector<platform::Data> datas,
                     const krvcore::model::IndexedTriangleList2D& indexedTriangleList,
                     int32_t blurRadius, krvcore::model::StyleID stylingID)
    : datas_(std::move(datas)),
      shaderType_(shaderType),
      blurRadius_(blurRadius),
      renderOpInfo_(std::move(renderOpInfo)),
      stylingID_(stylingID) {
  // The indexed list is converted into one TriangleList2D, so triangleLists() has exactly one
  // entry here, even when the list is empty.
  triangleLists_.emplace_back(indexedTriangleList);
}

std::shared_ptr<KRVShader> KRVShader::unpackedWithProto(const KRVx_TVBCShaderRenderOp& op,
                                                        const KRVWireContext& context) {
  // An op without water shader data gives null, not an empty shader.
  if (!op.hasWaterShaderData()) return nullptr;
  const KRVx_TVBCWaterShaderData& water = *op.waterShaderData();
  std::vector<platform::Data> datas;
  if (water.rasterArray_Count() > 0) {
    for (const auto& object : water.rasterArray()->objects()) {
      // Each element of the raster array is read as boxed bytes; the images keep their wire order,
      // which shaderDataAtIndex exposes.
      datas.push_back(static_cast<const PBBoxedData&>(*object).value());
    }
  }
  const auto shaderType = static_cast<int32_t>(water.type());
  // Coverage stays empty for other types, or when the coverage polygon is rejected as unsound. The
  // shader is still built, just with no triangles.
  krvcore::model::IndexedTriangleList2D coverage;
  // Only the shader types 1 and 5 cover an area of their own.
  if ((shaderType == 1 || shaderType == 5) && water.hasCoverage()) {
    if (auto list = krvcore::model::MakeIndexedTriangleList2DFromPolyPolygon(*water.coverage(),
                                                                           context)) {
      coverage = std::move(*list);
    }
  }
  return std::make_shared<KRVShader>(context.renderOpInfoFromProtoRenderOp(op), shaderType,
                                     std::move(datas), coverage, water.blurRadius(),
                                     context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeShader));
}

// Sizes are joined with commas: images of 10 and 2048 bytes give "(10,2048)", and no images give
// "()".
std::string KRVShader::description() const {
  std::string lengths;
  for (size_t i = 0; i < datas_.size(); ++i) {
    if (i > 0) lengths += ",";
    lengths += std::to_string(datas_[i].size());
  }
  return krvcore::utils::krvutils::KRVx_StringPrintf("KRVShader %p: shader type: %d dataLengths: (%s)",
                                                     this, shaderType_, lengths.c_str());
}
