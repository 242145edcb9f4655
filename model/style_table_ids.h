#pragma once

#include "model/style_id.h"

// The two styling IDs with a fixed meaning in every style table. Features that carry no styling
// ID use the default one; label elements other than text carry it too.
inline constexpr krvcore::model::StyleID KRVx_kStyleTable_DefaultStylingID{0, 0};
inline constexpr krvcore::model::StyleID KRVx_kStyleTable_InvalidStylingID{-1, 0};
