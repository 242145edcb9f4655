/*
 * Converts the label parts of vector tile ops into model values: ranks clamped to the int16 range,
 * absolute positions with decoded points and scaled angles and sizes, alignments from
 * justification, anchor and tie-point codes, feature identifiers, label groups with per-element
 * styling IDs, and zoom ranges from eighths of a zoom. Each function stands alone and reads only
 * its proto argument and, where given, the wire context that decodes points and styling IDs.
 * Out-of-range codes fall back to fixed alignments instead of failing.
 */
#include "tiles/label_conversions.h"

#include <algorithm>

#include "model/style_table_ids.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "tiles/model_style.h"
#include "tiles/vertex_decoder.h"
#include "tiles/wire_context.h"

namespace krvcore::model {

int16_t ValidatedModelRank(const KRVx_TVBCLabelRenderOp& op, const KRVWireContext&) {
  // Clamping in 32 bits before narrowing keeps 40000 at 32767 and -5 at 0 instead of letting the
  // cast wrap.
  return static_cast<int16_t>(std::clamp<int32_t>(op.rank(), 0, 32767));
}

AbsolutePosition MakeAbsolutePositionWithLabelPosition(
    const KRVx_TVBCAbsoluteLabelPosition& position, const KRVWireContext& context) {
  AbsolutePosition result;
  // Fields the position lacks keep AbsolutePosition's own defaults, which the tests expect as 1.0
  // for rotations and bound sizes.
  if (position.hasPosition()) {
    const platform::Data& pointData = position.position()->pointData();
    // Points are decoded through the context relative to the tile, so (10, 20) lands at the
    // northwest x + 10 and y - 20.
    result.position = MakePoint2DFromUWFData(pointData.bytes(), pointData.size(), context);
  }
  // Rotations arrive in tenths of a degree, so 450 becomes 45.
  if (position.hasRotation()) result.rotation = static_cast<float>(position.rotation()) * 0.1f;
  if (position.hasBound()) {
    const auto& bound = *position.bound();
    const platform::Data& centerData = bound.centerData();
    result.bound_center = MakePoint2DFromUWFData(centerData.bytes(), centerData.size(), context);
    result.bound_rotation = static_cast<float>(bound.rotation()) * 0.1f;
    // Height and width arrive in eighths, so 16 and 40 become 2 and 5.
    result.bound_height = static_cast<float>(bound.height()) * 0.125f;
    result.bound_width = static_cast<float>(bound.width()) * 0.125f;
  }
  return result;
}

Alignment MakeAlignmentWithLabelGroupJustification(int32_t justification) {
  // ORs in 4, so justification 1 gives 5 and 3 gives 7.
  return static_cast<Alignment>(justification | 4);
}

Alignment MakeAlignmentWithAbsoluteLabelPositionAnchorPoint(int32_t anchorPoint) {
  static constexpr Alignment kByAnchor[] = {5, 2, 3, 9, 10, 11, 13, 14, 15};
  // Anchor points 1 to 9 index the table from its first entry; any other value, 0 included, gives
  // 0.
  if (anchorPoint < 1 || anchorPoint > 9) return 0;
  return kByAnchor[anchorPoint - 1];
}

Alignment MakeAlignmentWithLabelTiePointPosition(int32_t tiePoint) {
  static constexpr Alignment kByTiePoint[] = {0xA7, 0x97, 0x95, 0x96, 0xB6, 0x67, 0x67, 0x67,
                                              0x76, 0x76, 0x76, 0xE7, 0xD7, 0xD5, 0xD6, 0xF6};
  // Negative tie points or those above 15 fall back to 0xD6 instead of indexing the table.
  if (tiePoint < 0 || tiePoint > 15) return 0xD6;
  return kByTiePoint[tiePoint];
}

FeatureID MakeFeatureIDFromInteractivityMetadata(const KRVx_TVBCInteractivityMetadata* metadata) {
  // Both halves are needed; a null pointer or one missing field gives the default identifier.
  if (metadata == nullptr || !metadata->hasCellId() || !metadata->hasFprint()) return {};
  return FeatureID(metadata->cellId(), metadata->fprint());
}

LabelGroup MakeLabelGroupWithLabelGroup(const KRVx_TVBCLabelGroup& group,
                                        const KRVWireContext& context, StyleID opStylingID) {
  // The default op style becomes the invalid one, so an element with neither text nor its own
  // style ends up with type 0 instead of an icon.
  if (opStylingID == KRVx_kStyleTable_DefaultStylingID) {
    opStylingID = KRVx_kStyleTable_InvalidStylingID;
  }
  std::vector<LabelElement> elements;
  if (group.elementArray_Count() > 0) {
    for (const auto& object : group.elementArray()->objects()) {
      const auto& element = static_cast<const KRVx_TVBCLabelElement&>(*object);
      // An element carrying its own multi-zoom style index or id is resolved through the context;
      // any other element takes the op's style.
      const StyleID stylingID =
          element.hasMultiZoomStyleIndex() || element.hasMultiZoomStyleId()
              ? context.unpackStylingIDWithProtoRenderOp(element, KRVStyleTypeLabel)
              : opStylingID;
      // The line break is pushed before the element's own text or icon, so an element with both
      // yields two entries.
      if (element.lineBreak()) elements.push_back(LabelElement::MakeLineBreakElement());
      if (element.hasText()) {
        elements.emplace_back(LabelElement::kText, std::string(element.text()), stylingID, 0.0f,
                              nullptr);
      } else {
        // An element without text is an icon only when its styling ID is valid; otherwise its type
        // is 0.
        const bool valid = stylingID != KRVx_kStyleTable_InvalidStylingID;
        elements.emplace_back(valid ? LabelElement::kIcon : 0, std::string(), stylingID, 0.0f,
                              nullptr);
      }
    }
  }
  const Alignment alignment = group.hasJustification()
                                  ? MakeAlignmentWithLabelGroupJustification(group.justification())
                                  : kDefaultLabelAlignment;
  return LabelGroup(std::move(elements), alignment);
}

LabelZoomRange MakeLabelZoomRange(const KRVx_TVBCLabelRenderOp& op, int32_t tileZoom) {
  // Zooms stay small; 64-bit sums keep absurd eighths from wrapping before the clamp below.
  int64_t minZoom = tileZoom;
  bool showAfterHalfZoom = false;
  if (op.hasMinAdditionalZoomEighths()) {
    const int32_t m = op.minAdditionalZoomEighths();
    // Division and remainder truncate toward zero. 12 eighths add 1 zoom with remainder 4, so the
    // label waits for the half zoom, while -12 gives -1 with remainder -4, which is never above 3.
    minZoom += m / 8;
    showAfterHalfZoom = m % 8 > 3;
  }
  // 22 is used whenever the op has no maximum, even when the minimum moved.
  int64_t maxZoom = 22;
  if (op.hasMaxAdditionalZoomEighths()) {
    // The maximum counts from the adjusted minimum and rounds to the nearest zoom: minimum 12 and
    // maximum 20 eighths give 16 + 24 / 8 = 19. Widening first keeps + 4 from overflowing at
    // INT32_MAX.
    maxZoom = minZoom + (static_cast<int64_t>(op.maxAdditionalZoomEighths()) + 4) / 8;
  }
  auto clampZoom = [](int64_t z) {
    return static_cast<int32_t>(std::clamp<int64_t>(z, INT32_MIN, INT32_MAX));
  };
  return {clampZoom(minZoom), clampZoom(maxZoom), showAfterHalfZoom};
}

}  // namespace krvcore::model
