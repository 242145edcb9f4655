#pragma once

#include <memory>

#include "labels/labeling_behavior.h"

class KRVVectorMapView;

// The map view's ear on its labelling: tells the view's delegate of the labels a finished pass
// showed or changed, and that labelling became stable once no label is still settling. Holds the
// view weakly.
class KRVLabelingUpdateListener : public krvcore::vector::LabelingBehavior::Listener {
 public:
  explicit KRVLabelingUpdateListener(std::weak_ptr<KRVVectorMapView> view)
      : view_(std::move(view)) {}

  void LabelingBehaviorFinishedLabeling(krvcore::vector::LabelingBehavior* behavior) override;
  void LabelingBehaviorBecameStable(krvcore::vector::LabelingBehavior* behavior) override;

 protected:
  ~KRVLabelingUpdateListener() override = default;

 private:
  std::weak_ptr<KRVVectorMapView> view_;
};
