/*
 * Builds made-up streets of panoramas and serves them through a PanoramaServer. MakeStreet lays
 * out kStreetPanoramaCount panoramas from a start coordinate along the street bearing, naming each
 * from that start plus its index and linking each to its neighbours. PanoramaStreets wires the
 * server so that a lookup finding no panorama in range calls makeStreetAt, which makes one street
 * per start coordinate, keeps its panoramas for panorama() and adds them to the server. mutex_
 * guards streetStarts_ and made_ in each member that reads or writes them.
 */
#include "tools/map_server/panorama_streets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/panorama_picture.h"
#include "tools/map_server/street_maps.h"

namespace map_server {
namespace {

// Metres per degree of latitude, and of longitude at the equator; a flat approximation over the
// street's 40 m.
constexpr double kMetersPerDegree = 111320.0;

// 22 characters, the length the panorama maps store: the street's start and the place on it.
std::string StreetPanoramaID(int32_t latitudeE6, int32_t longitudeE6, int index) {
  // "pano", two 8-digit hex words, "_" and one digit make 22 characters for any coordinate, since
  // negative values are cast to uint32_t and the non-negative index is reduced to one digit.
  char id[32];
  std::snprintf(id, sizeof id, "pano%08x%08x_%d", static_cast<uint32_t>(latitudeE6),
                static_cast<uint32_t>(longitudeE6), index % 10);
  return id;
}

}  // namespace

std::vector<braid_server::TestPanorama> MakeStreet(int32_t latitudeE6, int32_t longitudeE6) {
  // Measured from north towards east: 90 degrees gives cos 0 and sin 1, so the street runs due
  // east along a constant latitude.
  const double bearing = kStreetBearingDegrees * M_PI / 180.0;
  // At the poles a metre east is no longer a finite step: there the step is kept below a tenth
  // of a degree per 10 m.
  const double metersPerDegreeEast = std::max(
      kMetersPerDegree * std::cos(latitudeE6 * 1e-6 * M_PI / 180.0), kMetersPerDegree / 1000);
  std::vector<braid_server::TestPanorama> street;
  for (int i = 0; i < kStreetPanoramaCount; ++i) {
    braid_server::TestPanorama p;
    p.id = StreetPanoramaID(latitudeE6, longitudeE6, i);
    const double along = i * kStreetSpacingMeters;
    const double lat = latitudeE6 * 1e-6 + along * std::cos(bearing) / kMetersPerDegree;
    // East metres to degrees: at latitude 89.5 a degree east is 111320 * 0.00873 = 971.4 m, so 10
    // m is 0.0103 degrees; at 90 the floor of 111.32 m gives 0.0898.
    double lng = longitudeE6 * 1e-6 + along * std::sin(bearing) / metersPerDegreeEast;
    // Streets that cross the antimeridian go on from the other side.
    if (lng >= 180) lng -= 360;
    p.latitudeE6 = static_cast<int32_t>(std::lround(std::clamp(lat, -90.0, 90.0) * 1e6));
    // Only eastward overflow is wrapped, the only way this street can run: from 179.99995 at
    // latitude -16.5, 10 m east reaches 180.0000437, stored as -179.9999563.
    p.longitudeE6 = static_cast<int32_t>(std::lround(lng * 1e6));
    p.maxZoomLevel = kStreetMaxZoomLevel;
    // Every panorama faces along the street, so image yaw 180 looks east.
    p.panoYawDegreeE6 = static_cast<int32_t>(kStreetBearingDegrees * 1e6);
    p.streetName = kStreetName;
    std::optional<std::string> previous, next;
    if (i > 0) previous = StreetPanoramaID(latitudeE6, longitudeE6, i - 1);
    if (i + 1 < kStreetPanoramaCount) next = StreetPanoramaID(latitudeE6, longitudeE6, i + 1);
    // Wraps a heading into [0, 360) and into millionths: 270 becomes 270000000, and so would -90.
    const auto degreesE6 = [](double degrees) {
      return static_cast<int32_t>(std::lround(std::fmod(degrees + 360.0, 360.0) * 1e6));
    };
    // Next is pushed before previous, so a middle panorama's link 1 points back; the first has
    // only a forward link and the last only a backward one.
    if (next) p.links.push_back({*next, degreesE6(kStreetBearingDegrees), kStreetName});
    if (previous) p.links.push_back({*previous, degreesE6(kStreetBearingDegrees + 180), kStreetName});
    p.depthMap = StreetDepthMap();
    // Given the same optional IDs, so a missing neighbour leaves its side of the map naming none.
    p.panoMap = StreetPanoramaMap(previous, next, static_cast<float>(kStreetSpacingMeters));
    street.push_back(std::move(p));
  }
  return street;
}

PanoramaStreets::PanoramaStreets() {
  // The miss handler receives the looked-up coordinate and makes a street starting there.
  server_.setNearbyMissHandler(
      [this](int32_t latitudeE6, int32_t longitudeE6) { makeStreetAt(latitudeE6, longitudeE6); });
  server_.setTilePainter(PanoramaTileJPEG);
}

void PanoramaStreets::install(braid_server::BraidTestServer& server) { server_.install(server); }

void PanoramaStreets::makeStreetAt(int32_t latitudeE6, int32_t longitudeE6) {
  std::lock_guard lock(mutex_);
  // Two lookups of one place at once make one street.
  if (!streetStarts_.emplace(latitudeE6, longitudeE6).second) return;
  for (auto& p : MakeStreet(latitudeE6, longitudeE6)) {
    // A copy is kept for panorama() before the original is moved into the server.
    made_.push_back(p);
    server_.addPanorama(std::move(p));
  }
}

std::optional<braid_server::TestPanorama> PanoramaStreets::panorama(const std::string& id) const {
  std::lock_guard lock(mutex_);
  // A linear search over every panorama made so far.
  for (const auto& p : made_) {
    if (p.id == id) return p;
  }
  return std::nullopt;
}

size_t PanoramaStreets::streetCount() const {
  std::lock_guard lock(mutex_);
  return streetStarts_.size();
}

}  // namespace map_server
