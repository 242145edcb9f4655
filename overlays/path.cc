/*
 * Implements KRVPath and KRVMutablePath: coordinate storage, conversion to and from the compact
 * encoded-path text, circle and rectangle rings, and cumulative lengths in three metrics. Lengths
 * are computed lazily per kind by CumulativeLengths and held in a mutex-guarded cache.
 * lengthOfKind and segmentsForLength read that cache. Each KRVMutablePath mutation that changes
 * the coordinates calls clearCache afterwards, so the next query recomputes. Encoding rounds each
 * coordinate to 1e-5 degrees and writes signed deltas from the previous vertex; decoding reverses
 * this on the UTF-16 code units of the text. Derived paths go through the virtual MakeOfSameClass,
 * so they keep the mutability of their source.
 */
#include "overlays/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mapview/coordinate_bounds.h"
#include "model/geometry_functions.h"
#include "model/int32_round.h"
#include "model/model_constants.h"
#include "model/spherical_math.h"
#include "platform/foundation/text.h"
#include "platform/location/location_coordinate.h"

using krvcore::math::Int32Round;
using krvcore::model::kDegreesPerRadian;
using krvcore::model::kRadiansPerDegree;

namespace {

constexpr double kPi = std::numbers::pi;
// Radius in metres that turns angular distances into lengths and circle radii into angles.
constexpr double kEarthRadius = 6371009.0;

// Mercator ordinate of a latitude in radians; the rhumb step and the projected fraction in
// segmentsForLength both work on differences of it.
double Psi(double lat) { return std::log(std::tan(lat / 2 + kPi / 4)); }

// Inclusive ranges, so the poles and both sides of the antimeridian pass; NaN fails every
// comparison and is rejected.
bool IsValidCoordinate(KRVCoordinate c) {
  return c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

// Returns one entry per coordinate, each the length from the first vertex; the first entry is 0
// because each branch starts with prev at coords[0]. An empty path gives {0}, so the result is
// never empty, which lets the cache treat an empty vector as not yet computed. Any kind other than
// 0 or 1 takes the projected branch.
std::vector<double> CumulativeLengths(const std::vector<KRVCoordinate>& coords, unsigned kind) {
  std::vector<double> out;
  if (coords.empty()) return {0.0};
  out.reserve(coords.size());
  double sum = 0;
  if (kind == KRVPathLengthGeodesic) {
    KRVCoordinate prev = coords[0];
    for (const KRVCoordinate& c : coords) {
      // Haversine of the central angle, turned into metres by 2·asin(√h)·R.
      const double h = krvcore::math::HaversineDistance(
          prev.latitude * kRadiansPerDegree, c.latitude * kRadiansPerDegree,
          (c.longitude - prev.longitude) * kRadiansPerDegree);
      sum += 2 * std::asin(std::sqrt(h)) * kEarthRadius;
      out.push_back(sum);
      prev = c;
    }
  } else if (kind == KRVPathLengthRhumb) {
    double lat = coords[0].latitude * kRadiansPerDegree;
    double lng = coords[0].longitude * kRadiansPerDegree;
    double psi = Psi(lat);
    for (const KRVCoordinate& c : coords) {
      const double lat2 = c.latitude * kRadiansPerDegree;
      double lng2 = c.longitude * kRadiansPerDegree;
      const double psi2 = Psi(lat2);
      const double dLat = std::fabs(lat2 - lat);
      double dLng = lng2 - lng;
      // Takes the shorter way in longitude and shifts lng2 by the same turn, so the next step's
      // difference starts from the shifted value; 179° to -179° gives -358°, corrected to +2°.
      if (dLng > kPi) {
        lng2 -= 2 * kPi;
        dLng -= 2 * kPi;
      } else if (dLng < -kPi) {
        lng2 += 2 * kPi;
        dLng += 2 * kPi;
      }
      // Along a parallel dPsi is near zero, so the east-west distance |dLng|·cos(mean latitude) is
      // used. Otherwise it is dLat times the secant of the rhumb bearing, whose tangent is
      // dLng/dPsi. For the 2° equator step above this gives 2·kRadiansPerDegree·kEarthRadius.
      const double step = dLat < 1e-10 ? std::fabs(dLng) * std::cos((lat + lat2) / 2)
                                       : dLat * std::sqrt(1 + std::pow(dLng / (psi2 - psi), 2));
      sum += step * kEarthRadius;
      out.push_back(sum);
      lat = lat2;
      lng = lng2;
      psi = psi2;
    }
  } else {
    KRVMapPoint prev = KRVProject(coords[0]);
    for (const KRVCoordinate& c : coords) {
      const KRVMapPoint p = KRVProject(c);
      sum += KRVMapPointDistance(prev, p);
      out.push_back(sum);
      prev = p;
    }
  }
  return out;
}

// The encoded path's number reader: characters from 95 on continue a number. Characters are
// UTF-16 code units, so text from other producers decodes the same way everywhere.
bool ReadNumber(std::u16string_view text, size_t* pos, int32_t* value) {
  // Each unit adds (c − 64)·32^k. For a continuation unit that is 31 more than its 5-bit payload,
  // and the final unit adds one less than its payload, so with the starting 1 the offsets cancel
  // and u equals the plain base-32 sum. For example, 'B' (66) gives u = 1 + 2 = 3.
  uint32_t u = 1;
  for (unsigned k = 0; *pos < text.size(); ++k) {
    const char16_t c = text[(*pos)++];
    // 32^k in 32-bit arithmetic: zero from the seventh character on.
    const uint32_t scale = 5 * k < 32 ? uint32_t{1} << (5 * k) : 0;
    u += (static_cast<uint32_t>(c) - 64) * scale;
    if (c < 95) {
      *value = static_cast<int32_t>(u) >> 1 ^ -static_cast<int32_t>(u & 1);
      return true;
    }
  }
  return false;  // the text ended inside the number
}

std::shared_ptr<KRVMutablePath> Decode(std::string_view text) {
  const std::u16string encoded = platform::ToUTF16(text);
  auto path = KRVMutablePath::path();
  double lat = 0, lng = 0;
  size_t pos = 0;
  // Latitude and longitude are read as a pair, and running out after the latitude or inside either
  // number discards the whole path. Empty text skips the loop and returns an empty path.
  while (pos < encoded.size()) {
    int32_t dLat = 0, dLng = 0;
    if (!ReadNumber(encoded, &pos, &dLat) || !ReadNumber(encoded, &pos, &dLng)) return nullptr;
    // Deltas are summed as whole 1e-5 degree units before scaling, so the scaling rounds each
    // vertex once.
    lat += dLat;
    lng += dLng;
    path->addLatitude(lat * 0.00001, lng * 0.00001);
  }
  return path;
}

}  // namespace

std::shared_ptr<KRVPath> KRVPath::pathWithVector(std::vector<KRVCoordinate>&& coords) {
  return std::make_shared<KRVPath>(std::move(coords));
}

std::shared_ptr<KRVPath> KRVPath::pathFromEncodedPath(std::string_view encoded) {
  auto decoded = Decode(encoded);
  if (!decoded) return nullptr;
  // Only the decoded coordinates are copied into an immutable path.
  return std::make_shared<KRVPath>(*decoded);
}

std::shared_ptr<KRVMutablePath> KRVMutablePath::pathFromEncodedPath(std::string_view encoded) {
  return Decode(encoded);
}

// Writes the low five bits first; each non-final chunk carries bit 32 as the continuation flag,
// and 63 is added to every chunk. 3 gives 'B' (66); 40 gives 8|32 then 1, that is 'g' (103) then
// '@' (64).
std::string KRVPath::polylineEncodedUnsigned(uint32_t u) {
  std::string out;
  while (u >= 32) {
    out.push_back(static_cast<char>(((u & 31) | 32) + 63));
    u >>= 5;
  }
  out.push_back(static_cast<char>(u + 63));
  return out;
}

std::string KRVPath::polylineEncodedSigned(int32_t v) {
  // Zigzag: v << 1, with all bits flipped for negative v, so -2 becomes 3 and 1 becomes 2.
  return polylineEncodedUnsigned((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
}

std::string KRVPath::encodedPath() const {
  std::string out;
  int32_t prevLat = 0, prevLng = 0;
  for (const KRVCoordinate& c : coords_) {
    // Rounds to 1e-5 degree integers, so vertices closer than that encode a zero delta.
    const int32_t lat = Int32Round(c.latitude * 100000);
    const int32_t lng = Int32Round(c.longitude * 100000);
    // Differences wrap in 32 bits, as the decoder's sums do.
    out += polylineEncodedSigned(krvcore::math::WrapSub(lat, prevLat));
    out += polylineEncodedSigned(krvcore::math::WrapSub(lng, prevLng));
    prevLat = lat;
    prevLng = lng;
  }
  return out;
}

std::shared_ptr<KRVMutablePath> KRVPath::circlePathWithCenter(KRVCoordinate center, double radius) {
  // The negated comparison also rejects a NaN radius.
  if (!(radius >= 0) || !std::isfinite(radius) || !IsValidCoordinate(center)) return nullptr;
  const double lat = center.latitude * kPi / 180;
  const double lng = center.longitude * kPi / 180;
  // Raises the radius to at least 0.03·cos(latitude); a radius of 0 at latitude 10 becomes about
  // 0.0295.
  const double r = std::max(0.03 * std::cos(lat), radius);
  const double d = r / kEarthRadius;
  // Uses 48 vertices below 2000 km, 96 below 4000 km and 192 otherwise, so a radius of exactly
  // 2000000 already takes 96.
  const int n = r < 2000000 ? 48 : (r < 4000000 ? 96 : 192);
  const double step = 2 * kPi / n;
  // cosT and sinT follow the bearing k·step by the angle-addition recurrence instead of a cos and
  // sin per vertex. Bearing 0 is due north and positive sinT moves east, so vertices run clockwise
  // from north.
  const double cs = std::cos(step), ss = std::sin(step);
  double cosT = 1, sinT = 0;
  std::vector<KRVCoordinate> coords;
  coords.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Destination point at angular distance d along the current bearing, by the spherical direct
    // formula.
    const double sinLatK = std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * cosT;
    double lngK =
        lng + std::atan2(sinT * std::sin(d) * std::cos(lat), std::cos(d) - std::sin(lat) * sinLatK);
    // One wrap brings the longitude back into [-π, π], so a ring crossing the antimeridian gets
    // vertices of both signs.
    if (lngK < -kPi) {
      lngK += 2 * kPi;
    } else if (lngK > kPi) {
      lngK -= 2 * kPi;
    }
    coords.push_back({std::asin(sinLatK) * kDegreesPerRadian, lngK * kDegreesPerRadian});
    const double c = cosT * cs - sinT * ss;
    sinT = sinT * cs + cosT * ss;
    cosT = c;
  }
  return KRVMutablePath::pathWithVector(std::move(coords));
}

std::shared_ptr<KRVMutablePath> KRVPath::rectanglePathWithBounds(
    const KRVCoordinateBounds& bounds) {
  if (!bounds.isValid()) return nullptr;
  const auto sw = bounds.southWest();
  const auto ne = bounds.northEast();
  return KRVMutablePath::pathWithVector({{sw.latitude, ne.longitude},
                                         {ne.latitude, ne.longitude},
                                         {ne.latitude, sw.longitude},
                                         {sw.latitude, sw.longitude}});
}

std::shared_ptr<KRVCoordinateBounds> KRVPath::bounds() const {
  return std::make_shared<KRVCoordinateBounds>(*this);
}

std::shared_ptr<KRVMutablePath> KRVPath::mutableCopy() const {
  return std::make_shared<KRVMutablePath>(std::vector<KRVCoordinate>(coords_));
}

// This is virtual so that pathOffsetByLatitude returns a mutable path from a mutable source and an
// immutable one otherwise.
std::shared_ptr<KRVPath> KRVPath::MakeOfSameClass(std::vector<KRVCoordinate>&& coords) const {
  return std::make_shared<KRVPath>(std::move(coords));
}

// Adds the offsets without wrapping or clamping, so results can leave the ±90 and ±180 ranges.
std::shared_ptr<KRVPath> KRVPath::pathOffsetByLatitude(double latitude, double longitude) const {
  std::vector<KRVCoordinate> moved = coords_;
  for (KRVCoordinate& c : moved) {
    c.latitude += latitude;
    c.longitude += longitude;
  }
  return MakeOfSameClass(std::move(moved));
}

KRVCoordinate KRVPath::coordinateAtIndex(size_t index) const {
  if (index < coords_.size()) return coords_[index];
  return {platform::kLocationCoordinate2DInvalid.latitude,
          platform::kLocationCoordinate2DInvalid.longitude};
}

// The lock covers both the check and the fill, so concurrent first queries compute the list once.
// Kinds above 2 share slot 2, which matches the projected branch that CumulativeLengths takes for
// them.
const std::vector<double>& KRVPath::cummulativeLengthsOfKind(KRVPathLengthKind kind) const {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  std::vector<double>& cache = cummulative_lengths_[std::min<unsigned>(kind, 2)];
  if (cache.empty()) cache = CumulativeLengths(coords_, kind);
  return cache;
}

void KRVPath::clearCache() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  for (auto& v : cummulative_lengths_) v.clear();
}

double KRVPath::lengthOfKind(unsigned kind) const {
  // Kinds above 2 answer 0 here, not the projected length that cummulativeLengthsOfKind would
  // give; back() is the total, 0 for an empty path.
  if (kind > 2) return 0;
  return cummulativeLengthsOfKind(kind).back();
}

// NaN, zero and negative lengths give 0.
double KRVPath::segmentsForLength(double length, unsigned kind) const {
  if (!(length > 0) || kind > 2) return 0;
  const std::vector<double>& c = cummulativeLengthsOfKind(kind);
  // Finds the first entry greater than length, so i − 1 is the vertex that starts the containing
  // segment, and a length exactly at a vertex gives that vertex with f = 0. At or past the total
  // the last vertex index is returned, which is 0 for an empty path.
  const auto it = std::upper_bound(c.begin(), c.end(), length);
  if (it == c.end()) return static_cast<double>(c.size() - 1);
  const size_t i = static_cast<size_t>(it - c.begin());
  if (i == 0) return 0;  // only for a length below a first entry of 0, which cannot be
  double f = (length - c[i - 1]) / (c[i] - c[i - 1]);
  // For projected lengths the linear fraction is mapped through Psi between the segment's end
  // latitudes; segments that stay on one parallel keep the linear fraction.
  if (kind == KRVPathLengthProjected) {
    const double a = coords_[i - 1].latitude * kRadiansPerDegree;
    const double b = coords_[i].latitude * kRadiansPerDegree;
    if (std::fabs(b - a) >= 1e-10) f = (Psi(a + f * (b - a)) - Psi(a)) / (Psi(b) - Psi(a));
  }
  return static_cast<double>(i - 1) + f;
}

// Ignores self and always builds a fresh immutable path, so later changes to this path do not
// reach the copy.
std::shared_ptr<KRVPath> KRVMutablePath::copy(const std::shared_ptr<KRVPath>&) const {
  return std::make_shared<KRVPath>(std::vector<KRVCoordinate>(coords()));
}

std::shared_ptr<KRVPath> KRVMutablePath::MakeOfSameClass(std::vector<KRVCoordinate>&& c) const {
  return std::make_shared<KRVMutablePath>(std::move(c));
}

void KRVMutablePath::addCoordinate(KRVCoordinate coordinate) {
  mutableCoords().push_back(coordinate);
  clearCache();
}

void KRVMutablePath::insertCoordinate(KRVCoordinate coordinate, size_t index) {
  // An index at or past the end goes through replaceCoordinateAtIndex, so index == count appends
  // and larger indices pad with (0, 0) or are refused.
  if (index >= count()) {
    replaceCoordinateAtIndex(index, coordinate);
    return;
  }
  mutableCoords().insert(mutableCoords().begin() + static_cast<ptrdiff_t>(index), coordinate);
  clearCache();
}

void KRVMutablePath::replaceCoordinateAtIndex(size_t index, KRVCoordinate coordinate) {
  if (index < count()) {
    mutableCoords()[index] = coordinate;
  } else {
    // Padding a far index with (0, 0) vertices would exhaust memory: such an index is refused.
    if (index >= kMaxPaddedCount) return;
    // Indices count to index − 1 get (0, 0) and the new coordinate lands at index; replacing at 3
    // on an empty path gives four vertices.
    mutableCoords().resize(index, KRVCoordinate{0, 0});
    mutableCoords().push_back(coordinate);
  }
  clearCache();
}

void KRVMutablePath::removeCoordinateAtIndex(size_t index) {
  // Out-of-range indices change nothing and keep the cache.
  if (index >= count()) return;
  mutableCoords().erase(mutableCoords().begin() + static_cast<ptrdiff_t>(index));
  clearCache();
}

void KRVMutablePath::removeLastCoordinate() {
  if (count() == 0) return;
  mutableCoords().pop_back();
  clearCache();
}

void KRVMutablePath::removeAllCoordinates() {
  mutableCoords().clear();
  clearCache();
}
