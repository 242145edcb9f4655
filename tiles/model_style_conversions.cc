#include "tiles/model_style_conversions.h"

#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"

namespace krvcore::model {

Stroke MakeStrokeFromStrokeStyle(const KRVx_TVBCStrokeStyle& strokeStyle) {
  Stroke stroke;
  stroke.color_ = strokeStyle.colorArgb();
  stroke.width_eighths_ = static_cast<uint16_t>(strokeStyle.width());
  if (auto dashArray = strokeStyle.dashArray()) {
    std::vector<int16_t> dashes;
    dashes.reserve(dashArray->count());
    bool drawable = true;
    for (int32_t length : KRVx_MakeInt32VectorFromPBArray(*dashArray)) {
      const auto narrowed = static_cast<int16_t>(length);
      // A length that is not positive once narrowed would stall or reverse the pattern walk of
      // the line drawing code; the server meant something we cannot draw, so draw it solid.
      if (narrowed <= 0) drawable = false;
      dashes.push_back(narrowed);
    }
    if (drawable) stroke.dashes_ = std::move(dashes);
  }
  stroke.end_caps_ = 0;
  stroke.width_ = static_cast<float>(stroke.width_eighths_) / 8.0f;
  stroke.orthogonal_offset_eighths_ = strokeStyle.orthogonalOffset();
  return stroke;
}

Stroke MakeSimpleStroke(uint32_t color, int32_t width) {
  Stroke stroke;
  stroke.color_ = color;
  stroke.width_eighths_ = static_cast<uint16_t>(width);
  stroke.width_ = static_cast<float>(stroke.width_eighths_) / 8.0f;
  return stroke;
}

TextStyle MakeTextStyleFromLabelStyle(const KRVx_TVBCLabelStyle& labelStyle) {
  TextStyle style;
  style.color_ = labelStyle.textColor();
  style.outline_color_ = labelStyle.textOutlineColor();
  auto font = labelStyle.font();
  if (!font) font = KRVx_TVBCFontStyle::message();
  style.outline_width_ = static_cast<float>(font->outlineWidth()) / 8.0f;
  style.size_ = static_cast<uint8_t>(font->textSize());
  style.leading_ratio_ = static_cast<float>(font->textLeadingPercent()) * 0.01f;
  style.tracking_ratio_ = static_cast<float>(font->textTrackingPermille()) * 0.001f;
  // Bits 0, 1, 2 and 4 keep their places; bit 3 moves up to bit 5.
  const int32_t flags = font->textFlags();
  style.attributes_ = (flags & 0x17) + 4 * (flags & 0x8);
  return style;
}

ColorMatrix MakeColorMatrixWithPBArray(const KRVx_PBArray& array) {
  return ColorMatrix(KRVx_MakeFloatVectorFromPBArray(array));
}

}  // namespace krvcore::model
