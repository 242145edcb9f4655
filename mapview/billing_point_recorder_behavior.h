#pragma once

#include <memory>
#include <string>

#include "base/reffed_ptr.h"
#include "mapview/billing_point_recorder.h"
#include "renderer/behavior.h"
#include "vector/camera.h"
#include "vector/mutable_state.h"

extern const char kBillingPointRecorderBehaviorID[];

namespace krvcore::vector {

// Feeds the map's render camera to the billing recorder once per camera change: a frame whose
// camera token has not moved costs one comparison. It lives with the renderer, so nothing is
// billed while a map has none.
class BillingPointRecorderBehavior : public renderer::Behavior {
 public:
  BillingPointRecorderBehavior(std::shared_ptr<KRVBillingPointRecorder> recorder,
                               base::reffed_ptr<Camera> camera);

  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

 protected:
  ~BillingPointRecorderBehavior() override = default;

 private:
  const std::shared_ptr<KRVBillingPointRecorder> recorder_;
  const base::reffed_ptr<Camera> camera_;
  MutableStateTracker tracker_;
};

}  // namespace krvcore::vector
