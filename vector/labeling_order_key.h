#pragma once

#include <cstdint>

#include "vector/labelable_feature.h"

namespace krvcore {
namespace vector {

// The labelling order as a value, read once per feature (its properties are read under their
// mutex): a labels before b exactly when For(a) < For(b). Features with properties come first,
// then required ones, those without the required-without-clobbering flag, (among required ones)
// those whose secondary label is not optional, then higher rank, z plane, z grade and order
// within the grade, and last the higher address, so that the order is total. CompareByLabelingOrder
// (vector/labeling_order.h) and the labeller's comparison are this order.
struct LabelingOrderKey {
  static LabelingOrderKey For(const LabelableFeature& feature);
  bool operator<(const LabelingOrderKey& other) const;

  bool without_properties = true;
  bool not_required = true;
  bool required_without_clobbering = false;
  bool required_with_optional_secondary = false;
  int16_t rank = 0;
  int32_t z_plane = 0;
  int32_t z_grade = 0;
  uint32_t z_within_grade = 0;
  std::uintptr_t address = 0;
};

}  // namespace vector
}  // namespace krvcore
