#include "vector/labeling_order.h"

#include <functional>

namespace krvcore {
namespace vector {

bool CompareByLabelingOrder(const LabelableFeature& a, const LabelableFeature& b) {
  const LabelProperties* pa = a.label_properties();
  const LabelProperties* pb = b.label_properties();
  if (pa == nullptr || pb == nullptr) return pa != nullptr && pb == nullptr;
  if (pa->required != pb->required) return pa->required;
  if (pa->required_without_clobbering != pb->required_without_clobbering) {
    return !pa->required_without_clobbering;
  }
  if (pa->required && pa->secondary_label_optional != pb->secondary_label_optional) {
    return !pa->secondary_label_optional;
  }
  if (a.rank() != b.rank()) return a.rank() > b.rank();
  const LabelOrderKey& ka = a.order_key();
  const LabelOrderKey& kb = b.order_key();
  if (ka.z_plane != kb.z_plane) return ka.z_plane > kb.z_plane;
  if (ka.z_grade != kb.z_grade) return ka.z_grade > kb.z_grade;
  if (ka.z_within_grade != kb.z_within_grade) return ka.z_within_grade > kb.z_within_grade;
  return std::greater<const LabelableFeature*>()(&a, &b);
}

}  // namespace vector
}  // namespace krvcore
