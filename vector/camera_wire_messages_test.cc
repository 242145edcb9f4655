/*
 * Checks the camera message conversions against real cameras. The round trip builds a camera from
 * a target, zoom, tilt, bearing and pixel size, turns it into a message, applies that to a fresh
 * camera and expects each value back within a small tolerance. The second case covers the clamped
 * tilt, the location helpers and the zoom reached at an extreme altitude.
 */
#include "vector/camera_wire_messages.h"

#include <doctest/doctest.h>

#include <numbers>

#include "proto/messages/geom.pb.h"
#include "renderer/render_target.h"

namespace krvcore::utils {
namespace {

// Degrees to radians in double precision, used both to build and to compare angles.
constexpr double kDeg = std::numbers::pi / 180;

TEST_CASE("a camera message applied to the map camera reads back the same") {
  struct Case {
    model::Point2D target;
    float zoom;
    double tilt_degrees;
    double bearing_degrees;
    double fovy;
    int width_px;
    int height_px;
    float scale;
  } const cases[] = {
      {{0, 0}, 10, 0, 0, vector::Camera::kDefaultFOVY, 800, 600, 1},
      {{123456789, -98765432}, 15.5f, 45, 120, 0.9, 640, 1136, 2},
      {{536870000, 300000000}, 4.25f, 10, 350, 0.4, 1023, 768, 3},
  };
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    auto source_target = base::MakeReffed<renderer::RenderTarget>(c.width_px, c.height_px, c.scale);
    auto source = base::MakeReffed<vector::Camera>(
        source_target, vector::CameraPosition(c.target, c.zoom, c.tilt_degrees * kDeg,
                                              c.bearing_degrees * kDeg, 0));
    source->SetFieldOfView(c.fovy);
    const auto message = TVGEOMCameraFromCamera(*source);
    REQUIRE(message->hasLocation());
    CHECK(message->rotation()->roll() == 0);
    // The message width is pixels over scale, truncated, so 1023 px at scale 3 gives 341.
    CHECK(message->screenSize()->width() == static_cast<int>(c.width_px / c.scale));
    CHECK(message->fieldOfViewY() == doctest::Approx(c.fovy / kDeg).epsilon(1e-6));

    // The driven camera starts at 10 by 10 px, so its final size can only come from the message.
    // Its scale must match the source's for the points to turn back into the same pixels.
    auto other_target = base::MakeReffed<renderer::RenderTarget>(10, 10, c.scale);
    auto driven = base::MakeReffed<vector::Camera>(other_target, vector::CameraPosition());
    UpdateCameraWithTVGEOMCamera(*message, *driven);
    const vector::CameraPosition& position = driven->GetCameraPosition();
    // Target coordinates may drift by up to 2 units through the latitude and longitude conversion.
    CHECK(std::abs(position.target().x - c.target.x) <= 2);
    CHECK(std::abs(position.target().y - c.target.y) <= 2);
    CHECK(position.bearing_radians() == doctest::Approx(c.bearing_degrees * kDeg).epsilon(1e-5));
    CHECK(position.viewing_angle_radians() == doctest::Approx(c.tilt_degrees * kDeg).epsilon(1e-5));
    CHECK(driven->field_of_view_radians() == doctest::Approx(c.fovy).epsilon(1e-6));
    CHECK(position.zoom() == doctest::Approx(c.zoom).epsilon(1e-4));
    CHECK(driven->render_width_px() == source->render_width_px());
    CHECK(driven->render_height_px() == source->render_height_px());
  }
}

TEST_CASE("camera message parts") {
  auto target = base::MakeReffed<renderer::RenderTarget>(300, 200, 1);
  auto camera = base::MakeReffed<vector::Camera>(
      target, vector::CameraPosition({0, 0}, 12, -0.2, 90 * kDeg, 0));
  const auto rotation = TVGEOMRotationFromCamera(*camera);
  CHECK(rotation->tilt() == 0);
  CHECK(rotation->heading() == doctest::Approx(90));
  const auto location = TVGEOMLocationFromCamera(*camera);
  CHECK(location->altitude() == doctest::Approx(camera->AltitudeMeters()));
  const auto parts = TVGEOMLocationFromParts(1, 2, 3);
  CHECK(parts->latitude() == 1);
  CHECK(parts->longitude() == 2);
  CHECK(parts->altitude() == 3);
  // No screen size is set, so the zoom is computed with a height of 0, and an altitude of 1e10 m
  // yields exactly 2.
  KRVx_TVGEOMCamera message;
  message.setLocation(TVGEOMLocationFromParts(0, 0, 1e10));
  message.setFieldOfViewY(30);
  CHECK(KRVCameraZoomLevelFromTVGEOMCamera(message) == 2);
}

}  // namespace
}  // namespace krvcore::utils
