#include "overlays/coords_to_points.h"

#include <cstdlib>

#include "model/geometry_functions.h"

namespace krvsdk {

namespace {

constexpr int64_t kWorldWidth = int64_t{1} << 30;
constexpr int64_t kHalfWorldWidth = int64_t{1} << 29;

// Densifies every segment along its great circle; counts[i] is the number of output segments
// that input segment i became.
std::vector<KRVCoordinate> Densify(const std::vector<KRVCoordinate>& coords, bool closed,
                                   std::vector<int32_t>* counts) {
  std::vector<KRVCoordinate> out;
  out.reserve(coords.size());
  auto segment = [&](KRVCoordinate from, KRVCoordinate to) {
    const size_t before = out.size();
    KRVGeodesicInterpolate(&out, from, to, kGeodesicTolerance);
    counts->push_back(static_cast<int32_t>(1 + out.size() - before));
  };
  for (size_t i = 1; i < coords.size(); ++i) {
    out.push_back(coords[i - 1]);
    segment(coords[i - 1], coords[i]);
  }
  out.push_back(coords.back());
  if (closed && coords.size() > 1) segment(coords.back(), coords.front());
  return out;
}

// Each span's count of input segments becomes the sum of their output segments.
void ReexpressCounts(const std::vector<int32_t>& segmentCounts, std::vector<int32_t>* spanCounts) {
  size_t next = 0;
  for (int32_t& count : *spanCounts) {
    int64_t sum = 0;
    for (int32_t k = 0; k < count && next < segmentCounts.size(); ++k) sum += segmentCounts[next++];
    count = static_cast<int32_t>(sum);
  }
}

}  // namespace

std::vector<krvcore::model::Point2D> CoordsToPoints(const std::vector<KRVCoordinate>& coords,
                                                    bool geodesic, bool closed,
                                                    std::vector<int32_t>* spanCounts) {
  using krvcore::model::Point2D;
  if (coords.empty()) return {};
  std::vector<KRVCoordinate> densified;
  const std::vector<KRVCoordinate>* list = &coords;
  if (geodesic) {
    std::vector<int32_t> segmentCounts;
    densified = Densify(coords, closed, &segmentCounts);
    if (spanCounts) ReexpressCounts(segmentCounts, spanCounts);
    list = &densified;
  }

  std::vector<Point2D> points;
  points.reserve(list->size());
  for (const KRVCoordinate& c : *list) points.push_back(Point2D::MakeWithCoordinate(c));

  // The offset and the previous x are kept in 64 bits: a line winding round the world more than
  // once goes past the 32-bit range, where its x then wraps.
  int64_t offset = 0;
  int64_t previousX = points.front().x;
  for (size_t i = 1; i < points.size(); ++i) {
    int64_t x = points[i].x + offset;
    if (std::llabs(x - previousX) > kHalfWorldWidth) {
      offset += x < 0 ? kWorldWidth : -kWorldWidth;
      x = points[i].x + offset;
    }
    if (offset != 0) points[i].x = static_cast<int32_t>(static_cast<uint32_t>(x));
    previousX = x;
  }
  return points;
}

}  // namespace krvsdk
