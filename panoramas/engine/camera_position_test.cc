/*
 * Checks CameraPosition's clamping, panning, zooming, interpolation, vertical-field computation,
 * exact equality and look-at vectors against hand-worked values.
 */
#include "panoramas/engine/camera_position.h"

#include <doctest/doctest.h>

#include <cmath>

using krvcore::kerbline::CameraPosition;

TEST_CASE("The four-value camera position clamps field of view, pitch and zoom") {
  // Fov 0 rises to kMinFov, pitch 2 falls to the limit 1.3089969, and zoom 9 falls to 5, while yaw
  // 0.5 is untouched.
  const CameraPosition clamped(0.0f, 0.5f, 2.0f, 9.0f);
  CHECK(clamped.max_fov() == CameraPosition::kMinFov);
  CHECK(clamped.pitch() == 1.3089969f);
  CHECK(clamped.zoom_factor() == 5.0f);
  CHECK(clamped.yaw() == 0.5f);
  CHECK(std::isnan(clamped.vertical_fov()));
  // The other bounds: fov 4 falls to kMaxFov and zoom 0.5 rises to 1, while yaw 9 stays unwrapped.
  const CameraPosition high(4.0f, 9.0f, -2.0f, 0.5f);
  CHECK(high.max_fov() == CameraPosition::kMaxFov);
  CHECK(high.pitch() == -1.3089969f);
  CHECK(high.zoom_factor() == 1.0f);
  CHECK(high.yaw() == 9.0f);

  const CameraPosition defaults;
  CHECK(defaults.max_fov() == doctest::Approx(M_PI / 2));
  CHECK(defaults.zoom_factor() == 1.0f);
  CHECK(std::isnan(defaults.vertical_fov()));
}

TEST_CASE("Panning wraps the yaw into one turn from 0 and re-clamps the pitch") {
  // Field 1, vertical field 1, yaw 0.2, pitch 0, zoom 2.
  const CameraPosition start(1.0f, 1.0f, 0.2f, 0.0f, 2.0f);
  struct Row {
    float dYaw, dPitch, yaw, pitch;
  } rows[] = {
      {-0.5f, 0.0f, static_cast<float>(2 * M_PI - 0.3), 0.0f},
      {7.0f, 0.0f, static_cast<float>(std::fmod(7.2, 2 * M_PI)), 0.0f},
      {0.1f, 2.0f, 0.3f, 1.3089969f},
      {0.0f, -0.4f, 0.2f, -0.4f},
  };
  // Row by row: 0.2 − 0.5 wraps to 2π − 0.3, 0.2 + 7 becomes 7.2 mod 2π, pitch 2 clamps to
  // 1.3089969, and −0.4 stays inside the limit.
  for (const auto& row : rows) {
    CAPTURE(row.dYaw);
    const CameraPosition panned = start.GetPanned(row.dYaw, row.dPitch);
    CHECK(panned.yaw() == doctest::Approx(row.yaw).epsilon(1e-5));
    CHECK(panned.yaw() >= 0.0f);
    CHECK(panned.yaw() < static_cast<float>(2 * M_PI));
    CHECK(panned.pitch() == doctest::Approx(row.pitch));
    CHECK(panned.max_fov() == 1.0f);
    CHECK(panned.vertical_fov() == 1.0f);
    CHECK(panned.zoom_factor() == 2.0f);
  }
}

TEST_CASE("Zooming, angles, field of view and interpolation keep the rest") {
  const CameraPosition start(1.0f, 0.8f, 0.2f, 0.1f, 2.0f);
  // Zoom is re-clamped to [1, 5] through the constructor.
  CHECK(start.GetZoomed(9.0f).zoom_factor() == 5.0f);
  CHECK(start.GetZoomed(0.5f).zoom_factor() == 1.0f);
  CHECK(start.GetZoomed(3.0f).vertical_fov() == 0.8f);

  const CameraPosition wider = start.GetWithMaxFOV(1.2f);
  CHECK(wider.max_fov() == 1.2f);
  // A new field of view leaves the vertical field NaN until it is computed again.
  CHECK(std::isnan(wider.vertical_fov()));
  CHECK(wider.yaw() == 0.2f);

  const CameraPosition turned = start.GetWithAngles(-4.0f, 3.0f);
  // GetWithAngles does not wrap the yaw, unlike GetPanned, but the pitch is still clamped.
  CHECK(turned.yaw() == -4.0f);
  CHECK(turned.pitch() == 1.3089969f);
  CHECK(turned.vertical_fov() == 0.8f);

  const CameraPosition end(1.5f, 1.0f, 6.0f, 0.5f, 4.0f);
  // Halfway: vertical (0.8 + 1) / 2 = 0.9, yaw (0.2 + 6) / 2 = 3.1, pitch 0.3, zoom 3, and the
  // field of view is b's, 1.5.
  const CameraPosition half = CameraPosition::Interpolate(start, end, 0.5f);
  CHECK(half.max_fov() == 1.5f);
  CHECK(half.vertical_fov() == doctest::Approx(0.9));
  // Yaw is a plain number here: no shortcut across north.
  CHECK(half.yaw() == doctest::Approx(3.1));
  CHECK(half.pitch() == doctest::Approx(0.3));
  CHECK(half.zoom_factor() == doctest::Approx(3.0));
}

TEST_CASE("The vertical field of view follows the view's shape and the zoom") {
  CameraPosition landscape;
  landscape.UpdateVerticalFov(400, 300);
  // tan(π/4) · 300 / 400 = 0.75.
  CHECK(landscape.vertical_fov() == doctest::Approx(2 * std::atan2(0.75, 1.0)));
  CHECK(landscape.vertical_fov() == doctest::Approx(1.2870).epsilon(1e-4));
  CHECK(landscape.VerticalFovForZoom() == doctest::Approx(landscape.vertical_fov()));
  const float vfov = landscape.vertical_fov();
  CHECK(landscape.GetZoomed(2.0f).VerticalFovForZoom() ==
        doctest::Approx(2 * std::atan(std::tan(vfov / 2) / 2)));

  CameraPosition portrait;
  portrait.UpdateVerticalFov(300, 400);
  // When height exceeds width the full field is kept, so portrait stays at π/2.
  CHECK(portrait.vertical_fov() == doctest::Approx(M_PI / 2));
}

TEST_CASE("Equality is exact, and an uncomputed vertical field of view never matches") {
  const CameraPosition a(1.0f, 0.2f, 0.1f, 2.0f);
  const CameraPosition b(1.0f, 0.2f, 0.1f, 2.0f);
  // Same arguments, yet unequal, because both vertical fields are NaN.
  CHECK_FALSE(a == b);
  CHECK(a != b);
  CameraPosition c = a;
  CameraPosition d = b;
  c.UpdateVerticalFov(400, 300);
  d.UpdateVerticalFov(400, 300);
  CHECK(c == d);
  // A yaw change of 0.001 is enough to break exact equality.
  CHECK_FALSE(c == d.GetPanned(0.001f, 0.0f));
}

TEST_CASE("The camera looks from the origin along its direction, y up") {
  float eye[3], centre[3], up[3];
  CameraPosition(1.0f, 1.0f, 0.0f, 0.0f, 1.0f).CalculateLookAt(eye, centre, up);
  CHECK(eye[0] == 0.0f);
  CHECK(centre[2] == doctest::Approx(1.0));  // north is +z
  CHECK(up[1] == 1.0f);
  // Heading 90° (east) looks along −x.
  CameraPosition(1.0f, 1.0f, static_cast<float>(M_PI / 2), 0.0f, 1.0f).CalculateLookAt(eye, centre, up);
  CHECK(centre[0] == doctest::Approx(-1.0));
  CHECK(centre[2] == doctest::Approx(0.0).epsilon(1e-6));
}
