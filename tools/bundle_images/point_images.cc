// The bundle's point images drawn as sampled shapes: the default marker, the my-location arrow
// and the two halves of the info-window frame.

#include "tools/bundle_images/point_images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bundle_images {
namespace {

// A pin: a circle of radius 9 centred at (10, 10) narrowing to a point at (10, 33).
std::optional<Shade> Marker(double x, double y) {
  const double cx = 10.0, cy = 10.0, r = 9.0;
  const double d = std::hypot(x - cx, y - cy);
  bool inside = d <= r;
  if (!inside && cy <= y && y <= 33.0) {
    const double half = r * (33.0 - y) / (33.0 - cy) * 0.75;
    inside = std::abs(x - cx) <= half;
  }
  if (!inside) return std::nullopt;
  if (d <= 3.0) return Shade{0.45, 0.05, 0.05, 1.0};
  return Shade{0.92, 0.26, 0.21, 1.0};
}

// An arrow pointing up and to the right inside a 24 x 24 point square.
std::optional<Shade> MyLocation(double x, double y) {
  struct P {
    double x, y;
  };
  const P pts[] = {{19.0, 5.0}, {5.0, 11.0}, {12.0, 12.0}, {13.0, 19.0}};
  auto side = [](P a, P b, P p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  const P p{x, y};
  const P triangles[2][3] = {{pts[0], pts[1], pts[2]}, {pts[0], pts[2], pts[3]}};
  for (const auto& tri : triangles) {
    bool allNonNegative = true, allNonPositive = true;
    for (int i = 0; i < 3; ++i) {
      const double s = side(tri[i], tri[(i + 1) % 3], p);
      allNonNegative = allNonNegative && s >= 0;
      allNonPositive = allNonPositive && s <= 0;
    }
    if (allNonNegative || allNonPositive) return Shade{0.2, 0.2, 0.2, 1.0};
  }
  return std::nullopt;
}

// One half of the info-window frame, 24 x 56 points: a rounded body with the half pointer at
// the bottom edge of the inner side.
Shader Bubble(bool mirror) {
  return [mirror](double x, double y) -> std::optional<Shade> {
    if (mirror) x = 24.0 - x;
    const double bodyBottom = 46.0;
    const double radius = 8.0;
    if (y <= bodyBottom) {
      if (x < 1.0 || y < 1.0) return std::nullopt;
      if (x < 1.0 + radius && y < 1.0 + radius &&
          std::hypot(x - 1.0 - radius, y - 1.0 - radius) > radius) {
        return std::nullopt;
      }
      if (x < 1.0 + radius && y > bodyBottom - radius &&
          std::hypot(x - 1.0 - radius, y - bodyBottom + radius) > radius) {
        return std::nullopt;
      }
      const double edge = std::min({x - 1.0, y - 1.0, bodyBottom - y});
      const double grey = edge < 1.0 ? 0.55 : 1.0;
      return Shade{grey, grey, grey, 1.0};
    }
    // The pointer: a right triangle against the inner edge (x = 24).
    const double depth = y - bodyBottom;
    if (depth <= 9.0 && x >= 24.0 - (9.0 - depth)) return Shade{1.0, 1.0, 1.0, 1.0};
    return std::nullopt;
  };
}

}  // namespace

bool WritePointImages(const std::string& folder) {
  struct Image {
    const char* name;
    int width, height;
    Shader shade;
  };
  const Image images[] = {
      {"OrvaneMaps/default_marker", 20, 34, Marker},
      {"ic_qu_direction_mylocation", 24, 24, MyLocation},
      {"bubble_left", 24, 56, Bubble(false)},
      {"bubble_right", 24, 56, Bubble(true)},
  };
  for (const Image& image : images) {
    for (int scale : {1, 2}) {
      const std::string path =
          folder + "/" + image.name + (scale == 2 ? "@2x" : "") + ".png";
      if (!WritePNG(path, Render(image.width, image.height, scale, image.shade))) return false;
    }
  }
  return true;
}

}  // namespace bundle_images
