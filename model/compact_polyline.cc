/*
 * Converts between the compact polyline difference arrays and coordinates. Decoding keeps a
 * latitude sum that wraps in 32 bits and a longitude sum folded back into (-180, 180] after every
 * step, then scales both by 1e-7. Encoding scales 10^-5 degree points to 10^-7 units and writes
 * each vertex as its difference from the one before. Both directions fold longitude with
 * FoldLongitude, so a wrap taken while encoding is undone while decoding.
 */
#include "model/compact_polyline.h"

namespace krvcore::model {

namespace {

// Half and full turn in 10^-7 degrees; the full turn is beyond int32 range, so both are int64.
constexpr int64_t kHalfTurnE7 = 1800000000;
constexpr int64_t kTurnE7 = 3600000000;

// Keeps a longitude sum in (-180, 180] degrees.
int64_t FoldLongitude(int64_t v) {
  // One correction is enough for the sums used here, e.g. 1799999990 + 20 = 1800000010 exceeds the
  // half turn and becomes -1799999990.
  if (v > kHalfTurnE7) return v - kTurnE7;
  if (v <= -kHalfTurnE7) return v + kTurnE7;
  return v;
}

}  // namespace

std::optional<std::vector<KRVCoordinate>> DecodeCompactPolyline(
    const std::vector<int32_t>& latitudeE7Diffs, const std::vector<int32_t>& longitudeE7Diffs) {
  if (latitudeE7Diffs.empty() || latitudeE7Diffs.size() != longitudeE7Diffs.size()) {
    return std::nullopt;
  }
  std::vector<KRVCoordinate> coords;
  coords.reserve(latitudeE7Diffs.size());
  // The latitude sum wraps in 32 bits, done unsigned so that the wrap is defined.
  uint32_t latitude = 0;
  int64_t longitude = 0;
  for (size_t i = 0; i < latitudeE7Diffs.size(); ++i) {
    latitude += static_cast<uint32_t>(latitudeE7Diffs[i]);
    // Folding on every step keeps the running sum within one turn, so a long polyline cannot drift
    // out of range.
    longitude = FoldLongitude(longitude + longitudeE7Diffs[i]);
    coords.push_back(
        {static_cast<int32_t>(latitude) * 1e-7, static_cast<double>(longitude) * 1e-7});
  }
  return coords;
}

std::optional<CompactPolylineArrays> EncodeCompactPolyline(const std::vector<Point2D>& points) {
  if (points.empty()) return std::nullopt;
  CompactPolylineArrays out;
  int32_t prevLat = 0;
  int64_t prevLng = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    // The scaling by 100 is done unsigned, so a product outside int32 wraps exactly as the
    // decoder's latitude sum wraps.
    const int32_t lat = static_cast<int32_t>(static_cast<uint32_t>(points[i].latitudeE5()) * 100u);
    const int64_t lng = int64_t{points[i].longitudeE5()} * 100;
    const int32_t dLat =
        static_cast<int32_t>(static_cast<uint32_t>(lat) - static_cast<uint32_t>(prevLat));
    // The first vertex is written as its difference from (0, 0). Later steps are folded, so 179.99
    // to -179.98 becomes +300000 rather than -359.97 degrees.
    const int64_t dLng = i == 0 ? lng : FoldLongitude(lng - prevLng);
    prevLat = lat;
    prevLng = lng;
    // prev is updated before this test, so a run of equal vertices keeps only its first. Vertex 0
    // is always kept, so the result is never empty.
    if (i > 0 && dLat == 0 && dLng == 0) continue;
    out.latitudeE7DiffArray.push_back(dLat);
    out.longitudeE7DiffArray.push_back(static_cast<int32_t>(dLng));
  }
  return out;
}

}  // namespace krvcore::model
