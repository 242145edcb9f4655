#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/reffed_ptr.h"
#include "mapview/billing_point_recording.h"
#include "model/point_2d.h"
#include "model/wrapped_rectangle_2d.h"
#include "platform/foundation/data.h"
#include "services/braid_connection_protocol.h"
#include "vector/camera.h"
#include "vector/camera_position.h"

namespace platform {
class DispatchGroup;
class DispatchQueue;
}  // namespace platform

// The id of the billing report among the server's requests.
inline constexpr int32_t kKRVBillingPointRequestID = 7;
// Millionths of a degree per world unit: (2 pi / 2^30) x (180 / pi) x 10^6, kept in double.
extern const double kKRVBillingPointMicrodegreesPerWorldUnit;

// Meters map usage: as the map moves it bills a point whenever the view has travelled more than
// half a screen from the last billed point along an axis, or the integer zoom has changed. The
// reports ride along with the connection's next batch and never cause one of their own, so an
// idle app sends nothing for billing. All state lives on one serial queue; the camera is copied
// on the caller's thread.
class KRVBillingPointRecorder : public KRVBillingPointRecording,
                                public std::enable_shared_from_this<KRVBillingPointRecorder> {
 public:
  // Whether the device currently has a location fix, asked on the recorder's queue as each
  // report is written (so it must be safe to call from any thread).
  using LocationFixQuery = std::function<bool()>;

  // Held by a shared pointer: queued work keeps the recorder alive until it has run.
  explicit KRVBillingPointRecorder(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                                   LocationFixQuery hasLocationFix = nullptr);
  KRVBillingPointRecorder(const KRVBillingPointRecorder&) = delete;
  KRVBillingPointRecorder& operator=(const KRVBillingPointRecorder&) = delete;

  // A krvcore::vector::BillingPointRecorderBehavior feeding this recorder with the camera.
  krvcore::base::reffed_ptr<krvcore::renderer::Behavior> makeBillingPointRecorderBehavior(
      krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;

  // Copies the camera's position, render size and scale, then decides on the work queue.
  void updateCamera(const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera,
                    bool forced) override;
  // The next grid point of whole screens from the last billed point toward the camera's look-at
  // point; false when the view has not moved by more than half a screen on either axis.
  bool getNewBillPoint(krvcore::model::Point2D* point, const krvcore::vector::Camera& camera,
                       const krvcore::model::Point2D& lastBillPoint) const;
  // Records the point and zoom as the last billed ones and queues the report.
  void sendBillingPoint(const krvcore::model::Point2D& billingPoint,
                        const krvcore::model::Point2D& centerPoint, int32_t zoomLevel,
                        const krvcore::model::WrappedRectangle2D& viewBound);
  // True when all queued work finished within the time (whole milliseconds).
  bool waitForQueueWithTimeout(double seconds);

  // The 28-byte big-endian report.
  static platform::Data BillingReport(const krvcore::model::Point2D& billingPoint,
                                      const krvcore::model::Point2D& centerPoint, int32_t zoomLevel,
                                      const krvcore::model::WrappedRectangle2D& viewBound,
                                      bool hasLocationFix);

 private:
  void update(const krvcore::vector::CameraPosition& position, int width, int height, float scale,
              bool forced);

  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
  const LocationFixQuery hasLocationFix_;
  // On a target of the map's screen scale, so that its pixels cover what the map's do.
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  krvcore::model::Point2D lastBillPoint_;
  int32_t lastBillZoomLevel_ = -1;
  const std::shared_ptr<platform::DispatchQueue> queue_;
  const std::shared_ptr<platform::DispatchGroup> group_;
};
