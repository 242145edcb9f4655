/*
 * Orders two features by building a LabelingOrderKey for each and comparing the keys.
 */
#include "vector/labeling_order.h"

#include "vector/labeling_order_key.h"

namespace krvcore {
namespace vector {

bool CompareByLabelingOrder(const LabelableFeature& a, const LabelableFeature& b) {
  return LabelingOrderKey::For(a) < LabelingOrderKey::For(b);
}

}  // namespace vector
}  // namespace krvcore
