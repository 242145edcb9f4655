/*
 * Implements the latitude-longitude box: queries over its corners, copy-returning growth
 * operations, and the in-place growth steps they call. ArcContains treats every longitude range as
 * an eastward arc, so tests and unions work alike whether or not a box crosses the antimeridian.
 * Builders start from the empty box, whose corners are invalid, and feed coordinates or boxes to
 * updateIncludingCoordinate and updateIncludingBoundsSouthWest. The first valid input is taken as
 * it is and later ones merge into it. The const operations never change the receiver: they grow a
 * fresh copy, or answer the receiver when nothing would change.
 */
#include "mapview/coordinate_bounds.h"

#include <algorithm>
#include <cmath>

#include "model/model_constants.h"
#include "model/point_2d.h"

using platform::kLocationCoordinate2DInvalid;
using platform::LocationCoordinate2DIsValid;

namespace {

using Coordinate = KRVCoordinateBounds::Coordinate;

// The latitude limit used by clampLatitudeCopy, in degrees.
constexpr double kMaxClampedLatitude = 85;

// Whether the arc running eastward from west to east holds the longitude, ends included.
bool ArcContains(double west, double east, double longitude) {
  if (west <= east) return west <= longitude && longitude <= east;
  // The arc crosses the antimeridian: west 170, east -170 holds 175 and -175 but not 0.
  return longitude >= west || longitude <= east;
}

bool ArcsOverlap(double w1, double e1, double w2, double e2) {
  // Two arcs overlap when either holds an end of the other; this also covers one arc lying wholly
  // inside the other.
  return ArcContains(w1, e1, w2) || ArcContains(w1, e1, e2) || ArcContains(w2, e2, w1) ||
         ArcContains(w2, e2, e1);
}

// Valid longitudes differ by at most 360, so one step brings a difference into [0, 360).
double EastwardGap(double difference) {
  // For example, a difference of -350 becomes 10.
  if (difference < 0) return difference + 360;
  if (difference >= 360) return difference - 360;
  return difference;
}

}  // namespace

// Invalid corners keep isValid false until the first valid input arrives.
KRVCoordinateBounds::KRVCoordinateBounds()
    : southWest_(kLocationCoordinate2DInvalid), northEast_(kLocationCoordinate2DInvalid) {}

KRVCoordinateBounds::KRVCoordinateBounds(Coordinate southWest, Coordinate northEast)
    : southWest_(southWest), northEast_(northEast) {}

KRVCoordinateBounds::KRVCoordinateBounds(const KRVGeometryPath& path) : KRVCoordinateBounds() {
  updateIncludingPath(path);
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::initWithCoordinate(Coordinate a,
                                                                             Coordinate b) {
  auto bounds = std::make_shared<KRVCoordinateBounds>();
  // Invalid input leaves the box empty, since updateIncludingCoordinate ignores it.
  bounds->updateIncludingCoordinate(a, b);
  return bounds;
}

bool KRVCoordinateBounds::isValid() const {
  return LocationCoordinate2DIsValid(southWest_) && LocationCoordinate2DIsValid(northEast_);
}

Coordinate KRVCoordinateBounds::center() const {
  if (!isValid()) return kLocationCoordinate2DInvalid;
  const double latitude = (northEast_.latitude + southWest_.latitude) / 2;
  const double east = northEast_.longitude;
  const double west = southWest_.longitude;
  // East at or past west means the box does not cross the antimeridian, so the plain mean is the
  // centre.
  if (east >= west) return {latitude, (east + west) / 2};
  // West 170, east -170 gives (−170 + 170 + 360) / 2 = 180, which the wrap below turns into −180;
  // west 160, east −170 gives 175, already in range.
  double longitude = (east + west + 360) / 2;
  if (longitude < -180 || longitude >= 180) {
    longitude = std::fmod(std::fmod(longitude + 180, 360) + 360, 360) - 180;
  }
  return {latitude, longitude};
}

bool KRVCoordinateBounds::containsCoordinate(Coordinate c) const {
  if (!isValid()) return false;
  return southWest_.latitude <= c.latitude && c.latitude <= northEast_.latitude &&
         ArcContains(southWest_.longitude, northEast_.longitude, c.longitude);
}

bool KRVCoordinateBounds::intersectsBounds(const KRVCoordinateBounds& other) const {
  if (!isValid() || !other.isValid()) return false;
  // The same valid object always intersects itself.
  if (&other == this) return true;
  // Disjoint latitude ranges rule out any overlap before the longitudes are checked.
  if (southWest_.latitude > other.northEast_.latitude ||
      other.southWest_.latitude > northEast_.latitude) {
    return false;
  }
  return ArcsOverlap(southWest_.longitude, northEast_.longitude, other.southWest_.longitude,
                     other.northEast_.longitude);
}

bool KRVCoordinateBounds::isEqual(const KRVCoordinateBounds& other) const {
  if (&other == this) return true;
  const bool valid = isValid();
  if (valid != other.isValid()) return false;
  // Two invalid boxes are equal whatever their stored corners hold.
  if (!valid) return true;
  return northEast_ == other.northEast_ && southWest_ == other.southWest_;
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::self() const {
  // A box the caller keeps outside a shared pointer is answered with an equal copy.
  if (auto shared = std::const_pointer_cast<KRVCoordinateBounds>(weak_from_this().lock())) {
    return shared;
  }
  return mutableCopy();
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::mutableCopy() const {
  return std::make_shared<KRVCoordinateBounds>(southWest_, northEast_);
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::includingCoordinate(
    Coordinate coordinate) const {
  if (!LocationCoordinate2DIsValid(coordinate)) return self();
  auto copy = mutableCopy();
  // The coordinate is passed twice, making a zero-width pair that is never taken as crossing.
  copy->updateIncludingCoordinate(coordinate, coordinate);
  return copy;
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::includingBounds(
    const std::shared_ptr<KRVCoordinateBounds>& other) const {
  const bool otherValid = other && other->isValid();
  if (isValid() && otherValid) {
    auto copy = mutableCopy();
    copy->updateIncludingBoundsSouthWest(other->southWest_, other->northEast_);
    return copy;
  }
  // Reached when the receiver is valid and the other is not, or there is no other box; otherwise
  // the other box is answered even when it is also invalid.
  if (isValid() || !other) return self();
  return other;
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::includingPath(
    const KRVGeometryPath& path) const {
  // An empty path makes an invalid box, so the receiver comes back unchanged if it is valid.
  return includingBounds(std::make_shared<KRVCoordinateBounds>(path));
}

std::shared_ptr<KRVCoordinateBounds> KRVCoordinateBounds::clampLatitudeCopy() const {
  const auto inRange = [](double latitude) {
    return -kMaxClampedLatitude <= latitude && latitude <= kMaxClampedLatitude;
  };
  if (!isValid() || (inRange(southWest_.latitude) && inRange(northEast_.latitude))) return self();
  const auto clamp = [](double latitude) {
    return std::clamp(latitude, -kMaxClampedLatitude, kMaxClampedLatitude);
  };
  // Only latitudes are clamped; longitudes stay as they are.
  return std::make_shared<KRVCoordinateBounds>(
      Coordinate{clamp(southWest_.latitude), southWest_.longitude},
      Coordinate{clamp(northEast_.latitude), northEast_.longitude});
}

krvcore::model::WrappedRectangle2D KRVCoordinateBounds::rectangle() const {
  using krvcore::model::Point2D;
  using krvcore::model::Rectangle2D;
  using krvcore::model::WrappedRectangle2D;
  constexpr int32_t kWidth = KRVx_kModel_WorldWidth;
  if (!isValid()) return WrappedRectangle2D(Rectangle2D(kWidth - 1, 0, -kWidth, 0));
  const Point2D low = Point2D::MakeWithLatLong(southWest_.latitude, southWest_.longitude);
  Point2D high = Point2D::MakeWithLatLong(northEast_.latitude, northEast_.longitude);
  // Valid longitudes put both x values within half a world of 0, so one world at most is added.
  while (high.x < low.x) high.x += kWidth;
  return WrappedRectangle2D(Rectangle2D(low, high));
}

void KRVCoordinateBounds::updateIncludingCoordinate(Coordinate a, Coordinate b) {
  if (!LocationCoordinate2DIsValid(a) || !LocationCoordinate2DIsValid(b)) return;
  const double south = std::min(a.latitude, b.latitude);
  const double north = std::max(a.latitude, b.latitude);
  const double lo = std::min(a.longitude, b.longitude);
  const double hi = std::max(a.longitude, b.longitude);
  // More than half the globe apart, the pair is joined across the antimeridian.
  const bool crossing = hi - lo > 180;
  updateIncludingBoundsSouthWest({south, crossing ? hi : lo}, {north, crossing ? lo : hi});
}

void KRVCoordinateBounds::updateIncludingBoundsSouthWest(Coordinate southWest,
                                                         Coordinate northEast) {
  if (!isValid()) {
    // The empty box takes the given corners as they are.
    southWest_ = southWest;
    northEast_ = northEast;
    return;
  }
  const double north = std::max(northEast.latitude, northEast_.latitude);
  const double south = std::min(southWest.latitude, southWest_.latitude);
  const double w = southWest.longitude;
  const double e = northEast.longitude;
  const double W = southWest_.longitude;
  const double E = northEast_.longitude;
  double west;
  double east;
  if (!ArcsOverlap(W, E, w, e)) {
    // Disjoint arcs: bridge the narrower of the two gaps between them.
    const double eastwardGap = EastwardGap(w - E);
    const double westwardGap = EastwardGap(W - e);
    // Receiver 0..10 and other 20..30 give gaps of 10 and 330, so the result is 0..30; a tie takes
    // the else branch.
    if (eastwardGap < westwardGap) {
      west = W;
      east = e;
    } else {
      west = w;
      east = E;
    }
  } else if (e != w && E != W && !(W == w && E == e) && ArcContains(w, e, W) &&
             ArcContains(w, e, E) && ArcContains(W, E, w) && ArcContains(W, E, e)) {
    // Each arc reaches over both ends of the other: together they close the circle.
    west = -180;
    east = 180 - kKRVCoordinateBoundsEpsilon;
  } else {
    // Each end of the union is whichever end lies outside the other arc; 0..10 merged with 5..20
    // gives 0..20.
    east = ArcContains(w, e, E) ? e : E;
    west = ArcContains(w, e, W) ? w : W;
  }
  southWest_ = {south, west};
  northEast_ = {north, east};
}

void KRVCoordinateBounds::updateIncludingPath(const KRVGeometryPath& path) {
  const std::vector<KRVCoordinate>& coords = path.coords();
  for (size_t i = 0; i < coords.size(); ++i) {
    // The first vertex is paired with itself, and each later one is joined to its predecessor so
    // that each leg goes the short way round.
    const KRVCoordinate& previous = coords[i == 0 ? 0 : i - 1];
    updateIncludingCoordinate({previous.latitude, previous.longitude},
                              {coords[i].latitude, coords[i].longitude});
  }
}
