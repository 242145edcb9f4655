/*
 * Passes the render camera to the billing recorder only on frames where it changed. Each commit
 * asks the tracker, built from the camera's token, whether the camera moved, and only then hands
 * the camera over unforced.
 */
#include "mapview/billing_point_recorder_behavior.h"

#include "base/class_name.h"
#include "base/string_printf.h"

const char kBillingPointRecorderBehaviorID[] = "BillingPointRecorderBehavior";

namespace krvcore::vector {

BillingPointRecorderBehavior::BillingPointRecorderBehavior(
    std::shared_ptr<KRVBillingPointRecorder> recorder, base::reffed_ptr<Camera> camera)
    : renderer::Behavior(kBillingPointRecorderBehaviorID, 0, 0),
      recorder_(std::move(recorder)),
      camera_(std::move(camera)),
      tracker_(camera_->camera_token()) {}

bool BillingPointRecorderBehavior::Commit(renderer::EntityRenderer*) {
  if (!tracker_.CheckAndUpdate()) return false;
  // Unforced, so the recorder's half-screen and integer-zoom rules still decide whether anything
  // is billed.
  recorder_->updateCamera(camera_, false);
  return true;
}

std::string BillingPointRecorderBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace krvcore::vector
