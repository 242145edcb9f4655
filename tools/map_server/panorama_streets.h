#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/braid_server/panorama_server.h"

namespace braid_server {
class BraidTestServer;
}

// The map server's panoramas: made-up streets made on demand, never real imagery. A lookup near
// a coordinate with no panorama in range makes a street there: kStreetPanoramaCount panoramas
// kStreetSpacingMeters apart, the first at the coordinate, running towards kStreetBearingDegrees
// (each panorama's vehicle yaw), each linked both ways to its neighbours, with the street's depth
// and panorama maps; the street is kept for later lookups. Image tiles are cut from the
// panorama's painted picture at the size asked for.
namespace map_server {

inline constexpr int kStreetPanoramaCount = 5;
inline constexpr double kStreetSpacingMeters = 10;
inline constexpr double kStreetBearingDegrees = 90;
inline constexpr int32_t kStreetMaxZoomLevel = 2;
inline constexpr char kStreetName[] = "Made-up Street";

// The street that starts at the coordinate (degrees times a million).
std::vector<braid_server::TestPanorama> MakeStreet(int32_t latitudeE6, int32_t longitudeE6);

class PanoramaStreets {
 public:
  PanoramaStreets();
  // The server's handlers reach this object: stop the server before this goes.
  void install(braid_server::BraidTestServer& server);

  // The request-40 handler underneath (its requests, and replies that go wrong on purpose).
  braid_server::PanoramaServer& server() { return server_; }
  // A panorama of a street made so far.
  std::optional<braid_server::TestPanorama> panorama(const std::string& id) const;
  size_t streetCount() const;

 private:
  void makeStreetAt(int32_t latitudeE6, int32_t longitudeE6);

  braid_server::PanoramaServer server_;
  mutable std::mutex mutex_;
  std::set<std::pair<int32_t, int32_t>> streetStarts_;
  std::vector<braid_server::TestPanorama> made_;
};

}  // namespace map_server
