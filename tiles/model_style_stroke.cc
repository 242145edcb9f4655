/*
 * Gives Stroke its equality, hash and debug text. Both equality and the hash read the stored
 * eighths rather than width_, so strokes that compare equal also hash alike. The hash starts at 1
 * and folds in each field as h = 31 * h + x, wrapping in uint32.
 */
#include "tiles/model_style_stroke.h"

#include "base/string_printf.h"

namespace krvcore::model {

bool Stroke::operator==(const Stroke& other) const {
  return width_eighths_ == other.width_eighths_ && color_ == other.color_ &&
         dashes_ == other.dashes_ && end_caps_ == other.end_caps_ &&
         orthogonal_offset_eighths_ == other.orthogonal_offset_eighths_;
}

uint32_t Stroke::Hash() const {
  uint32_t h = 1;
  for (uint32_t x : {color_, uint32_t{width_eighths_}, static_cast<uint32_t>(dashes_.size()),
                     static_cast<uint32_t>(orthogonal_offset_eighths_), uint32_t{end_caps_}}) {
    h = 31 * h + x;
  }
  return h;
}

std::string Stroke::StringValue() const {
  // The text prints the colour in uppercase hex and width_ with two decimals.
  return utils::krvutils::KRVx_StringPrintf(
      "ColorARGB:0x%X width:%0.2f width_eights:%d dashes:%zu endcaps:%X offset:%d", color_,
      static_cast<double>(width_), width_eighths_, dashes_.size(), end_caps_,
      orthogonal_offset_eighths_);
}

}  // namespace krvcore::model
