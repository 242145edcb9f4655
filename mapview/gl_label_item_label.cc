/*
 * Adapts GL labels so tap handling can hit-test, order and identify them. Order and rank come from
 * the label's labelable feature and fall back to defaults when the label has none.
 */
#include "mapview/gl_label_item_label.h"

#include "vector/labelable_feature.h"

KRVEntityTapOrdering::ZOrder KRVGLLabelItemLabel::zOrder() const {
  const auto& feature = label_->feature();
  // A label without a labelable feature orders as a default ZOrder.
  if (!feature) return {};
  const krvcore::vector::LabelOrderKey& key = feature->order_key();
  return {key.z_plane, key.z_grade, key.z_within_grade};
}

int16_t KRVGLLabelItemLabel::rank() const {
  const auto& feature = label_->feature();
  return feature ? feature->rank() : 0;
}

std::vector<KRVTappableFeatureItems::RenderedLabel> KRVRenderedLabelsForTapItems(
    const std::vector<krvcore::base::reffed_ptr<krvcore::vector::GLLabel>>& labels) {
  std::vector<KRVTappableFeatureItems::RenderedLabel> rendered;
  for (const auto& label : labels) {
    // Skips null labels and labels that lack either a labelable feature or the tile feature behind
    // it, so every kept entry has a feature.
    if (!label || !label->feature() || !label->feature()->feature()) continue;
    rendered.emplace_back(label->feature()->feature(),
                          std::make_shared<KRVGLLabelItemLabel>(label));
  }
  return rendered;
}
