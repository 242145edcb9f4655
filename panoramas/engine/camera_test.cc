/*
 * Exercises Camera, OverlayCamera and CameraGroup against a 400 × 300 view target. Looking builds
 * positions whose vertical field is already computed, so SetPosition can recognise repeats. Dir
 * mirrors CameraPosition's look direction, so unprojected points can be compared against it.
 */
#include "panoramas/engine/camera.h"

#include <doctest/doctest.h>

#include <cmath>

#include "panoramas/engine/camera_group.h"
#include "panoramas/engine/overlay_camera.h"
#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/kerbline_angles.h"
#include "renderer/render_target.h"

namespace krvcore::kerbline {
namespace {

base::reffed_ptr<renderer::RenderTarget> Target(int width, int height) {
  return base::MakeReffed<renderer::ViewRenderTarget>(width, height, 1.0f);
}

// A position of the given yaw and pitch with its vertical field of view computed for the view.
CameraPosition Looking(float yaw, float pitch, int width = 400, int height = 300,
                       float fov = kKerblinePi / 2) {
  // Zoom 1, so the vertical field is the unzoomed one; at 400 × 300 and π/2 it is about 1.287.
  CameraPosition position(fov, yaw, pitch, 1);
  position.UpdateVerticalFov(static_cast<float>(width), static_cast<float>(height));
  return position;
}

math::Vector3f Dir(float yaw, float pitch) {
  return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

}  // namespace

TEST_CASE("the camera unprojects screen points onto the unit sphere") {
  auto camera =
      base::MakeReffed<Camera>(Target(400, 300), std::vector<renderer::PassID>{kPassPanorama1});
  CHECK(camera->near_plane() == 0.1f);
  CHECK(camera->far_plane() == 200.0f);
  CHECK(camera->field_of_view() == 0.7853982f);
  // Unwrapped yaws, negative ones included, must still unproject onto Dir.
  for (float yaw : {0.0f, 0.8f, -2.5f, 3.1f}) {
    CAPTURE(yaw);
    camera->SetPosition(Looking(yaw, 0));
    bool ok = false;
    // The screen centre is the look direction itself.
    const math::Vector3f centre = camera->Unproject({0, 0}, &ok);
    REQUIRE(ok);
    const math::Vector3f expected = Dir(yaw, 0);
    CHECK(std::fabs(centre.x - expected.x) < 1e-5f);
    CHECK(std::fabs(centre.y - expected.y) < 1e-5f);
    CHECK(std::fabs(centre.z - expected.z) < 1e-5f);
    CHECK(camera->ProjectedPointInView({expected.x, expected.y, expected.z, 1}));
    // The opposite direction lies behind the eye and must fall outside the clip volume.
    CHECK_FALSE(camera->ProjectedPointInView({-expected.x, -expected.y, -expected.z, 1}));
  }
  SUBCASE("the top edge looks up by half the vertical field of view") {
    const CameraPosition position = Looking(0.3f, 0.2f);
    camera->SetPosition(position);
    bool ok = false;
    // At pitch 0.2 the top edge should sit near 0.2 + 1.287 / 2 ≈ 0.84 radians up.
    const math::Vector3f top = camera->Unproject({0, 1}, &ok);
    REQUIRE(ok);
    const float pitch = std::atan2(top.y, std::hypot(top.x, top.z));
    CHECK(pitch == doctest::Approx(0.2f + position.vertical_fov() / 2).epsilon(1e-4));
    // The unprojected point must lie on the unit sphere.
    CHECK(std::sqrt(top.x * top.x + top.y * top.y + top.z * top.z) ==
          doctest::Approx(1).epsilon(1e-5));
  }
}

TEST_CASE("the camera recomputes only when its position changes") {
  auto camera =
      base::MakeReffed<Camera>(Target(400, 300), std::vector<renderer::PassID>{kPassPanorama1});
  const int64_t start = camera->changeToken()->get_state_token();
  camera->SetPosition(Looking(1, 0));
  // The repeat is equal, so the token is bumped only once.
  camera->SetPosition(Looking(1, 0));
  CHECK(camera->changeToken()->get_state_token() == start + 1);
  camera->SetPosition(Looking(1.5f, 0));
  CHECK(camera->changeToken()->get_state_token() == start + 2);
  // doctest reruns the case from the top for each subcase, so start + 2 is already reached here.
  // Each of the three calls bumps again, since NaN never matches.
  SUBCASE("a vertical field of view not yet computed never matches") {
    const CameraPosition uncomputed(kKerblinePi / 2, 1.0f, 0, 1);
    camera->SetPosition(uncomputed);
    camera->SetPosition(uncomputed);
    camera->SetPosition(uncomputed);
    CHECK(camera->changeToken()->get_state_token() == start + 5);
  }
  SUBCASE("zoom narrows the projection") {
    const float before = camera->field_of_view();
    camera->SetPosition(Looking(1.5f, 0).GetZoomed(2));
    CHECK(camera->field_of_view() < before);
    // Must equal exactly the zoomed vertical field that UpdateInternals hands to SetProjection.
    CHECK(camera->field_of_view() == Looking(1.5f, 0).GetZoomed(2).VerticalFovForZoom());
  }
}

TEST_CASE("the overlay camera looks at the arrows from behind and above") {
  auto overlay = base::MakeReffed<OverlayCamera>(
      Target(400, 300), std::vector<renderer::PassID>{kPassFloatingOverlay});
  struct Case {
    float pitch;
    float elevation;
  };
  // The expected elevation for a level pitch; the other cases pair a pitch with its elevation.
  const float twenty = 0.34906584f;
  const Case cases[] = {{0, twenty}, {-1.0471976f, 0.6981317f}, {1.2f, -0.61086524f}};
  const float yaw = 0.6f;
  for (const Case& c : cases) {
    CAPTURE(c.pitch);
    overlay->SetPosition(Looking(yaw, c.pitch));
    // Column 3 of the overlay camera's transform is read as its eye position.
    const math::Vector4f eye = overlay->Transform().Column(3);
    // The eye sits 2 from a point 0.7 above the origin, opposite the heading, and raised or
    // lowered by the elevation.
    CHECK(eye.x == doctest::Approx(2 * std::sin(yaw) * std::cos(c.elevation)).epsilon(1e-4));
    CHECK(eye.y == doctest::Approx(0.7f + 2 * std::sin(c.elevation)).epsilon(1e-4));
    CHECK(eye.z == doctest::Approx(-2 * std::cos(yaw) * std::cos(c.elevation)).epsilon(1e-4));
    // It looks at the point 0.7 above the eye of the panorama.
    CHECK(overlay->ProjectedPointInView({0, 0.7f, 0, 1}));
    // The overlay camera's projection field stays at π/4 for every pitch.
    CHECK(overlay->field_of_view() == 0.7853982f);
  }
}

TEST_CASE("a camera group moves every camera") {
  auto group = base::MakeReffed<CameraGroup>();
  auto camera = base::MakeReffed<Camera>(Target(400, 300), std::vector<renderer::PassID>{});
  auto overlay = base::MakeReffed<OverlayCamera>(Target(400, 300), std::vector<renderer::PassID>{});
  group->AddCamera(camera);
  group->AddCamera(overlay);
  const CameraPosition position = Looking(2, 0.1f);
  group->SetPosition(position);
  // Both cameras hold the position, which compares equal because its vertical field was computed.
  CHECK(camera->GetPosition() == position);
  CHECK(overlay->GetPosition() == position);
  const int64_t token = overlay->changeToken()->get_state_token();
  group->SetPosition(position);
  // The second identical position changes nothing.
  CHECK(overlay->changeToken()->get_state_token() == token);
}

TEST_CASE("the radian window of the view") {
  auto camera = base::MakeReffed<Camera>(Target(400, 300), std::vector<renderer::PassID>{});
  SUBCASE("level view: widened by 1.25 around the heading") {
    // A level π/2 view at heading 0.5 takes the third branch of GetRadianExtents.
    const CameraPosition position = Looking(0.5f, 0);
    camera->SetPosition(position);
    const RadianRectangle window = camera->GetRadianExtents();
    CHECK((window.minYaw + window.maxYaw) / 2 == doctest::Approx(0.5f).epsilon(1e-4));
    // A level view's edges and corners share their yaw: the horizontal field widened by 1.25.
    CHECK(window.maxYaw - window.minYaw == doctest::Approx(1.25f * kKerblinePi / 2).epsilon(1e-4));
    CHECK((window.minPolar + window.maxPolar) / 2 ==
          doctest::Approx(kKerblinePi / 2).epsilon(1e-4));
    // The pitch range is that of the corners: atan(tan(v / 2) · cos(h / 2)) each way.
    const float corner =
        std::atan(std::tan(position.vertical_fov() / 2) * std::cos(kKerblinePi / 4));
    // Polar is π/2 − pitch, so the window spans the corner pitch each way around π/2.
    CHECK(window.maxPolar - window.minPolar == doctest::Approx(2 * corner).epsilon(1e-4));

    auto panorama = Panorama::Create(13312, 6656, 512, 512, 6, nullptr);
    panorama->SetRotation(1.0f, 0, 0);
    const RadianRectangle image = camera->GetRadianExtentsForPanorama(*panorama);
    // The expected shift of π − 1.0 shows the rotation set the vehicle yaw to 1, with no wrapping.
    CHECK(image.minYaw == doctest::Approx(window.minYaw + kKerblinePi - 1.0f));
    CHECK(image.maxYaw == doctest::Approx(window.maxYaw + kKerblinePi - 1.0f));
    CHECK(image.minPolar == window.minPolar);
  }
  SUBCASE("the zenith on screen opens the window to straight up") {
    // Pitch 1.3 plus half of about 1.287 passes π/2, putting the zenith on screen, and 1.3 is
    // inside the pitch clamp.
    camera->SetPosition(Looking(0.5f, 1.3f));
    const RadianRectangle window = camera->GetRadianExtents();
    // The top of the window is exactly π/2 − π/2 = 0.
    CHECK(window.minPolar == 0);
    CHECK(window.maxPolar < kKerblinePi / 2);
  }
  SUBCASE("the nadir on screen opens the window to straight down") {
    camera->SetPosition(Looking(0.5f, -1.3f));
    const RadianRectangle window = camera->GetRadianExtents();
    // At the bottom, π/2 − (−π/2) = π.
    CHECK(window.maxPolar == kKerblinePi);
    CHECK(window.minPolar > kKerblinePi / 2);
  }
}

}  // namespace krvcore::kerbline
