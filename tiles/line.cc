#include "tiles/line.h"

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/pb_array.h"
#include "tiles/model_style.h"
#include "tiles/vertex_decoder.h"
#include "tiles/wire_context.h"

KRVLine::KRVLine(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines,
                 krvcore::model::StyleID stylingID, int16_t rank, float shift, int32_t attributes)
    : renderOpInfo_(std::move(renderOpInfo)),
      lines_(std::move(lines)),
      stylingID_(stylingID),
      rank_(rank),
      shift_(shift),
      attributes_(attributes) {}

KRVLine::KRVLine(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines, int32_t, int32_t,
                 krvcore::model::StyleID stylingID, int16_t rank, float shift, int32_t attributes)
    : KRVLine(std::move(renderOpInfo), std::move(lines), stylingID, rank, shift, attributes) {}

KRVPolylineList KRVPolylinesFromVertexData(const uint8_t* bytes, size_t length,
                                           const std::vector<int32_t>& vertexBreaks,
                                           const KRVWireContext& context) {
  using krvcore::model::Point2D;
  if (context.hasWorldBasedCoordinates()) {
    krvcore::model::LatLngVertexDecoder decoder(bytes, length, context);
    return KRVPolyline2D::unpacked2DWithVertexData(
        [&decoder](Point2D* p) { return decoder.NextWorldPoint2D(p); }, vertexBreaks);
  }
  krvcore::model::VertexDecoder decoder(bytes, length, krvcore::model::kVertexType2D, context);
  return KRVPolyline2D::unpacked2DWithVertexData(
      [&decoder](Point2D* p) { return decoder.NextWorldPoint2D(p); }, vertexBreaks);
}

KRVRenderOpInfo KRVLine::unpackedRenderOpInfoWithProto(const KRVx_TVBCLineRenderOp& op,
                                                       const KRVWireContext& context) {
  return context.renderOpInfoFromProtoRenderOp(op);
}

krvcore::model::StyleID KRVLine::unpackedStylingIdWithProto(const KRVx_TVBCLineRenderOp& op,
                                                            const KRVWireContext& context) {
  return context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeLine);
}

std::optional<KRVPolylineList> KRVLine::unpackedPolylinesWithProto(const KRVx_TVBCLineRenderOp& op,
                                                                   const KRVWireContext& context) {
  const platform::Data& vertexData = op.vertexData();
  if (vertexData.empty()) return std::nullopt;
  std::vector<int32_t> breaks;
  if (op.vertexBreakArray_Count() > 0)
    breaks = KRVx_MakeInt32VectorFromPBArray(*op.vertexBreakArray());
  return KRVPolylinesFromVertexData(vertexData.bytes(), vertexData.size(), breaks, context);
}

std::shared_ptr<KRVLine> KRVLine::unpackedWithProto(const KRVx_TVBCLineRenderOp& op,
                                                    const KRVWireContext& context) {
  auto lines = unpackedPolylinesWithProto(op, context);
  if (!lines) return nullptr;
  return std::make_shared<KRVLine>(unpackedRenderOpInfoWithProto(op, context), std::move(*lines),
                                   unpackedStylingIdWithProto(op, context), 0, 0.0f, 0);
}

std::string KRVLine::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s[%p]>", className(), this);
}
