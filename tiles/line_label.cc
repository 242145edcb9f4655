/*
 * Turns a label render op with a line position into a KRVLineLabel. It decodes the op's vertex
 * blob into one polyline, scales the offsets from eighths and clamps the anchor. It then builds
 * the primary label group and the zoom range, and maps the op's attribute bits onto KRVLineLabel's
 * own flags. The constructor hands geometry, styling, rank, shift and flags to KRVLine and keeps
 * the label-only values itself.
 */
#include "tiles/line_label.h"

#include "proto/messages/client_vector_label.pb.h"
#include "tiles/label_conversions.h"
#include "tiles/model_style.h"
#include "tiles/wire_context.h"

// A max tile zoom of -1 is resolved here, so no stored max zoom is ever -1 after construction.
KRVLineLabel::KRVLineLabel(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines,
                           std::vector<krvcore::model::LabelGroup>&& labelGroups,
                           krvcore::model::StyleID stylingID, int16_t rank, float shift,
                           int64_t anchor, float anchorOffset, int32_t minTileZoom,
                           int32_t maxTileZoom, int32_t attributes)
    : KRVLine(std::move(renderOpInfo), std::move(lines), stylingID, rank, shift, attributes),
      labelGroups_(std::move(labelGroups)),
      anchor_(anchor),
      anchorOffset_(anchorOffset),
      minZoomLevel_(minTileZoom),
      maxZoomLevel_(maxTileZoom == -1 ? KRVx_kModel_MaxZoom : maxTileZoom) {}

std::shared_ptr<KRVLineLabel> KRVLineLabel::unpackedWithProto(const KRVx_TVBCLabelRenderOp& op,
                                                              const KRVWireContext& context) {
  // Tile coordinates are required because the zoom range below reads the tile zoom through them.
  if (!op.hasLinePosition() || !context.tileCoords()) return nullptr;
  const auto& position = *op.linePosition();
  KRVRenderOpInfo info = context.renderOpInfoFromProtoRenderOp(op, {}, op.baseTileOpId());

  const platform::Data& vertexData = position.vertexData();
  // With no vertex breaks the decoder yields one polyline holding every point, and front() keeps
  // that one.
  KRVPolylineList lines = {
      KRVPolylinesFromVertexData(vertexData.bytes(), vertexData.size(), {}, context).front()};

  const int32_t wireAnchor = position.anchor();
  // Anchors outside 1..3, such as 0 or 4, fall back to 1.
  const int64_t anchor = wireAnchor >= 1 && wireAnchor <= 3 ? wireAnchor : 1;
  // Both offsets arrive in eighths: a wire value of 12 becomes 1.5.
  const float anchorOffset = static_cast<float>(position.anchorOffset()) * 0.125f;
  const float shift = static_cast<float>(position.orthogonalOffset()) * 0.125f;

  const krvcore::model::StyleID stylingID =
      context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeLabel);
  std::vector<krvcore::model::LabelGroup> groups;
  // Only the op's primary label group is used.
  groups.push_back(krvcore::model::MakeLabelGroupWithLabelGroup(*op.primary(), context, stylingID));

  const int32_t a = op.attributes();
  // The wire bits differ from the stored flags: wire 4 sets kLabelHideWhenTilted (8), and wire 8
  // sets kLabelCannotFlip.
  int32_t attributes = 0;
  if (a & 4) attributes |= kLabelHideWhenTilted;
  if (a & 8) attributes |= kLabelCannotFlip;
  const auto zooms = krvcore::model::MakeLabelZoomRange(op, context.tileCoords()->zoom());
  if (zooms.showAfterHalfZoom) attributes |= kLabelShowAfterHalfZoom;

  return std::make_shared<KRVLineLabel>(std::move(info), std::move(lines), std::move(groups),
                                        stylingID, krvcore::model::ValidatedModelRank(op, context),
                                        shift, anchor, anchorOffset, zooms.minZoom, zooms.maxZoom,
                                        attributes);
}
