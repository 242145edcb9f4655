// The box of a projection's visible region. The four ground corners arrive as coordinates, so a
// view across the antimeridian has corners on both sides of it; the search below shifts corners
// by whole worlds until they form the trapezoid a camera sees, and boxes that.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "mapview/coordinate_bounds.h"
#include "model/model_constants.h"
#include "model/point_2d.h"

namespace {

using krvcore::model::Point2D;
using Coordinate = KRVCoordinateBounds::Coordinate;

constexpr int64_t kWorldWidth = KRVx_kModel_WorldWidth;
// Edges count as perpendicular to the view axis while the cosine between them stays below this.
constexpr float kPerpendicularCosine = 0.01f;

// World points in 64 bits: corners shifted by a world lie beyond the 32-bit wrap.
struct WidePoint {
  int64_t x;
  int64_t y;
};

struct Direction {
  float x;
  float y;
};

// The midpoint in whole world units, the half difference taken in single precision and
// truncated toward zero.
WidePoint Midpoint(WidePoint a, WidePoint b) {
  return {a.x + static_cast<int64_t>(static_cast<float>(b.x - a.x) / 2),
          a.y + static_cast<int64_t>(static_cast<float>(b.y - a.y) / 2)};
}

// Normalised in single precision; a zero-length vector stays zero.
Direction DirectionFrom(WidePoint a, WidePoint b) {
  const float dx = static_cast<float>(b.x - a.x);
  const float dy = static_cast<float>(b.y - a.y);
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return {0, 0};
  return {dx / length, dy / length};
}

bool Perpendicular(Direction a, Direction b) {
  return std::fabs(a.x * b.x + a.y * b.y) < kPerpendicularCosine;
}

float Cross(WidePoint a, WidePoint b, WidePoint c) {
  const float abx = static_cast<float>(b.x - a.x);
  const float aby = static_cast<float>(b.y - a.y);
  const float acx = static_cast<float>(c.x - a.x);
  const float acy = static_cast<float>(c.y - a.y);
  return abx * acy - aby * acx;
}

// Corners in the order bottom-left, top-left, top-right, bottom-right.
using Quad = std::array<WidePoint, 4>;
enum { kBottomLeft, kTopLeft, kTopRight, kBottomRight };

// A camera's view of the ground: near and far edges square to the view axis, and the corners
// bottom-left, bottom-right, top-right, top-left turning counter-clockwise (y north) without a
// dent. Answers the axis midpoint when the arrangement qualifies.
std::optional<WidePoint> TrapezoidCenter(const Quad& q) {
  const WidePoint nearMid = Midpoint(q[kBottomLeft], q[kBottomRight]);
  const WidePoint farMid = Midpoint(q[kTopLeft], q[kTopRight]);
  const Direction axis = DirectionFrom(nearMid, farMid);
  if (!Perpendicular(DirectionFrom(q[kBottomLeft], q[kBottomRight]), axis) ||
      !Perpendicular(DirectionFrom(q[kTopLeft], q[kTopRight]), axis)) {
    return std::nullopt;
  }
  const std::array<WidePoint, 4> ring = {q[kBottomLeft], q[kBottomRight], q[kTopRight],
                                         q[kTopLeft]};
  for (size_t i = 0; i < ring.size(); ++i) {
    if (!(Cross(ring[i], ring[(i + 1) % 4], ring[(i + 2) % 4]) > 0)) return std::nullopt;
  }
  return Midpoint(nearMid, farMid);
}

WidePoint ToWide(Coordinate c) {
  const Point2D p = Point2D::MakeWithLatLong(c.latitude, c.longitude);
  return {p.x, p.y};
}

}  // namespace

KRVCoordinateBounds::KRVCoordinateBounds(const KRVVisibleCorners& region) : KRVCoordinateBounds() {
  const std::array<Coordinate, 4> corners = {region.bottomLeft, region.topLeft, region.topRight,
                                             region.bottomRight};
  Quad world;
  for (size_t i = 0; i < corners.size(); ++i) world[i] = ToWide(corners[i]);

  // A corner that shows sky has no ground point: taken at face value, its marker coordinate
  // would land near the south pole and pass for a camera looking south, so such a region is
  // never matched to a trapezoid.
  const bool allOnGround =
      std::all_of(corners.begin(), corners.end(), platform::LocationCoordinate2DIsValid);

  int64_t bestExtent = std::numeric_limits<int64_t>::max();
  std::optional<WidePoint> bestCenter;
  // Each corner shifted by -1, 0 or +1 worlds; the bottom-left shift varies slowest.
  for (int arrangement = 0; allOnGround && arrangement < 81; ++arrangement) {
    Quad shifted = world;
    int64_t minX = std::numeric_limits<int64_t>::max();
    int64_t maxX = std::numeric_limits<int64_t>::min();
    for (int i = 0, rest = arrangement; i < 4; ++i) {
      int divisor = 1;
      for (int j = i + 1; j < 4; ++j) divisor *= 3;
      const int shift = (rest / divisor) - 1;
      rest %= divisor;
      shifted[i].x += shift * kWorldWidth;
      minX = std::min(minX, shifted[i].x);
      maxX = std::max(maxX, shifted[i].x);
    }
    const int64_t extent = maxX - minX;
    if (extent <= 0 || extent >= bestExtent) continue;
    if (const auto center = TrapezoidCenter(shifted)) {
      bestExtent = extent;
      bestCenter = center;
    }
  }

  if (!bestCenter) {
    // No camera's trapezoid: the left pair's box grown by the right pair's.
    updateIncludingCoordinate(region.bottomLeft, region.topLeft);
    updateIncludingCoordinate(region.topRight, region.bottomRight);
    return;
  }
  // The axis midpoint lies between world points, so it fits the 32-bit plane again.
  const KRVCoordinate c =
      Point2D{static_cast<int32_t>(bestCenter->x), static_cast<int32_t>(bestCenter->y)}
          .coordinate();
  const Coordinate center{c.latitude, c.longitude};
  updateIncludingCoordinate(center, center);
  // Each corner is reached from the centre the short way round.
  for (const Coordinate& corner : corners) updateIncludingCoordinate(center, corner);
  if (bestExtent >= kWorldWidth) {
    northEast_.longitude = 180 - kKRVCoordinateBoundsEpsilon;
    southWest_.longitude = -180;
  }
}
