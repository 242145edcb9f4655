#pragma once

#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "mapview/feature_entity_ui_item.h"
#include "mapview/tappable_feature_items.h"

// A rendered label as the feature items see it: hit by its own test, ordered like its labelable
// feature, and one label however often it was cloned for the rendering thread.
class KRVGLLabelItemLabel : public KRVFeatureItemLabel {
 public:
  explicit KRVGLLabelItemLabel(krvcore::base::reffed_ptr<krvcore::vector::GLLabel> label)
      : label_(std::move(label)) {}

  const void* labelIdentity() const override {
    return reinterpret_cast<const void*>(label_->identifier());
  }
  bool IsHitByTap(const krvcore::model::WrappedFrustum2D& area) const override {
    return label_->IsHitByTap(area);
  }
  KRVEntityTapOrdering::ZOrder zOrder() const override;
  int16_t rank() const override;
  const krvcore::base::reffed_ptr<krvcore::vector::GLLabel>& label() const { return label_; }

 private:
  const krvcore::base::reffed_ptr<krvcore::vector::GLLabel> label_;
};

// The rendered labels with the tile features they were made from, in order; labels without a
// feature are left out.
std::vector<KRVTappableFeatureItems::RenderedLabel> KRVRenderedLabelsForTapItems(
    const std::vector<krvcore::base::reffed_ptr<krvcore::vector::GLLabel>>& labels);
