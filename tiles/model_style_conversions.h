#pragma once

#include <cstdint>

#include "model/color_matrix.h"
#include "tiles/model_style_stroke.h"
#include "tiles/model_style_text.h"

class KRVx_PBArray;
class KRVx_TVBCLabelStyle;
class KRVx_TVBCStrokeStyle;

namespace krvcore::model {

// A stroke as the server describes it. A dash list holding any length <= 0 cannot be drawn
// (the pattern would never advance), so such a stroke is read as solid.
Stroke MakeStrokeFromStrokeStyle(const KRVx_TVBCStrokeStyle& strokeStyle);
// A solid stroke without offset; the width is in eighths, kept to 16 bits.
Stroke MakeSimpleStroke(uint32_t color, int32_t width);
TextStyle MakeTextStyleFromLabelStyle(const KRVx_TVBCLabelStyle& labelStyle);
// The floats of a repeated float field, in order; empty unless there are exactly 20.
ColorMatrix MakeColorMatrixWithPBArray(const KRVx_PBArray& array);

}  // namespace krvcore::model
