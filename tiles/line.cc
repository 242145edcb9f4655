/*
 * Builds line features from line render ops. Vertex bytes are decoded through the wire context
 * into points, split into polylines at the op's vertex breaks, and paired with the op's render
 * info, styling ID and cap shapes. unpackedWithProto drives the other unpacking helpers and
 * returns null when the op has no vertex data. Lines built that way get rank 0, shift 0 and no
 * attributes, so they are not clickable.
 */
#include "tiles/line.h"

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/pb_array.h"
#include "tiles/model_style.h"
#include "tiles/vertex_decoder.h"
#include "tiles/wire_context.h"

// Leaves both caps at 0, which hands the line ends to the stroke style's cap flags.
KRVLine::KRVLine(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines,
                 krvcore::model::StyleID stylingID, int16_t rank, float shift, int32_t attributes)
    : renderOpInfo_(std::move(renderOpInfo)),
      lines_(std::move(lines)),
      stylingID_(stylingID),
      rank_(rank),
      shift_(shift),
      attributes_(attributes) {}

// Delegates all shared fields, then replaces the caps the other constructor leaves at 0.
KRVLine::KRVLine(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines, int32_t startCap,
                 int32_t endCap, krvcore::model::StyleID stylingID, int16_t rank, float shift,
                 int32_t attributes)
    : KRVLine(std::move(renderOpInfo), std::move(lines), stylingID, rank, shift, attributes) {
  startCap_ = startCap;
  endCap_ = endCap;
}

KRVPolylineList KRVPolylinesFromVertexData(const uint8_t* bytes, size_t length,
                                           const std::vector<int32_t>& vertexBreaks,
                                           const KRVWireContext& context) {
  using krvcore::model::Point2D;
  // Every vertex in one pass over the bytes; a line without breaks (most lines) keeps the decoded
  // points as they are, the others are split the same way a decoder handed over would split them.
  std::vector<Point2D> points =
      krvcore::model::MakePoint2DVectorFromVertexData(bytes, length, context);
  // Without breaks, the decoded points move straight into a single polyline.
  if (vertexBreaks.empty()) return {std::make_shared<KRVPolyline2D>(std::move(points))};
  size_t next = 0;
  // The lambda hands out the decoded points in order and returns false after the last one, which
  // ends the input for the splitter.
  return KRVPolyline2D::unpacked2DWithVertexData(
      [&points, &next](Point2D* p) {
        if (next == points.size()) return false;
        *p = points[next++];
        return true;
      },
      vertexBreaks);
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
  // Empty vertex bytes give nothing, and unpackedWithProto turns that into a null line.
  if (vertexData.empty()) return std::nullopt;
  std::vector<int32_t> breaks;
  // Breaks are converted only when the op carries them; otherwise the list stays empty and one
  // polyline results.
  if (op.vertexBreakArray_Count() > 0)
    breaks = KRVx_MakeInt32VectorFromPBArray(*op.vertexBreakArray());
  return KRVPolylinesFromVertexData(vertexData.bytes(), vertexData.size(), breaks, context);
}

std::shared_ptr<KRVLine> KRVLine::unpackedWithProto(const KRVx_TVBCLineRenderOp& op,
                                                    const KRVWireContext& context) {
  auto lines = unpackedPolylinesWithProto(op, context);
  // A line is built only from ops whose vertex data was unpacked.
  if (!lines) return nullptr;
  // The op's defaults (cap shape 1) stand for caps it does not carry.
  return std::make_shared<KRVLine>(unpackedRenderOpInfoWithProto(op, context), std::move(*lines),
                                   static_cast<int32_t>(op.startCap()),
                                   static_cast<int32_t>(op.endCap()),
                                   unpackedStylingIdWithProto(op, context), 0, 0.0f, 0);
}

std::string KRVLine::description() const {
  // className is virtual, so a subclass prints its own name with the same pointer format.
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s[%p]>", className(), this);
}
