// The style between two key zooms: colours move linearly with the zoom, widths and offsets with
// the map scale, so a line keeps its width on the ground while the zoom changes.

#include <cmath>
#include <cstdint>
#include <limits>

#include "tiles/model_style.h"
#include "tiles/model_style_conversions.h"

using krvcore::model::MakeSimpleStroke;
using krvcore::model::Stroke;

namespace {

// Truncation toward zero that stays defined for any float: the fractions come from server zooms,
// and a wild zoom must not turn into undefined behaviour.
int32_t TruncToInt32(float value) {
  // NaN, as from 0/0 or infinity over infinity in the fractions, gives 0; values past either int32
  // end clamp to that end.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<float>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// Each of the four bytes, alpha included, is mixed on its own. For example, 0xFF000000 to
// 0xFFFFFFFF at t = 0.25 gives 63.75 per colour byte, truncated to 0x3F, while alpha stays 255, so
// the result is 0xFF3F3F3F.
uint32_t MixColors(uint32_t low, uint32_t high, float t) {
  uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>((low >> shift) & 0xFF);
    const float b = static_cast<float>((high >> shift) & 0xFF);
    // The mask keeps the channel to one byte whatever TruncToInt32 returns.
    const auto channel = static_cast<uint32_t>(TruncToInt32(a * (1 - t) + b * t)) & 0xFF;
    mixed |= channel << shift;
  }
  return mixed;
}

// Mixes widths and offsets with the map-scale fraction e rather than the linear t.
int32_t MixScaled(int32_t low, int32_t high, float e) {
  return TruncToInt32(static_cast<float>(low) * (1 - e) + static_cast<float>(high) * e);
}

}  // namespace

std::shared_ptr<KRVModelStyle> KRVModelStyle::interpolatedStyleForTileZoom(
    int32_t zoom, const KRVModelStyle& lowStyle, const KRVModelStyle& highStyle,
    bool honorOffBits) {
  // Only the low style's off bits count, and only when honorOffBits is set; a component that is
  // off loses its flag and comes out empty.
  const bool fillOff = honorOffBits && lowStyle.fillOff();
  const bool strokeOff = honorOffBits && lowStyle.strokeOff();
  uint8_t flags = lowStyle.componentFlags();
  if (fillOff) flags &= ~kComponentFillColors;
  if (strokeOff) flags &= ~kComponentStrokes;

  const float zoomF = static_cast<float>(zoom);
  const float lowZoom = static_cast<float>(lowStyle.tileZoom());
  const float highZoom = static_cast<float>(highStyle.tileZoom());
  // t is the linear zoom fraction: zoom 11 between key zooms 10 and 14 gives 0.25.
  const float t = (zoomF - lowZoom) / (highZoom - lowZoom);
  // e is the same fraction taken on 2^zoom. For zoom 11 between 10 and 14 it is (2048 - 1024) /
  // (16384 - 1024) = 1024 / 15360, about 0.067, so widths barely move near the low key zoom. In
  // float, 2^zoom is infinity from zoom 128 up, which makes e NaN.
  const float e =
      (std::exp2(zoomF) - std::exp2(lowZoom)) / (std::exp2(highZoom) - std::exp2(lowZoom));

  std::vector<uint32_t> fillColors;
  if (!fillOff && (lowStyle.componentFlags() & kComponentFillColors) != 0) {
    const auto& low = lowStyle.fillColors();
    const auto& high = highStyle.fillColors();
    // The list starts as a copy of the low list and only the entries both lists have are mixed, so
    // extra low entries stay unmixed and extra high entries are dropped.
    fillColors = low;
    for (size_t i = 0; i < std::min(low.size(), high.size()); ++i) {
      fillColors[i] = MixColors(low[i], high[i], t);
    }
  }

  std::vector<Stroke> strokes;
  if (!strokeOff && (lowStyle.componentFlags() & kComponentStrokes) != 0) {
    const auto& low = lowStyle.strokes();
    const auto& high = highStyle.strokes();
    strokes = low;
    for (size_t i = 0; i < std::min(low.size(), high.size()); ++i) {
      Stroke& stroke = strokes[i];
      stroke.color_ = MixColors(low[i].color_, high[i].color_, t);
      stroke.width_eighths_ =
          static_cast<uint16_t>(MixScaled(low[i].width_eighths_, high[i].width_eighths_, e));
      // End caps are reset to 0 and the dashes stay the low stroke's; width_ is recomputed because
      // it must follow the mixed eighths.
      stroke.end_caps_ = 0;
      stroke.width_ = static_cast<float>(stroke.width_eighths_) / 8.0f;
      stroke.orthogonal_offset_eighths_ =
          MixScaled(low[i].orthogonal_offset_eighths_, high[i].orthogonal_offset_eighths_, e);
    }
  }

  Stroke arrow;
  if ((flags & kComponentArrowStyle) != 0) {
    // MakeSimpleStroke keeps the mixed width to 16 bits and gives a solid stroke without offset;
    // when the arrow flag is clear the arrow stays a default Stroke.
    arrow = MakeSimpleStroke(
        MixColors(lowStyle.arrowStyle().color_, highStyle.arrowStyle().color_, t),
        MixScaled(lowStyle.arrowStyle().width_eighths_, highStyle.arrowStyle().width_eighths_, e));
  }

  // Everything but the mixed fills, strokes, arrow and blur colour is taken from the low style:
  // its off bits, text and box styles, icon, colour matrix and z plane. The tile zoom is the
  // requested one.
  return std::make_shared<KRVModelStyle>(flags, lowStyle.offBits(), std::move(fillColors),
                                         std::move(strokes), lowStyle.textStyle(),
                                         lowStyle.textBoxStyle(), std::move(arrow), lowStyle.icon(),
                                         MixColors(lowStyle.blurColor(), highStyle.blurColor(), t),
                                         lowStyle.colorTransformMatrix(), lowStyle.zPlane(), zoom);
}
