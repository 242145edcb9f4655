#include "vector/labeling_order_key.h"

#include <tuple>

namespace krvcore {
namespace vector {

LabelingOrderKey LabelingOrderKey::For(const LabelableFeature& feature) {
  LabelingOrderKey key;
  const LabelProperties* properties = feature.label_properties();
  // Features without properties are all alike: they follow the others in no further order.
  if (properties == nullptr) return key;
  key.without_properties = false;
  key.not_required = !properties->required;
  key.required_without_clobbering = properties->required_without_clobbering;
  key.required_with_optional_secondary =
      properties->required && properties->secondary_label_optional;
  key.rank = feature.rank();
  key.z_plane = feature.order_key().z_plane;
  key.z_grade = feature.order_key().z_grade;
  key.z_within_grade = feature.order_key().z_within_grade;
  // An integer, not a pointer, so that the comparison is defined.
  key.address = reinterpret_cast<std::uintptr_t>(&feature);
  return key;
}

bool LabelingOrderKey::operator<(const LabelingOrderKey& o) const {
  // Higher values of the ranking fields come first, hence their swapped sides.
  return std::tie(without_properties, not_required, required_without_clobbering,
                  required_with_optional_secondary, o.rank, o.z_plane, o.z_grade, o.z_within_grade,
                  o.address) < std::tie(o.without_properties, o.not_required,
                                        o.required_without_clobbering,
                                        o.required_with_optional_secondary, rank, z_plane, z_grade,
                                        z_within_grade, address);
}

}  // namespace vector
}  // namespace krvcore
