#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tiles/model_style_stroke.h"

class KRVModelStyleIcon;

namespace krvcore::model {

// The look of label text.
struct TextStyle {
  static constexpr float kDefaultOutlineWidth = 2.8f;

  uint32_t color_ = 0;
  uint32_t outline_color_ = 0;
  float outline_width_ = kDefaultOutlineWidth;
  uint8_t size_ = 0;
  float leading_ratio_ = 0;
  float tracking_ratio_ = 0;
  int32_t attributes_ = 0;

  // Floats compare by value, so a NaN field never compares equal.
  bool operator==(const TextStyle& other) const;
  uint32_t Hash() const;
  std::string StringValue() const;
};

// The box behind label text: drawn from the icon when there is one, else filled and outlined.
struct TextBoxStyle {
  uint32_t fill_color_ = 0;
  Stroke stroke_;
  std::shared_ptr<KRVModelStyleIcon> box_icon_;

  std::string StringValue() const;
};

}  // namespace krvcore::model
