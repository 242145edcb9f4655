/*
 * Chooses which visible indoor building is in focus from the camera and reports each change to a
 * delegate on the main dispatch queue. updateViewportWithCamera builds a ground-plane focus region
 * with focusFrustumForCamera and scans the state's visible buildings for those meeting the region
 * and those containing the look target. It then passes its pick to setFocusedBuilding, which swaps
 * focusedBuilding_ under a recursive mutex and queues a block. The block reads the delegate
 * through a shared slot when it runs; the destructor empties that slot, so blocks still queued
 * reach no delegate.
 */
#include "indoor/indoor_focus_manager.h"

#include <cstdlib>
#include <vector>

#include "base/internal_report.h"
#include "platform/foundation/dispatch_queue.h"

namespace {

using krvcore::model::IndoorID;
using krvcore::model::Point2D;

// Squared distance in single precision. The differences are taken in 64 bits: two points far
// apart on the 32-bit world plane would wrap.
float SquaredDistance(Point2D a, Point2D b) {
  // One operand is widened before subtracting, so the difference is computed in 64 bits;
  // converting to float then loses precision, but the result is only compared against other
  // distances.
  const auto dx = static_cast<float>(static_cast<int64_t>(a.x) - b.x);
  const auto dy = static_cast<float>(static_cast<int64_t>(a.y) - b.y);
  return dx * dx + dy * dy;
}

}  // namespace

KRVIndoorFocusManager::KRVIndoorFocusManager(std::shared_ptr<KRVIndoorState> indoorState)
    : indoorState_(std::move(indoorState)) {}

krvcore::model::Frustum2D KRVIndoorFocusManager::focusFrustumForCamera(
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>* cameraPtr) {
  const krvcore::vector::Camera* camera = cameraPtr ? cameraPtr->get() : nullptr;
  // Written as !(x > 0) so a NaN size is rejected along with zero and negative sizes.
  if (!camera || !camera->render_target() || !(camera->render_width_pt() > 0) ||
      !(camera->render_height_pt() > 0)) {
    // Four copies of the origin, which callers can recognise as the degenerate region.
    return krvcore::model::Frustum2D({0, 0}, {0, 0}, {0, 0}, {0, 0});
  }
  const float scale = camera->render_scale();
  const auto offset = camera->render_target()->center_offset();
  // Pixels become points: an offset of 200 px at scale 2 is 100 points.
  const double ox = offset.x / scale;
  const double oy = offset.y / scale;
  const double w = camera->render_width_pt();
  const double h = camera->render_height_pt();
  const double cx = w * 0.5 + ox;
  const double cy = h * 0.5 - oy;
  // The single-precision constant, as the focus region has always been sized.
  const double fraction = static_cast<double>(0.33f);
  // Worked example: with w = 800 and ox = 0, hw = 800 × 0.33 × 0.5 = 132 points; with ox = 100 it
  // is (800 − 200) × 0.33 × 0.5 = 99 points.
  const double hw = (w - 2 * std::abs(ox)) * fraction * 0.5;
  const double hh = (h - 2 * std::abs(oy)) * fraction * 0.5;
  // Corners behind the horizon still give a point; the region is only a hint.
  bool valid = false;
  auto ground = [&](double x, double y) {
    return camera->GetGroundPlaneCoordinatesPt(platform::Point{x, y}, &valid);
  };
  return krvcore::model::Frustum2D(ground(cx - hw, cy + hh), ground(cx + hw, cy + hh),
                                   ground(cx - hw, cy - hh), ground(cx + hw, cy - hh));
}

void KRVIndoorFocusManager::updateViewportWithCamera(
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>* cameraPtr) {
  const krvcore::vector::Camera* camera = cameraPtr ? cameraPtr->get() : nullptr;
  if (!camera) return;
  // Below zoom 18 the focus is cleared even when the target is inside a building.
  if (camera->GetCameraPosition().zoom() < kMinFocusZoom) {
    setFocusedBuilding(nullptr);
    return;
  }
  const krvcore::model::Frustum2D frustum = focusFrustumForCamera(cameraPtr);
  const Point2D focusPoint = camera->look_target();

  // levelChanges counts each time an intersecting building's active-level fingerprint differs from
  // that of the building before it. Two buildings on one level give 1, two on different levels
  // give 2, and levels A, B, A give 3. candidate is the building where the last change was seen.
  IndoorID recordedLevelID;
  int levelChanges = 0;
  std::shared_ptr<KRVIndoorBuilding> candidate;
  std::vector<std::shared_ptr<KRVIndoorBuilding>> containing;
  for (const auto& building : indoorState_->visibleBuildings()) {
    if (!building->bounds().intersectsRegion2D(&frustum)) continue;
    const IndoorID levelID = indoorState_->activeLevelIDForBuilding(*building);
    if (levelID.fingerprint() != recordedLevelID.fingerprint()) {
      ++levelChanges;
      candidate = building;
      recordedLevelID = levelID;
    }
    if (building->bounds().containsPoint(&focusPoint)) {
      // Only the first kMaxContainingBuildings (10) containing buildings are considered; the rest
      // are reported and ignored.
      if (containing.size() < kMaxContainingBuildings) {
        containing.push_back(building);
      } else {
        KRV_REPORT_ERROR_INTERNAL("Too many overlapping indoor buildings (%f, %f)",
                                  focusPoint.latitude(), focusPoint.longitude());
      }
    }
  }

  std::shared_ptr<KRVIndoorBuilding> focus;
  if (containing.size() == 1) {
    focus = containing.front();
  } else if (containing.size() > 1) {
    float best = 0;
    for (const auto& building : containing) {
      const float distance = SquaredDistance(building->center(), focusPoint);
      // The strict < keeps the earlier building on a tie; !focus makes the first building set the
      // initial best distance.
      if (!focus || distance < best) {
        focus = building;
        best = distance;
      }
    }
  } else if (levelChanges <= 1) {
    focus = candidate;
  } else {
    // Buildings on different levels share the view and none is under the target: keep
    // whichever the user was looking at.
    return;
  }
  setFocusedBuilding(focus);
}

void KRVIndoorFocusManager::setFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The comparison is by pointer identity, so an equal but distinct building object still counts
  // as a change.
  if (building == focusedBuilding_) return;
  std::shared_ptr<KRVIndoorBuilding> previous = std::exchange(focusedBuilding_, building);
  std::shared_ptr<KRVIndoorLevel> level;
  if (building) {
    // The level is taken from the state when the focus changes; an id the building does not know
    // gives a null level.
    const IndoorID levelID = indoorState_->activeLevelIDForBuilding(*building);
    const size_t index = building->levelIndexForIndoorID(&levelID);
    if (index != kKRVIndoorNotFound) level = building->levels()[index];
  }
  // The delegate is looked up when the block runs: it may have changed, or gone, by then.
  platform::DispatchQueue::main()->async([slot = delegateSlot_, building, previous, level] {
    if (auto delegate = slot->get()) delegate->didUpdateFocusedBuilding(building, previous, level);
  });
}

std::shared_ptr<KRVIndoorBuilding> KRVIndoorFocusManager::focusedBuilding() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return focusedBuilding_;
}

KRVIndoorFocusManager::~KRVIndoorFocusManager() { delegateSlot_->set(nullptr); }

std::shared_ptr<KRVIndoorFocusDelegate> KRVIndoorFocusManager::delegate() const {
  return delegateSlot_->get();
}

void KRVIndoorFocusManager::setDelegate(const std::shared_ptr<KRVIndoorFocusDelegate>& delegate) {
  delegateSlot_->set(delegate);
}
