// The map's my-location button over the real service graph, fed on loopback by the demo's map
// server, pressed through the touch injector under manual time: it lifts from elevation 2 to 8
// and back, shows its ink while held, and in captures of the screen its shadow darkens the map
// around it as the shadow formulas written out here say.

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "mapview/screenshot.h"
#include "mapview/ui_settings.h"
#include "mapview/ui_settings_view.h"
#include "tests/end_to_end/touched_map.h"
#include "uikit/color_group.h"
#include "uikit/vnt_button.h"

namespace my_location_button_end_to_end_cases {

using end_to_end::kSize;
using platform::Point;

// One of a kit surface's two shadows: its blur radius (twice the Gaussian's standard
// deviation), its downward offset and its opacity, in points.
struct Shadow {
  double radius;
  double offsetY;
  double opacity;
};

// The ambient shadow straight below and the key shadow shifted down, by the linear formulas of
// the elevation.
Shadow TopShadow(double e) { return {0.889544 * e - 0.003701, 0, 0.08}; }
Shadow BottomShadow(double e) { return {0.66692 * e - 0.001648, 1.23118 * e - 0.03933, 0.26}; }

// The coverage at a point of a disc blurred by a Gaussian: the disc cut into thin rows, each
// row's chord integrated exactly across with the error function, the rows weighed by the
// Gaussian's fall-off along y.
double BlurredDisc(Point p, Point centre, double radius, double sigma) {
  const double step = 0.05;
  double sum = 0;
  for (double y = -radius + step / 2; y < radius; y += step) {
    const double half = std::sqrt(radius * radius - y * y);
    const double x0 = centre.x - half - p.x, x1 = centre.x + half - p.x;
    const double w = sigma * std::numbers::sqrt2;
    const double across = (std::erf(x1 / w) - std::erf(x0 / w)) / 2;
    const double dy = centre.y + y - p.y;
    sum += across * std::exp(-dy * dy / (2 * sigma * sigma)) /
           (sigma * std::sqrt(2 * std::numbers::pi)) * step;
  }
  return sum;
}

// What is left of the light behind a point outside the button's circle once both black shadows
// of the elevation lie over it: the bottom one first, the top one above it.
double Transmission(Point p, Point centre, double radius, double elevation) {
  double left = 1;
  for (const Shadow& s : {BottomShadow(elevation), TopShadow(elevation)}) {
    const Point cast{centre.x, centre.y + s.offsetY};
    left *= 1 - s.opacity * BlurredDisc(p, cast, radius, s.radius / 2);
  }
  return left;
}

int Channel(uint32_t rgba, int c) { return static_cast<int>((rgba >> (24 - 8 * c)) & 0xFF); }

// Pixels outside a circle on lines leaving it: straight down, up, left and right, and the four
// diagonals through the corners of its bounding square, from 1.5 points beyond the circle up to
// 24 points or the edge of the window.
std::vector<Point> PointsAround(Point centre, double radius, double scale) {
  std::vector<Point> points;
  for (int k = 0; k < 8; ++k) {
    const double angle = k * std::numbers::pi / 4;
    const double dx = std::cos(angle), dy = std::sin(angle);
    for (double d = radius + 1.5; d <= radius + 24; d += 1 / scale) {
      const double x = centre.x + d * dx, y = centre.y + d * dy;
      if (x < 0 || y < 0 || x >= kSize || y >= kSize) break;
      // Pixel centres, so that the computation asks where the renderer sampled.
      points.push_back(
          {(std::floor(x * scale) + 0.5) / scale, (std::floor(y * scale) + 0.5) / scale});
    }
  }
  return points;
}

struct MyLocationMap : end_to_end::TouchedMap {
  MyLocationMap() : TouchedMap(-5, -5, 17) { map->mapView()->setLabelingEnabled(false); }

  std::shared_ptr<platform::Image> Capture() {
    auto shot = KRVScreenshot::screenshotOfScreen(window->screen(), true);
    REQUIRE(shot);
    return shot;
  }
  void Hold(double seconds) {
    for (double t = 0; t < seconds; t += 0.016) Frame();
  }
  // Every sampled pixel around the button against the map alone darkened by the two shadows of
  // the elevation: the drawn value within 2 per channel of the nearest whole value.
  void CheckShadow(const platform::Image& shot, const platform::Image& bare, Point centre,
                   double elevation) {
    const double s = shot.scale();
    int compared = 0, differing = 0, darkened = 0;
    for (const Point& p : PointsAround(centre, 28, s)) {
      const int px = static_cast<int>(p.x * s), py = static_cast<int>(p.y * s);
      const double left = Transmission(p, centre, 28, elevation);
      const uint32_t got = shot.rgbaAt(px, py), under = bare.rgbaAt(px, py);
      for (int c = 0; c < 3; ++c) {
        const long wanted = std::lround(Channel(under, c) * left);
        if (std::abs(Channel(got, c) - wanted) > 2) {
          ++differing;
          MESSAGE("at (" << p.x << ", " << p.y << ") channel " << c << " drawn " << Channel(got, c)
                         << " over " << Channel(under, c) << ", light left " << left);
        }
      }
      darkened += left < 0.9 ? 1 : 0;
      ++compared;
    }
    CHECK(compared > 100);
    CHECK(darkened > 20);
    CHECK(differing == 0);
  }
};

TEST_CASE_FIXTURE(MyLocationMap, "The my-location button pressed shows ink and lifts to 8, its shadow spreading as the formulas say") {
  REQUIRE(Settled());
  const auto bare = Capture();
  map->settings()->setMyLocationButton(true);
  Hold(0.3);
  REQUIRE(Settled());

  // The floating button: a white circle of 56 points in the bottom-right corner, 10 points
  // from the right and 10 from the bottom (21 where the copyright text runs along it).
  const auto& button = map->settings()->settingsView()->location();
  REQUIRE(button);
  const platform::Rect frame = button->convertRectToView(button->bounds(), nullptr);
  const double bottom = map->settings()->settingsView()->copyright() ? 21 : 10;
  CHECK(frame == platform::Rect{kSize - 66, kSize - bottom - 56, 56, 56});
  const Point centre{frame.minX() + 28, frame.minY() + 28};
  auto bottomRadius = [&] {
    return button->shadowLayer()->bottomShadow()->presentationLayer()->shadowRadius();
  };
  auto topRadius = [&] {
    return button->shadowLayer()->topShadow()->presentationLayer()->shadowRadius();
  };
  auto offsetY = [&] {
    return button->shadowLayer()->bottomShadow()->presentationLayer()->shadowOffset().height;
  };
  CHECK(button->shadowElevation() == 2);
  CHECK(bottomRadius() == doctest::Approx(BottomShadow(2).radius).epsilon(1e-5));
  const auto resting = Capture();

  // Pressed off the icon: lifted to 8 within 0.2 s.
  const Point finger{centre.x - 12, centre.y - 12};
  touches.down(0, finger);
  CHECK(button->shadowElevation() == 8);
  Hold(0.1);
  CHECK(bottomRadius() > BottomShadow(2).radius);
  CHECK(bottomRadius() < BottomShadow(8).radius);
  Hold(0.12);
  CHECK(bottomRadius() == doctest::Approx(BottomShadow(8).radius).epsilon(1e-5));
  CHECK(topRadius() == doctest::Approx(TopShadow(8).radius).epsilon(1e-5));
  CHECK(offsetY() == doctest::Approx(BottomShadow(8).offsetY).epsilon(1e-5));
  // Held until the ink has filled in (0.6 s).
  Hold(0.5);
  auto ink = button->inkView()->inkLayer();
  REQUIRE(ink->backgroundRipple());
  CHECK(ink->backgroundRipple()->presentationLayer()->opacity() == doctest::Approx(1));

  const auto pressed = Capture();
  const double s = pressed->scale();
  CheckShadow(*pressed, *bare, centre, 8);
  // Inside the circle, away from the icon, the white face lies under the group's ink, where it
  // was plain white at rest.
  const platform::Color inkColor = KRVx_VNTColorGroup::whiteColors()->buttonInkColor();
  const double inked = 255 * (1 - inkColor.alpha) + 255 * inkColor.red * inkColor.alpha;
  for (const Point& p : {Point{centre.x, centre.y - 22}, Point{centre.x + 20, centre.y + 10},
                         finger}) {
    CAPTURE(p.x);
    CAPTURE(p.y);
    const int px = static_cast<int>(p.x * s), py = static_cast<int>(p.y * s);
    CHECK((resting->rgbaAt(px, py) >> 8) == 0xFFFFFF);
    for (int c = 0; c < 3; ++c) CHECK(std::abs(Channel(pressed->rgbaAt(px, py), c) - inked) <= 1);
  }

  // Let go: back to 2 within 0.2 s, the ink gone once its exit ends.
  touches.up(0);
  CHECK(button->shadowElevation() == 2);
  Hold(0.22);
  CHECK(bottomRadius() == doctest::Approx(BottomShadow(2).radius).epsilon(1e-5));
  CHECK(topRadius() == doctest::Approx(TopShadow(2).radius).epsilon(1e-5));
  CHECK(offsetY() == doctest::Approx(BottomShadow(2).offsetY).epsilon(1e-5));
  Hold(1);
  CHECK(ink->compositeRipple()->sublayers().empty());
  // The capture is the resting one again, pixel for pixel: the shadow of 2, and no ink.
  const auto released = Capture();
  int changed = 0;
  for (int y = 0; y < released->pixelHeight(); ++y) {
    for (int x = 0; x < released->pixelWidth(); ++x) {
      changed += released->rgbaAt(x, y) == resting->rgbaAt(x, y) ? 0 : 1;
    }
  }
  CHECK(changed == 0);
}

}  // namespace my_location_button_end_to_end_cases
