#pragma once

#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "model/point_3d.h"
#include "model/rectangle_2d.h"
#include "model/vector2f.h"
#include "model/vector3f.h"
#include "model/wrapped_frustum_2d.h"
#include "platform/graphics/geometry.h"
#include "renderer/camera_3d.h"
#include "renderer/sprite_camera.h"
#include "tiles/tile_coordinate_generator_camera.h"
#include "vector/camera_position.h"
#include "vector/mutable_state.h"

namespace krvcore {
namespace vector {

// The camera of a map view. It turns a camera position and the size of its render target into
// what drawing, tile selection, labelling and hit testing need: the render engine's view and
// projection, the matrices between camera space and pixels, the conversions between screen and
// ground, the ground footprints and the altitude of the eye.
//
// Camera space: origin at the look target on the ground, x east, y north, z up, one unit per
// eye height. A camera belongs to one thread at a time (its getters fill caches); other threads
// work on copies.
class Camera : public renderer::Camera3D,
               public KRVTileCoordsGeneratorCamera,
               public renderer::SpriteCamera {
 public:
  static constexpr double kDefaultFOVY = 0.5235987901687622;
  static constexpr float kNearPlane = 0.1f;
  static constexpr float kFarPlane = 20.0f;
  // A field of view of 0 would make the focal factor infinite and every matrix non-finite;
  // narrower views than this are taken as this one.
  static constexpr double kMinFieldOfView = 0.001;
  static constexpr double kMaxFieldOfView = 1.5707963267948966;
  static constexpr float kBuildingsLabelingMarginPt = 150.0f;

  static float ZeroVisibilityDistance();
  static float FarMaxVisibleAngle();
  static float FarCameraHeight();

  Camera(const base::reffed_ptr<renderer::RenderTarget>& target, const CameraPosition& position);
  Camera(const base::reffed_ptr<renderer::RenderTarget>& target, const CameraPosition& position,
         std::vector<renderer::PassID> passes);
  Camera(const base::reffed_ptr<renderer::RenderTarget>& target, const CameraPosition& position,
         std::vector<renderer::PassID> passes, bool flip_vertically);
  // A camera of its own on a clone of the other's target, with the default passes.
  explicit Camera(const Camera& other);
  Camera& operator=(const Camera&) = delete;

  static std::vector<renderer::PassID> DefaultPasses();

  void OnRenderTargetSizeChanged(renderer::RenderTarget* target, int32_t width,
                                 int32_t height) override;
  std::string StringValue() const override;

  void SetCameraPosition(const CameraPosition& position);
  void Initialize(const CameraPosition& position) { SetCameraPosition(position); }
  const CameraPosition& GetCameraPosition() const { return position_; }
  void SetFieldOfView(double fovy);
  double field_of_view_radians() const { return fovy_; }
  void SetRenderDimensions(int width, int height);
  float AspectRatio() const;

  // Whether the last recomputation gave usable matrices: a render target with a size, a
  // positive field of view, an eye above the ground and invertible, finite matrices. Without them
  // every conversion answers "not valid" and the frusta keep their last good value.
  bool HasValidProjection() const { return projection_valid_; }

  math::Vector2f GetScreenCoordinates3D(const model::Point3D& p, bool* in_front) const;
  math::Vector2f GetScreenCoordinates3D(const model::Point3D& p) const;
  math::Vector2f GetScreenCoordinatesPx(const model::Point2D& p, bool* in_front = nullptr) const;
  platform::Point GetScreenCoordinatesPt(const model::Point2D& p, bool* in_front = nullptr) const;
  // The ground point under a pixel; not valid at or above the horizon. Its x stays continuous
  // with the target's while 32 bits hold it, so that neighbouring points (the corners of a box on
  // screen) keep to one side of the antimeridian; a point further off than that is brought back
  // by whole world widths, which names the same place, where clamping would name another.
  model::Point2D GetGroundPlaneCoordinatesPx(const math::Vector2f& pixel, bool* valid) const;
  model::Point2D GetGroundPlaneCoordinatesPt(const platform::Point& point, bool* valid) const;
  model::Point2D AlignToPixelGrid(const model::Point2D& p) const;
  model::Point2D AlignToPixelGrid3D(const model::Point3D& p) const;
  float GetSceneDepth(const model::Point2D& p, bool wrap) const;

  model::WrappedFrustum2D GetFrustumProjection() const override;
  model::WrappedFrustum2D GetFrustumClippedToAngle(double angle) const;
  model::WrappedFrustum2D GetLabelingFrustumProjection() const override;
  model::WrappedFrustum2D GetFullyVisibleBuildingsFrustumProjection() const;
  model::WrappedFrustum2D GetBuildingsFrustumProjection() const;
  float GetBuildingsFadeStartZ() const;
  float GetBuildingsFadeEndZ() const;
  float ComputeRect2DScreenProjectedArea(const model::Rectangle2D& r) const override;

  float CalculateMinZoom(double viewing_angle);
  double AltitudeMeters() const;
  double ComputeFOVRelativeAltitude(double altitude, double fovy) const;

  static double GetMaxVisibleAngle(float eye_height);
  static float GetZoomToFitModelSize(float model_size, float screen_size);
  static math::Vector3f CalculateCameraAxis(const CameraPosition& position);
  static math::Vector3f CalculateRelativePosition(const math::Vector3f& axis, float distance);
  static double AltitudeMetersFromCameraZoomLevel(double zoom, double latitude, double fovy,
                                                  int screen_height_pt);
  static double AltitudeMetersFromPXHCameraZoomLevel(double zoom, double latitude, double fovy,
                                                     int screen_height_pt);
  static double CameraZoomLevelFromAltitudeMeters(double altitude, double latitude, double fovy,
                                                  int screen_height_pt);
  static double PXHCameraZoomLevelFromAltitudeMeters(double altitude, double latitude, double fovy,
                                                     int screen_height_pt);

  // The tile pipeline's view of the camera.
  int64_t TileCoordsCameraStateToken() const override { return camera_token_->get_state_token(); }
  model::Point2D TileCoordsCameraTarget() const override { return position_.target(); }
  float TileCoordsCameraZoom() const override { return position_.zoom(); }

  // The values the renderer's sprites are placed with.
  renderer::SpriteCameraValues GetSpriteCameraValues() const override;

  double focal_factor() const { return focal_factor_; }
  float eye_distance() const { return eye_distance_; }
  const model::Point2D& look_target() const { return look_target_; }
  const math::Vector3f& eye_offset() const { return eye_offset_; }
  float eye_height() const { return eye_offset_.z; }
  const math::Vector3f& view_axis() const { return view_axis_; }
  const math::Matrix4f& viewport_matrix() const { return viewport_matrix_; }
  const math::Matrix4f& screen_matrix() const { return screen_matrix_; }
  const math::Matrix4f& inverse_screen_matrix() const { return inverse_screen_matrix_; }
  const math::Matrix4f& inverse_viewport_matrix() const { return inverse_viewport_matrix_; }
  const base::reffed_ptr<MutableState>& camera_token() const { return camera_token_; }
  math::Vector3f Up() const;
  math::Vector3f Right() const;

 protected:
  ~Camera() override;

 private:
  // The ground point under a pixel in world units before rounding; false when the ray from the
  // eye misses the ground.
  bool GroundPointUnderPixel(const math::Vector2f& pixel, double* gx, double* gy) const;
  // The frusta's corners: clamped to 32 bits, so that a footprint reaching further than that
  // covers the whole world width instead of folding its far corners back.
  model::Point2D GroundCornerUnderPixel(const math::Vector2f& pixel) const;
  void Recompute();
  void UpdateViewFrustumIfDirty() const;
  void UpdateLabelingFrustumIfDirty() const;
  void UpdateBuildingsFrustumIfDirty() const;

  double focal_factor_;
  float eye_distance_ = 0;
  CameraPosition position_;
  model::Point2D look_target_;
  math::Vector3f eye_offset_;
  math::Vector3f view_axis_;
  math::Matrix4f viewport_matrix_;
  math::Matrix4f screen_matrix_;
  math::Matrix4f inverse_screen_matrix_;
  math::Matrix4f inverse_viewport_matrix_;
  base::reffed_ptr<MutableState> camera_token_;
  double fovy_;
  bool projection_valid_ = false;
  // The last field of view asked for was not positive: no view at all, so nothing is valid,
  // although the matrices are kept finite with the narrowest view.
  bool field_of_view_degenerate_ = false;
  mutable bool view_frustum_dirty_ = true;
  mutable bool labeling_frustum_dirty_ = true;
  mutable model::WrappedFrustum2D view_frustum_;
  mutable model::WrappedFrustum2D labeling_frustum_;
  mutable bool buildings_frustum_dirty_ = true;
  mutable model::WrappedFrustum2D buildings_frustum_;
  mutable float buildings_fade_start_z_ = -1;
  mutable float buildings_fade_end_z_ = -1;
};

}  // namespace vector
}  // namespace krvcore
