#pragma once

#include <cstdint>

#include "model/absolute_position.h"
#include "model/feature_id.h"
#include "model/label_group.h"
#include "model/style_id.h"

class KRVWireContext;
class KRVx_TVBCAbsoluteLabelPosition;
class KRVx_TVBCInteractivityMetadata;
class KRVx_TVBCLabelGroup;
class KRVx_TVBCLabelRenderOp;

namespace krvcore::model {

// The op's rank clamped to 0 .. 32767.
int16_t ValidatedModelRank(const KRVx_TVBCLabelRenderOp& op, const KRVWireContext& context);

AbsolutePosition MakeAbsolutePositionWithLabelPosition(
    const KRVx_TVBCAbsoluteLabelPosition& position, const KRVWireContext& context);

Alignment MakeAlignmentWithLabelGroupJustification(int32_t justification);
// Anchor points 1..9; 0 for any other value.
Alignment MakeAlignmentWithAbsoluteLabelPositionAnchorPoint(int32_t anchorPoint);
// Tie points 0..15; 0xD6 for any other value.
Alignment MakeAlignmentWithLabelTiePointPosition(int32_t tiePoint);

// {cellId, fprint} when both are present, else the invalid identifier.
FeatureID MakeFeatureIDFromInteractivityMetadata(const KRVx_TVBCInteractivityMetadata* metadata);

// The group's elements with their styling IDs: an element's own style, else the op's (the
// default op style becoming the invalid one, so that elements without a style stay empty).
LabelGroup MakeLabelGroupWithLabelGroup(const KRVx_TVBCLabelGroup& group,
                                        const KRVWireContext& context, StyleID opStylingID);

// The additional zoom of a label op applied to the tile zoom: the minimum, whether the label
// waits for the second half of that zoom, and the maximum (22 without a maximum).
struct LabelZoomRange {
  int32_t minZoom;
  int32_t maxZoom;
  bool showAfterHalfZoom;
};
LabelZoomRange MakeLabelZoomRange(const KRVx_TVBCLabelRenderOp& op, int32_t tileZoom);

}  // namespace krvcore::model
