/*
 * Gives the text styles value equality, a hash and debug strings, and the text box style a debug
 * string. Equality and Hash read the same seven fields. The debug strings include the object's
 * address, so two equal styles still print differently.
 */
#include "tiles/model_style_text.h"

#include <bit>

#include "base/string_printf.h"
#include "tiles/model_style_icon.h"

namespace krvcore::model {

bool TextStyle::operator==(const TextStyle& other) const {
  return attributes_ == other.attributes_ && color_ == other.color_ &&
         leading_ratio_ == other.leading_ratio_ && outline_color_ == other.outline_color_ &&
         outline_width_ == other.outline_width_ && size_ == other.size_ &&
         tracking_ratio_ == other.tracking_ratio_;
}

// Folds the fields in a fixed order as h = 31 * h + x, starting from h = 1, with unsigned
// wrap-around; the floats enter by their bit patterns. A style whose attributes and color are zero
// gives 31 after the first field and 961 after the second.
uint32_t TextStyle::Hash() const {
  uint32_t h = 1;
  for (uint32_t x :
       {static_cast<uint32_t>(attributes_), color_, std::bit_cast<uint32_t>(leading_ratio_),
        outline_color_, std::bit_cast<uint32_t>(outline_width_), uint32_t{size_},
        std::bit_cast<uint32_t>(tracking_ratio_)}) {
    h = 31 * h + x;
  }
  return h;
}

std::string TextStyle::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf(
      "TextStyle %p: color:#%08X outlineColor:#%08X outlineWidth:%f, size:%d leading:%f "
      "tracking:%f attr:%X",
      static_cast<const void*>(this), color_, outline_color_, static_cast<double>(outline_width_),
      size_, static_cast<double>(leading_ratio_), static_cast<double>(tracking_ratio_),
      static_cast<unsigned>(attributes_));
}

std::string TextBoxStyle::StringValue() const {
  // When an icon is set, it is all that gets printed; the fill color and stroke appear only when
  // there is no icon.
  if (box_icon_) {
    return utils::krvutils::KRVx_StringPrintf("TextBoxStyle %p: boxIcon:%s",
                                              static_cast<const void*>(this),
                                              box_icon_->description().c_str());
  }
  return utils::krvutils::KRVx_StringPrintf("TextBoxStyle %p: fillColor:%08x stroke:%s",
                                            static_cast<const void*>(this), fill_color_,
                                            stroke_.StringValue().c_str());
}

}  // namespace krvcore::model
