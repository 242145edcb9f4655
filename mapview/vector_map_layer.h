#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/reffed_ptr.h"
#include "model/coordinate.h"
#include "model/point_2d.h"
#include "platform/animation/animation.h"
#include "platform/graphics/geometry.h"
#include "renderer/eagl_layer.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"
#include "vector/camera_position.h"

// The animatable keys of the map layer, in the order of its key list.
inline constexpr const char kKRVLayerUserLatitudeKey[] = "userLatitude";
inline constexpr const char kKRVLayerUserLongitudeKey[] = "userLongitude";
inline constexpr const char kKRVLayerUserBearingKey[] = "userBearing";
inline constexpr const char kKRVLayerUserAccuracyKey[] = "userAccuracy";
inline constexpr const char kKRVLayerCameraLatitudeKey[] = "cameraLatitude";
inline constexpr const char kKRVLayerCameraLongitudeKey[] = "cameraLongitude";
inline constexpr const char kKRVLayerCameraBearingKey[] = "cameraBearing";
inline constexpr const char kKRVLayerCameraZoomLevelKey[] = "cameraZoomLevel";
inline constexpr const char kKRVLayerCameraViewingAngleKey[] = "cameraViewingAngle";
inline constexpr const char kKRVLayerCameraLookAheadKey[] = "cameraLookAhead";

// Set to true on an animation of a bearing or longitude key, it runs the long way unchanged.
inline constexpr const char kKRVVectorMapLayerDontUseShortestArcKey[] =
    "com.orvane.KRVVectorMapLayerDontUseShortestArc";
// Put on camera target animations added while the view's frame is about to change.
inline constexpr const char kKRVLayerAutoRepositioningEnabledKey[] =
    "kKRVLayerAutoRepositioningEnabled";

// The id of the behaviour that carries a camera position into the next frame.
extern const char kKRVVectorMapLayerCameraPositionBehaviorID[];
inline constexpr int32_t kKRVVectorMapLayerCameraPositionPriority = 100;

// The five keys gestures and the public camera drive: latitude, longitude, bearing, zoom and
// viewing angle of the camera.
const std::array<const char*, 5>& KRVLayerCameraGestureKeys();
bool KRVLayerIsCameraGestureKey(std::string_view key);
// The ten keys above.
bool KRVVectorMapLayerIsAnimatableKey(std::string_view key);

// What the map layer needs of the view that owns it. The map view implements it; the layer
// holds it weakly.
class KRVVectorMapLayerOwner {
 public:
  virtual ~KRVVectorMapLayerOwner() = default;
  // The renderer the positions go to; null while the view does not render.
  virtual krvcore::renderer::EntityRenderer* mapLayerEntityRenderer() const = 0;
  // The lowest zoom at which the map covers the view.
  virtual float minZoomForCamera() const = 0;
  virtual void setUserPosition(const krvcore::model::Point2D& position, double bearing,
                               double accuracy) = 0;
  // After each displayed camera position.
  virtual void layerDidUpdateCameraPosition() = 0;
  // The frame the view is about to take; the zero rectangle when no change is pending.
  virtual platform::Rect futureFrame() const = 0;
  // A new camera animation takes over from whatever gesture drove the camera.
  virtual void resetGestureState() = 0;
  virtual void enablePerformanceMode(uint64_t mode) = 0;
  // Hears the start and end of the layer's implicit camera animations.
  virtual std::shared_ptr<platform::AnimationDelegate> cameraAnimationDelegate() = 0;
  // Where the camera target must be after a frame change so that the map stays put at the
  // gravity; the invalid coordinate when it cannot tell.
  virtual KRVCoordinate repositionCoordinate(KRVCoordinate coordinate,
                                             const platform::Rect& newFrame,
                                             const platform::Rect& oldFrame,
                                             const std::string& contentsGravity) = 0;
};

// The layer of the map view. Its animatable keys are the model camera: camera setters write
// them, animated camera moves are ordinary animations of them and gestures write them directly.
// Whenever a key changes or an animation of one advances, the layer displays: it reads the
// presented values, clamps them and posts the camera position into the next frame of the
// view's renderer, where it becomes the position of the map camera. Of several positions posted
// before one frame, only the newest is applied.
class KRVVectorMapLayer : public KRVEAGLLayer {
 public:
  static std::shared_ptr<KRVVectorMapLayer> create() {
    return std::make_shared<KRVVectorMapLayer>();
  }

  KRVVectorMapLayer() = default;

  std::shared_ptr<platform::Layer> makePresentationCopy() const override;
  bool needsDisplayForKey(const std::string& key) const override;
  platform::Value defaultValueForKey(const std::string& key) const override;
  // The map draws every pixel: the layer is always opaque.
  bool isOpaque() const override { return true; }
  void setOpaque(bool opaque) override;

  std::shared_ptr<KRVVectorMapLayerOwner> view() const { return view_.lock(); }
  void setView(std::weak_ptr<KRVVectorMapLayerOwner> view) { view_ = std::move(view); }
  const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera() const { return camera_; }
  void setCamera(krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) {
    camera_ = std::move(camera);
  }
  KRVCoordinate oneTimeCoordinateOverride() const { return oneTimeCoordinateOverride_; }

  // The model values as a render-side position (angles in radians).
  krvcore::vector::CameraPosition cameraPosition() const;

  void display() override;
  void setRendererCameraPosition(const krvcore::vector::CameraPosition& position);
  std::shared_ptr<platform::Animation> actionForKey(const std::string& key) override;
  void addAnimation(const std::shared_ptr<platform::Animation>& animation,
                    const std::string& key) override;
  // Moves running camera target animations so that the map stays put at the gravity while the
  // view changes from the old to the new frame.
  void repositionAnimationsForFrameChange(const platform::Rect& newFrame,
                                          const platform::Rect& oldFrame,
                                          const std::string& contentsGravity);

  double doubleForKey(const char* key) const { return valueForKey(key).doubleValue(); }

 private:
  std::weak_ptr<KRVVectorMapLayerOwner> view_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  KRVCoordinate oneTimeCoordinateOverride_ = kKRVCoordinateInvalid;
};
