#pragma once

#include "base/reffed_ptr.h"
#include "renderer/behavior.h"
#include "vector/camera.h"

// The usage-metering recorder as the map view sees it: for each renderer the view asks it for
// the behaviour that reports the map's committed camera, and adds that to the renderer.
class KRVBillingPointRecording {
 public:
  virtual ~KRVBillingPointRecording() = default;
  virtual krvcore::base::reffed_ptr<krvcore::renderer::Behavior> makeBillingPointRecorderBehavior(
      krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) = 0;
  // Reports the camera; a forced report goes out at once, whatever the recorder's own rules.
  virtual void updateCamera(const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera,
                            bool forced) = 0;
};
