#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vector/label_font_type.h"

namespace krvcore {
namespace vector {

// The fonts, scales and size limits of one labelling style: the map's, or the navigation one.
struct LabelTheme {
  struct SizeLimits {
    uint16_t minimum_px = 0;
    uint16_t maximum_px = 0;
    bool operator==(const SizeLimits&) const = default;
  };

  int32_t road_font = kLabelFontRegular;
  SizeLimits road_text_size_limits;
  int32_t point_font = kLabelFontRegular;
  float point_text_scale = 1.0f;
  SizeLimits point_text_size_limits;
  int32_t line_font = kLabelFontRegular;
  float line_text_scale = 1.0f;
  SizeLimits line_text_size_limits;
  int32_t scale_text_from_style = 1;
  float line_label_bounds_height_factor = 1.0f;
  float road_shield_icon_scale = 1.0f;
  float other_icon_scale = 1.0f;
  bool navigation = false;

  static std::unique_ptr<LabelTheme> MapThemeServerSideLabeled();
  static std::unique_ptr<LabelTheme> NavigationThemeServerSideLabeled();

  // Every field; floats by value, so a NaN is never equal.
  bool operator==(const LabelTheme& other) const = default;
  std::string StringValue() const;
};

}  // namespace vector
}  // namespace krvcore
