/*
 * Turns camera changes into billing reports sent over a connection. updateCamera snapshots
 * position, size and scale on the calling thread and hands them to a serial queue. There, update
 * rebuilds a private camera and decides whether the view has moved far enough at the same rounded
 * zoom. sendBillingPoint then records the new last point and enqueues a 28-byte report from
 * BillingReport: four ints, a short, two ints and two bytes. waitForQueueWithTimeout waits on the
 * group that tracks the queued updates.
 */
#include "mapview/billing_point_recorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mapview/billing_point_recorder_behavior.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"
#include "renderer/render_target.h"
#include "services/braid_blocks_request.h"
#include "services/java_data_output.h"

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;

// A full turn of 2π over 1073741824 units, converted to degrees and then millionths, gives about
// 0.3353 per unit.
const double kKRVBillingPointMicrodegreesPerWorldUnit =
    (2 * std::numbers::pi / 1073741824.0) * (180 / std::numbers::pi) * 1e6;

namespace {

// Longitude in millionths of a degree, rounded half away from zero and saturated.
int32_t LongitudeE6(const Point2D& p) { return krvcore::math::Int32Round(p.longitude() * 1e6); }

// Squared distance in single precision from the wrapped integer differences, as the grid rule
// compares it.
float DistanceSquared(const Point2D& a, const Point2D& b) {
  const Point2D d = a - b;
  const float dx = static_cast<float>(d.x);
  const float dy = static_cast<float>(d.y);
  return dx * dx + dy * dy;
}

}  // namespace

// The private camera has a 0 x 0 target at scale 1 until the first update replaces its dimensions
// or scale.
KRVBillingPointRecorder::KRVBillingPointRecorder(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection, LocationFixQuery hasLocationFix)
    : connection_(std::move(connection)),
      hasLocationFix_(std::move(hasLocationFix)),
      camera_(MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(0, 0, 1.0f),
                                 CameraPosition())),
      queue_(platform::DispatchQueue::createSerial("com.orvane.Maps.BillingPointQueue")),
      group_(platform::DispatchGroup::create()) {}

krvcore::base::reffed_ptr<krvcore::renderer::Behavior>
KRVBillingPointRecorder::makeBillingPointRecorderBehavior(
    krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) {
  // Without a camera there is nothing to follow, so no behavior is made.
  if (!camera) return nullptr;
  return MakeReffed<krvcore::vector::BillingPointRecorderBehavior>(shared_from_this(),
                                                                   std::move(camera));
}

void KRVBillingPointRecorder::updateCamera(
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera, bool forced) {
  if (!camera) return;
  const CameraPosition position = camera->GetCameraPosition();
  const auto& target = camera->render_target();
  // A missing render target is treated as a 0 x 0 view.
  const int width = target ? target->width() : 0;
  const int height = target ? target->height() : 0;
  // A pixel of a dense screen covers less ground: with the scale left at 1 the recorder would
  // take a view of twice (or three times) the map's extent, bill only after whole screens of
  // movement and report the doubled extent.
  const float scale = target && target->scale() > 0 ? target->scale() : 1.0f;
  // Capturing shared_from_this keeps the recorder alive until the block runs. The values are
  // copied, so later camera changes do not affect a queued update.
  group_->async(queue_, [self = shared_from_this(), position, width, height, scale, forced] {
    self->update(position, width, height, scale, forced);
  });
}

void KRVBillingPointRecorder::update(const CameraPosition& position, int width, int height,
                                     float scale, bool forced) {
  // The target's scale is fixed when it is constructed, so a new scale needs a new camera; for
  // example, the first update at scale 2 replaces the scale-1 camera.
  if (camera_->render_target()->scale() != scale) {
    camera_ = MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(0, 0, scale),
                                 CameraPosition());
  }
  camera_->SetCameraPosition(position);
  camera_->SetRenderDimensions(width, height);
  const Point2D center = camera_->look_target();
  const float zoom = camera_->GetCameraPosition().zoom();
  // Clamped before rounding so that the conversion stays defined; NaN ends at the low end.
  const int32_t zoomLevel =
      zoom >= 0 ? static_cast<int32_t>(std::lround(std::min(zoom, float{KRVx_kModel_MaxZoom}))) : 0;

  Point2D billingPoint = center;
  // A forced update or a zoom-level change bills the centre directly.
  if (!forced && zoomLevel == lastBillZoomLevel_) {
    if (center == lastBillPoint_) return;
    Point2D candidate;
    if (!getNewBillPoint(&candidate, *camera_, lastBillPoint_)) return;
    // The candidate is used only when it is strictly closer to the centre than the last point. A
    // NaN distance compares false and sends nothing.
    if (!(DistanceSquared(center, lastBillPoint_) > DistanceSquared(center, candidate))) return;
    billingPoint = candidate;
  }
  // The report's view bound is the bounding box of the camera frustum's projection.
  sendBillingPoint(billingPoint, center, zoomLevel, camera_->GetFrustumProjection().BoundingBox());
}

bool KRVBillingPointRecorder::getNewBillPoint(Point2D* point, const Camera& camera,
                                              const Point2D& lastBillPoint) const {
  const auto& target = camera.render_target();
  if (!target) return false;
  const int32_t w = target->width();
  const int32_t h = target->height();
  // World units per pixel at the look-at point.
  const float s = static_cast<float>(camera.eye_distance() /
                                     (h * 0.5 / std::tan(camera.field_of_view_radians() / 2)));
  // A zero, negative or NaN scale yields no point.
  if (!(s > 0)) return false;
  const Point2D center = camera.look_target();
  const Point2D d = center - lastBillPoint;
  const int32_t dx = krvcore::math::TruncateToInt32(d.x / s);
  const int32_t dy = krvcore::math::TruncateToInt32(d.y / s);
  // A move of more than a whole screen in either axis bills the centre itself.
  if (std::abs(static_cast<int64_t>(dx)) > w || std::abs(static_cast<int64_t>(dy)) > h) {
    *point = center;
    return true;
  }
  // For example, with w = 400, dx = 250 exceeds 200 and steps a full 400 pixels, while dx = 150
  // steps 0. The chosen step is then scaled back to world units from the last point.
  const auto step = [](int32_t delta, int32_t size) {
    if (delta > size / 2) return size;
    if (delta < -(size / 2)) return -size;
    return 0;
  };
  const int32_t stepX = step(dx, w);
  const int32_t stepY = step(dy, h);
  // Movement within half a screen on both axes is not billed.
  if (stepX == 0 && stepY == 0) return false;
  *point = lastBillPoint + Point2D{krvcore::math::TruncateToInt32(stepX * s),
                                   krvcore::math::TruncateToInt32(stepY * s)};
  return true;
}

void KRVBillingPointRecorder::sendBillingPoint(
    const Point2D& billingPoint, const Point2D& centerPoint, int32_t zoomLevel,
    const krvcore::model::WrappedRectangle2D& viewBound) {
  lastBillPoint_ = billingPoint;
  lastBillZoomLevel_ = zoomLevel;
  // An empty query counts as no fix.
  const bool fix = hasLocationFix_ && hasLocationFix_();
  connection_->enqueueRequest(KRVBRAIDBlocksRequest::requestWithID(
      kKRVBillingPointRequestID,
      BillingReport(billingPoint, centerPoint, zoomLevel, viewBound, fix), nullptr));
}

platform::Data KRVBillingPointRecorder::BillingReport(
    const Point2D& billingPoint, const Point2D& centerPoint, int32_t zoomLevel,
    const krvcore::model::WrappedRectangle2D& viewBound, bool hasLocationFix) {
  const double k = kKRVBillingPointMicrodegreesPerWorldUnit;
  const auto& box = viewBound.unwrapped();
  // Extents are computed in double so that subtracting the integer corners cannot overflow.
  const double northSouth = static_cast<double>(box.high().y) - box.low().y;
  const double eastWest = static_cast<double>(box.high().x) - box.low().x;
  const double latitude = billingPoint.latitude() * std::numbers::pi / 180;

  krvcore::utils::JavaDataOutput out(28);
  out.WriteInt(billingPoint.latitudeE6());
  out.WriteInt(LongitudeE6(billingPoint));
  out.WriteInt(centerPoint.latitudeE6());
  out.WriteInt(LongitudeE6(centerPoint));
  out.WriteShort(static_cast<int16_t>(std::clamp(zoomLevel, 0, KRVx_kModel_MaxZoom)));
  // Only the north-south span is scaled by the cosine of the billing point's latitude. For
  // example, at 60° a 1000-unit span gives 1000 × 0.5 × 0.3353 ≈ 167.6, truncated to 167.
  out.WriteInt(krvcore::math::TruncateToInt32(northSouth * std::cos(latitude) * k));
  out.WriteInt(krvcore::math::TruncateToInt32(eastWest * k));
  out.WriteByte(hasLocationFix ? 1 : 0);
  // The last byte is always 1.
  out.WriteByte(1);
  return out.takeData();
}

bool KRVBillingPointRecorder::waitForQueueWithTimeout(double seconds) {
  // The timeout is truncated to whole milliseconds; for example, 1.23456 becomes 1.234. The
  // group's wait result is returned.
  return group_->wait(std::trunc(seconds * 1000) / 1000);
}
