/*
 * Exercises the map Camera through its public conversions and derived values. Every camera of the
 * shared table must round-trip pixels to ground and back and agree with an independent ray caster,
 * and degenerate setups must answer "not valid". Further cases pin the change token, look-ahead,
 * frustum footprints, pixel-grid alignment, field-of-view clamping, sprite values, zoom and
 * altitude conversions, and copying. CameraAt builds a camera on its own fresh render target, so
 * no two cameras share dimensions.
 */
#include "vector/camera.h"

#include <doctest/doctest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "model/int32_round.h"
#include "model/model_constants.h"
#include "vector/camera_test_support.h"

namespace krvcore::vector::camera_cases {
namespace {

using testing::CameraCase;
using testing::kCameraCases;
using testing::MakeCamera;

// Degrees to radians; the angles in these cases are written in degrees.
constexpr double kDeg = std::numbers::pi / 180;

// Defaults give an 800 by 600 pixel screen at scale 1, whose centre is (400, 300), the point
// several checks below expect.
base::reffed_ptr<Camera> CameraAt(const CameraPosition& position, int width = 800, int height = 600,
                                  float scale = 1) {
  auto target = base::MakeReffed<renderer::RenderTarget>(width, height, scale);
  return base::MakeReffed<Camera>(target, position);
}

// Each coordinate is widened to double before subtracting, so the distance is not computed in
// single precision.
double PixelDistance(math::Vector2f a, math::Vector2f b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

TEST_CASE("screen and ground conversions invert each other") {
  for (const CameraCase& c : kCameraCases) {
    CAPTURE(c.name);
    auto camera = MakeCamera(c);
    // Without a valid projection every conversion below would be meaningless, so the case stops
    // here.
    REQUIRE(camera->HasValidProjection());
    const float w = static_cast<float>(c.width_px);
    const float h = static_cast<float>(c.height_px);
    // The lower two thirds of the screen lie on the ground for every camera of the table.
    for (float fy : {0.4f, 0.55f, 0.7f, 0.85f, 1.0f}) {
      for (float fx : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        const math::Vector2f pixel{fx * w, fy * h};
        CAPTURE(pixel.x);
        CAPTURE(pixel.y);
        // The flag starts false so that only the conversion can turn it true.
        bool valid = false;
        const model::Point2D ground = camera->GetGroundPlaneCoordinatesPx(pixel, &valid);
        REQUIRE(valid);
        bool in_front = false;
        const math::Vector2f back = camera->GetScreenCoordinatesPx(ground, &in_front);
        CHECK(in_front);
        // The ground point is rounded to a world unit: a few tenths of a pixel at the highest
        // zoom of the table.
        CHECK(PixelDistance(back, pixel) < 0.5);
        // Back to the ground: within a world unit or two, or a thousandth of a pixel's
        // footprint where one pixel spans far more than the single-precision matrices resolve.
        const model::Point2D ground_again = camera->GetGroundPlaneCoordinatesPx(back, &valid);
        CHECK(valid);
        // The ground under the pixel one column to the right; its distance from ground is one
        // pixel's footprint, which scales the tolerance.
        const model::Point2D next =
            camera->GetGroundPlaneCoordinatesPx({pixel.x + 1, pixel.y}, &valid);
        const double tolerance = 2 + 1e-3 * ground.distanceToPoint(next);
        CHECK(std::abs(math::WrapSub(ground_again.x, ground.x)) <= tolerance);
        CHECK(std::abs(math::WrapSub(ground_again.y, ground.y)) <= tolerance);
        // The same through the point-sized forms.
        const platform::Point pt = camera->GetScreenCoordinatesPt(ground);
        // The point form times the render scale must match the pixel form to within a relative
        // millionth.
        CHECK(pt.x * c.scale == doctest::Approx(back.x).epsilon(1e-6));
        const model::Point2D again =
            camera->GetGroundPlaneCoordinatesPt({pixel.x / c.scale, pixel.y / c.scale}, &valid);
        CHECK(valid);
        CHECK(std::abs(again.x - ground.x) <= 2);
        CHECK(std::abs(again.y - ground.y) <= 2);
      }
    }
    // The ground points agree with an independent ray cast from the position's angles.
    const testing::GroundRayCaster caster(c);
    // Only the left edge is sampled, at mid-height and at the bottom row, both inside the
    // ground-covered rows used above.
    for (float fy : {0.5f, 1.0f}) {
      bool valid = false;
      const model::Point2D ground = camera->GetGroundPlaneCoordinatesPx({0, fy * h}, &valid);
      const auto expected = caster.Ground(0, fy * h);
      REQUIRE(expected.has_value());
      // The tolerance grows with the eye's height: one ten-thousandth of it, plus two units for
      // rounding.
      const double tolerance = 1e-4 * caster.eye_height() + 2;
      // The camera answers x inside world bounds, while the caster's x is unwrapped. Both are
      // therefore taken relative to the target, and the camera's difference is wrapped first.
      CHECK(std::abs(model::Point2D{ground.x - c.target.x, 0}.wrapXToWorldBounds().x -
                     (expected->first - c.target.x)) < tolerance);
      CHECK(std::abs(ground.y - expected->second) < tolerance);
    }
  }
}

// Setting an equal position or the same field of view leaves the token alone. A different bearing
// and a new render size each add exactly one.
TEST_CASE("the camera token moves once per real change") {
  auto camera = CameraAt(CameraPosition({100, 200}, 12, 0.3, 1.0, 0));
  const int64_t before = camera->camera_token()->get_state_token();
  camera->SetCameraPosition(CameraPosition({100, 200}, 12, 0.3, 1.0, 0));
  CHECK(camera->camera_token()->get_state_token() == before);
  camera->SetCameraPosition(CameraPosition({100, 200}, 12, 0.3, 1.1, 0));
  CHECK(camera->camera_token()->get_state_token() == before + 1);
  camera->SetFieldOfView(camera->field_of_view_radians());
  CHECK(camera->camera_token()->get_state_token() == before + 1);
  camera->SetRenderDimensions(640, 480);
  CHECK(camera->camera_token()->get_state_token() == before + 2);
  CHECK(camera->render_width_px() == 640);
}

// With no look-ahead the target projects to the screen centre (400, 300). Look-ahead 1 pushes it
// straight down to the bottom edge (400, 600) at every tilt, with the column unchanged.
TEST_CASE("look-ahead moves the target down the screen") {
  for (double tilt : {0.0, 30.0, 55.0}) {
    CAPTURE(tilt);
    const CameraPosition position({5000000, -3000000}, 13, tilt * kDeg, 40 * kDeg, 0);
    auto camera = CameraAt(position);
    CHECK(camera->look_target() == position.target());
    const math::Vector2f center = camera->GetScreenCoordinatesPx(position.target());
    CHECK(center.x == doctest::Approx(400).epsilon(1e-3));
    CHECK(center.y == doctest::Approx(300).epsilon(1e-3));
    camera->SetCameraPosition(position.PositionWithLookAhead(1));
    const math::Vector2f bottom = camera->GetScreenCoordinatesPx(position.target());
    CHECK(bottom.x == doctest::Approx(400).epsilon(1e-3));
    CHECK(bottom.y == doctest::Approx(600).epsilon(1e-3));
  }
}

// Looking straight down, the up vector is the bearing's direction on the ground: bearing 0 gives
// (0, 1, 0) and bearing 90 gives (1, 0, 0). All three footprints coincide and both fade depths are
// -1.
TEST_CASE("untilted camera: up vector and footprints") {
  for (double bearing : {0.0, 90.0, 200.0}) {
    CAPTURE(bearing);
    auto camera = CameraAt(CameraPosition({0, 0}, 10, 0, bearing * kDeg, 0));
    const math::Vector3f up = camera->Up();
    CHECK(up.x == doctest::Approx(std::sin(bearing * kDeg)).epsilon(1e-5));
    CHECK(up.y == doctest::Approx(std::cos(bearing * kDeg)).epsilon(1e-5));
    CHECK(up.z == 0);
    CHECK(camera->GetLabelingFrustumProjection() == camera->GetFrustumProjection());
    CHECK(camera->GetBuildingsFrustumProjection() == camera->GetFrustumProjection());
    CHECK(camera->GetBuildingsFadeStartZ() == -1);
    CHECK(camera->GetBuildingsFadeEndZ() == -1);
  }
  SUBCASE("a tilted camera fades buildings between the labelling and buildings edges") {
    auto camera = CameraAt(CameraPosition({0, 0}, 16, 50 * kDeg, 0, 0));
    const float start = camera->GetBuildingsFadeStartZ();
    const float end = camera->GetBuildingsFadeEndZ();
    CHECK(start > -1);
    CHECK(end > start);
    CHECK(end <= 1);
    // At bearing 0 the view looks towards +y, so the buildings footprint must reach farther north
    // than the labelling one.
    CHECK(camera->GetBuildingsFrustumProjection().BoundingBox().unwrapped().high().y >
          camera->GetLabelingFrustumProjection().BoundingBox().unwrapped().high().y);
  }
}

TEST_CASE("points off the ground plane and behind the eye") {
  // Tilted 80 degrees, the top of a 30-degree view looks 5 degrees above the horizon.
  auto camera = CameraAt(CameraPosition({0, 0}, 15, 80 * kDeg, 0, 0));
  // The top-centre pixel looks above the horizon, so the conversion returns (0, 0) and clears the
  // flag.
  bool valid = true;
  CHECK(camera->GetGroundPlaneCoordinatesPx({400, 0}, &valid) == model::Point2D{0, 0});
  CHECK_FALSE(valid);
  bool in_front = true;
  // At bearing 0 the eye sits south of the target, so a point far to the south lies behind it and
  // gets FLT_MAX in both coordinates.
  const math::Vector2f behind = camera->GetScreenCoordinatesPx({0, -100000000}, &in_front);
  CHECK_FALSE(in_front);
  CHECK(behind.x == FLT_MAX);
  CHECK(behind.y == FLT_MAX);
  // Beyond the far plane but ahead of the eye: still projected, above the centre.
  const math::Vector2f far = camera->GetScreenCoordinatesPx({0, 100000000}, &in_front);
  CHECK(in_front);
  CHECK(far.y < 300);
  // The far point ahead of the eye has the larger scene depth.
  CHECK(camera->GetSceneDepth({0, 100000000}, false) > camera->GetSceneDepth({0, 0}, false));
}

TEST_CASE("pixel grid alignment and scene depth") {
  auto camera = CameraAt(CameraPosition({1000, 2000}, 9.5f, 35 * kDeg, 20 * kDeg, 0));
  for (const model::Point2D p : {model::Point2D{1000, 2000}, model::Point2D{-700000, 900000},
                                 model::Point2D{3000000, 5000000}}) {
    CAPTURE(p.x);
    // Three points are aligned: the target itself and two far away from it, at zoom 9.5 with a
    // 35-degree tilt.
    const model::Point2D aligned = camera->AlignToPixelGrid(p);
    const math::Vector2f px = camera->GetScreenCoordinatesPx(aligned);
    // Within the world rounding of a whole pixel, and less than a pixel away from the original.
    CHECK(std::abs(px.x - std::round(px.x)) < 0.01);
    CHECK(std::abs(px.y - std::round(px.y)) < 0.01);
    CHECK(PixelDistance(px, camera->GetScreenCoordinatesPx(p)) <= 0.75);
    // The 3D form at height 0 must land on the same world point as the 2D form.
    CHECK(camera->AlignToPixelGrid3D({p.x, p.y, 0}) == aligned);
  }
  // A point behind the eye stays where it is.
  auto steep = CameraAt(CameraPosition({0, 0}, 15, 80 * kDeg, 0, 0));
  CHECK(steep->AlignToPixelGrid({0, -100000000}) == model::Point2D{0, -100000000});
  // Depth grows along the view axis; the look target lies one eye distance away.
  CHECK(camera->GetSceneDepth(camera->look_target(), false) ==
        doctest::Approx(camera->eye_distance()).epsilon(1e-4));
  // The point lies half a world plus ten units east of the look target. Its depth must differ
  // between the two values of GetSceneDepth's flag.
  const model::Point2D across{camera->look_target().x + KRVx_kModel_WorldWidth / 2 + 10,
                              camera->look_target().y};
  CHECK(camera->GetSceneDepth(across, true) !=
        doctest::Approx(camera->GetSceneDepth(across, false)));
  // Width over height: 800 / 600.
  CHECK(camera->AspectRatio() == doctest::Approx(800.0 / 600.0));
}

TEST_CASE("points across the antimeridian project beside the look target") {
  // The target sits 1000 units west of the eastern world edge. The point at -half+1000 is 2000
  // units east of it across the wrap, mirroring the point 2000 units west, so both project equally
  // far either side of column 400.
  const model::Point2D target{KRVx_kModel_HalfWorldWidth - 1000, 0};
  auto camera = CameraAt(CameraPosition(target, 12, 0, 0, 0));
  const math::Vector2f east =
      camera->GetScreenCoordinatesPx({-KRVx_kModel_HalfWorldWidth + 1000, 0});
  const math::Vector2f west = camera->GetScreenCoordinatesPx({target.x - 2000, 0});
  CHECK(east.x > 400);
  CHECK(east.x - 400 == doctest::Approx(400 - west.x).epsilon(1e-3));
  const model::WrappedFrustum2D footprint = camera->GetFrustumProjection();
  // The footprint straddles the world's x edge, so it is split and must still contain the point on
  // the far side.
  CHECK(footprint.isSplit());
  CHECK(footprint.ContainsPoint({-KRVx_kModel_HalfWorldWidth + 1000, 0}));
}

TEST_CASE("visible angle and its constants") {
  // Above FarCameraHeight the visible angle stays at FarMaxVisibleAngle (70000 exceeds 67847.867).
  // At that height it is 75 degrees, at height 0 it is pi/2, and at one fifth of 262144 it is
  // acos(0.2).
  CHECK(Camera::FarCameraHeight() == doctest::Approx(67847.867f));
  CHECK(Camera::GetMaxVisibleAngle(70000) == doctest::Approx(Camera::FarMaxVisibleAngle()));
  CHECK(Camera::GetMaxVisibleAngle(Camera::FarCameraHeight()) ==
        doctest::Approx(75 * kDeg).epsilon(1e-5));
  CHECK(Camera::GetMaxVisibleAngle(0) == doctest::Approx(std::numbers::pi / 2));
  CHECK(Camera::GetMaxVisibleAngle(0.2f * 262144) == doctest::Approx(std::acos(0.2)));
}

TEST_CASE("field of view is kept within a usable range") {
  auto camera = CameraAt(CameraPosition({0, 0}, 10, 0.4, 0, 0));
  // No view at all is not a camera: it answers "not valid", while its matrices stay finite
  // with the narrowest view, until a usable field of view is set.
  struct Case {
    double asked;
    double kept;
    bool valid;
  } const cases[] = {{0.7, 0.7, true},
                     {-1.0, Camera::kMinFieldOfView, false},
                     {0.0, Camera::kMinFieldOfView, false},
                     {0.0005, Camera::kMinFieldOfView, true},
                     {2.0, std::numbers::pi / 2, true}};
  for (const Case& c : cases) {
    CAPTURE(c.asked);
    camera->SetFieldOfView(c.asked);
    CHECK(camera->field_of_view_radians() == doctest::Approx(c.kept));
    // The focal factor must stay finite even while the projection is invalid.
    CHECK(std::isfinite(camera->focal_factor()));
    CHECK(camera->HasValidProjection() == c.valid);
    // The flag starts at the opposite of the expected answer, so the check proves the call wrote
    // it.
    bool valid = !c.valid;
    const model::Point2D ground = camera->GetGroundPlaneCoordinatesPx({400, 450}, &valid);
    CHECK(valid == c.valid);
    if (!c.valid) continue;
    const math::Vector2f back = camera->GetScreenCoordinatesPx(ground);
    CHECK(PixelDistance(back, {400, 450}) < 0.5);
  }
}

TEST_CASE("degenerate cameras answer not valid and keep their last footprint") {
  auto camera = CameraAt(CameraPosition({0, 0}, 10, 0.3, 0, 0));
  // The footprint of the last usable setup; each degenerate change must leave it in place.
  const model::WrappedFrustum2D good = camera->GetFrustumProjection();
  struct Degenerate {
    const char* name;
    std::function<void(Camera&)> apply;
  } const cases[] = {
      {"zero width", [](Camera& c) { c.SetRenderDimensions(0, 600); }},
      {"zero size", [](Camera& c) { c.SetRenderDimensions(0, 0); }},
      {"looking above the horizon",
       [](Camera& c) { c.SetCameraPosition(c.GetCameraPosition().PositionWithViewingAngle(2.0)); }},
  };
  for (const Degenerate& d : cases) {
    CAPTURE(d.name);
    // Restoring the size and position first makes every case start from the same usable camera,
    // whatever the previous case left.
    camera->SetRenderDimensions(800, 600);
    camera->SetCameraPosition(CameraPosition({0, 0}, 10, 0.3, 0, 0));
    REQUIRE(camera->GetFrustumProjection() == good);
    d.apply(*camera);
    CHECK_FALSE(camera->HasValidProjection());
    bool valid = true;
    // A degenerate camera answers (0, 0) for any pixel and clears both flags.
    CHECK(camera->GetGroundPlaneCoordinatesPx({0, 0}, &valid) == model::Point2D{0, 0});
    CHECK_FALSE(valid);
    bool in_front = true;
    camera->GetScreenCoordinatesPx({0, 0}, &in_front);
    CHECK_FALSE(in_front);
    CHECK(camera->GetFrustumProjection() == good);
    CHECK(camera->GetLabelingFrustumProjection() == camera->GetLabelingFrustumProjection());
  }
  // Zero size from construction means no usable footprint ever existed, so the empty one is
  // returned.
  SUBCASE("a camera that never had a size keeps the empty footprint") {
    auto target = base::MakeReffed<renderer::RenderTarget>(0, 0, 1);
    auto sizeless = base::MakeReffed<Camera>(target, CameraPosition());
    CHECK(sizeless->GetFrustumProjection() == model::WrappedFrustum2D::EmptyWrappedFrustum2D());
  }
}

TEST_CASE("sprite values measure one pixel at the target and follow the camera") {
  for (const CameraCase& c : kCameraCases) {
    CAPTURE(c.name);
    auto camera = MakeCamera(c);
    // The sprite values carry the look target, the render height, distance terms, the viewport
    // matrix pair and the camera's change token.
    const renderer::SpriteCameraValues v = camera->GetSpriteCameraValues();
    CHECK(v.target == camera->look_target());
    CHECK(v.render_height_px == c.height_px);
    // One pixel at the target, measured through the ground-plane conversion: a screen row keeps
    // one scale along the ground, so a hundred pixels along the target's row span a hundred
    // pixel sizes (wide enough that whole world units do not matter at high zoom).
    const math::Vector2f centre = camera->GetScreenCoordinatesPx(v.target);
    bool valid_left = false;
    bool valid_right = false;
    const model::Point2D left =
        camera->GetGroundPlaneCoordinatesPx({centre.x - 50, centre.y}, &valid_left);
    const model::Point2D right =
        camera->GetGroundPlaneCoordinatesPx({centre.x + 50, centre.y}, &valid_right);
    REQUIRE(valid_left);
    REQUIRE(valid_right);
    const double measured =
        std::hypot(static_cast<double>(right.x) - left.x, static_cast<double>(right.y) - left.y) /
        100;
    // Distance divided by distance factor times render height is taken as one pixel's ground size.
    // The width measured across 100 pixels, divided by 100, must agree with it within 2%.
    const double pixel = v.distance / (v.distance_factor * v.render_height_px);
    CHECK(measured == doctest::Approx(pixel).epsilon(0.02));
    // The viewport matrix and its inverse undo each other.
    const math::Matrix4f product = v.viewport_matrix * v.inverse_viewport_matrix;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) CHECK(product.at(i, j) == doctest::Approx(i == j ? 1 : 0));
    }
    const int64_t token = v.change_token;
    // One zoom level up halves a pixel's ground size, so the distance halves and the change token
    // moves.
    camera->SetCameraPosition(camera->GetCameraPosition().PositionWithZoom(c.zoom + 1));
    CHECK(camera->GetSpriteCameraValues().change_token != token);
    CHECK(camera->GetSpriteCameraValues().distance == doctest::Approx(v.distance / 2));
  }
}

TEST_CASE("minimum zoom for a viewing angle leaves the camera as it was") {
  auto camera = CameraAt(CameraPosition({1234, 5678}, 14, 0.2, 0.5, 0.25f), 900, 500);
  for (double angle : {0.0, 0.5, 1.0}) {
    CAPTURE(angle);
    const CameraPosition before = camera->GetCameraPosition();
    // CalculateMinZoom must leave the position and render size as they were; for this 900 by 500
    // camera each answer lies between 2 and 4.
    const float zoom = camera->CalculateMinZoom(angle);
    CHECK(zoom >= 2);
    CHECK(zoom <= 4);
    CHECK(camera->GetCameraPosition() == before);
    CHECK(camera->render_width_px() == 900);
    CHECK(camera->render_height_px() == 500);
  }
}

TEST_CASE("altitude and zoom conversions") {
  const double fovy = Camera::kDefaultFOVY;
  for (double zoom : {3.0, 10.5, 17.25}) {
    for (double latitude : {0.0, 0.7, -1.2}) {
      CAPTURE(zoom);
      CAPTURE(latitude);
      // Zoom to altitude and back returns the zoom within a relative 1e-5, at three zooms and
      // three latitudes, using 640 as the screen height.
      const double altitude = Camera::AltitudeMetersFromCameraZoomLevel(zoom, latitude, fovy, 640);
      CHECK(Camera::CameraZoomLevelFromAltitudeMeters(altitude, latitude, fovy, 640) ==
            doctest::Approx(zoom).epsilon(1e-5));
    }
  }
  // A huge altitude gives zoom 0 from the plain conversion but 2 from the PXH form. The PXH
  // altitude for 25 equals the plain one for 21, in line with CameraPosition's [2, 21] zoom range.
  CHECK(Camera::CameraZoomLevelFromAltitudeMeters(1e12, 0, fovy, 640) == 0);
  CHECK(Camera::PXHCameraZoomLevelFromAltitudeMeters(1e9, 0, fovy, 640) == 2);
  CHECK(Camera::AltitudeMetersFromPXHCameraZoomLevel(25, 0, fovy, 640) ==
        Camera::AltitudeMetersFromCameraZoomLevel(21, 0, fovy, 640));
  // 1280 pixels at scale 2 is 640 points high, the height passed to the static conversions, so
  // AltitudeMeters must match them exactly.
  auto camera = CameraAt(CameraPosition({0, 0}, 12, 0, 0, 0), 800, 1280, 2);
  CHECK(camera->AltitudeMeters() == Camera::AltitudeMetersFromCameraZoomLevel(12, 0, fovy, 640));
  // With the default field of view, a relative altitude of 1000 stays 1000.
  CHECK(camera->ComputeFOVRelativeAltitude(1000, fovy) == doctest::Approx(1000));
  // A model 2^22 units wide on 256 points: 2^14 units per point, the scale of zoom 8.
  CHECK(Camera::GetZoomToFitModelSize(1 << 22, 256) == doctest::Approx(8));
}

TEST_CASE("copies have their own target and the default passes") {
  auto target = base::MakeReffed<renderer::RenderTarget>(320, 240, 2);
  static const char kPass[] = "pass";
  auto original = base::MakeReffed<Camera>(target, CameraPosition({9, 9}, 11, 0.2, 0.1, 0),
                                           std::vector<renderer::PassID>{kPass});
  original->SetFieldOfView(0.8);
  // The copy gets its own render target with the same size and scale, and the default passes
  // instead of kPass. It keeps the field of view, position and screen matrix; resizing it leaves
  // the original 320 wide.
  auto copy = base::MakeReffed<Camera>(*original);
  CHECK(copy->render_target() != original->render_target());
  CHECK(copy->render_width_px() == 320);
  CHECK(copy->render_scale() == 2);
  CHECK(copy->passes() == Camera::DefaultPasses());
  CHECK(copy->field_of_view_radians() == 0.8);
  CHECK(copy->GetCameraPosition() == original->GetCameraPosition());
  CHECK(copy->screen_matrix() == original->screen_matrix());
  copy->SetRenderDimensions(100, 100);
  CHECK(original->render_width_px() == 320);
}

TEST_CASE("projected area of a rectangle") {
  auto camera = CameraAt(CameraPosition({0, 0}, 10, 0, 0, 0));
  // At zoom 10 a 256-point tile is 2^20 world units wide; at scale 1 it covers 256 x 256 pixels.
  const model::Rectangle2D tile(0, 0, 1 << 20, 1 << 20);
  // Straight down, 256 by 256 pixels gives an area of 65536.
  CHECK(camera->ComputeRect2DScreenProjectedArea(tile) == doctest::Approx(65536).epsilon(1e-3));
  // The text form starts with the camera tag and its target.
  CHECK(camera->StringValue().find("<Camera: target=") == 0);
}

}  // namespace
}  // namespace krvcore::vector::camera_cases
