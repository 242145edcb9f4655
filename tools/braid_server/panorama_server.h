#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/braid_server/braid_test_server.h"

typedef struct _cairo_surface cairo_surface_t;

namespace braid_server {

// A made-up panorama a test serves: everything in it is written by the test.
struct TestPanorama {
  struct Link {
    std::string panoramaID;
    int32_t yawDegreeE6 = 0;
    std::string text;
  };
  std::string id;
  int32_t latitudeE6 = 0;
  int32_t longitudeE6 = 0;
  int32_t maxZoomLevel = 2;
  int32_t panoYawDegreeE6 = 0;
  std::string streetName;
  std::vector<Link> links;
  // Depth and panorama map blobs as they go on the wire (already deflated by the test).
  std::string depthMap;
  std::string panoMap;
};

// What a request 40 asked for, read with the server's own wire reader.
struct PanoramaRequestSeen {
  std::optional<std::string> panoramaID;
  std::optional<int32_t> latitudeE6, longitudeE6;
  std::optional<int32_t> searchRadiusMeters;
  bool metadata = false;
  bool fetchDepthMap = false;
  bool fetchPanoMap = false;
  bool clientSideThrottling = false;
  std::optional<int32_t> zoom, tileSize;
  std::vector<std::pair<int32_t, int32_t>> tileIndices;
  std::vector<int32_t> imageFormats;
  std::optional<std::pair<int32_t, int32_t>> thumbnail;
};

// How the next replies go wrong on purpose.
enum class PanoramaReplyKind {
  Normal,
  Throttled,       // only throttled = false (the field's presence throttles)
  Empty,           // no field at all
  NoTile,          // tile replies without a tile record
};

// The request-40 handler of the local BRAID server: looks panoramas up by identifier or near a
// coordinate (within the radius, 50 m when none is sent) and answers metadata, links, maps,
// image tiles and thumbnails. Tiles are drawn with Cairo and encoded as JPEG when asked for.
class PanoramaServer {
 public:
  void install(BraidTestServer& server);
  void addPanorama(TestPanorama panorama);
  void setReplyKind(PanoramaReplyKind kind);

  // Called, outside the server's lock, when a lookup near a coordinate finds nothing in range;
  // it may add panoramas there, and the lookup is then tried once more.
  using NearbyMissHandler = std::function<void(int32_t latitudeE6, int32_t longitudeE6)>;
  void setNearbyMissHandler(NearbyMissHandler handler);
  // Draws the image tiles in place of the labelled 64 x 64 tiles: the JPEG bytes of tile (x, y)
  // at zoom, tileSize pixels square as the request asks.
  using TilePainter = std::function<std::string(const TestPanorama& panorama, int32_t zoom,
                                                int32_t x, int32_t y, int32_t tileSize)>;
  void setTilePainter(TilePainter painter);

  std::vector<PanoramaRequestSeen> requests() const;
  size_t requestCount() const;

  // The answer to one request message (also used directly by tests).
  std::string answer(const std::string& requestMessage);

 private:
  std::optional<TestPanorama> find(const PanoramaRequestSeen& request) const;

  mutable std::mutex mutex_;
  std::vector<TestPanorama> panoramas_;
  PanoramaReplyKind kind_ = PanoramaReplyKind::Normal;
  NearbyMissHandler nearbyMiss_;
  TilePainter tilePainter_;
  std::vector<PanoramaRequestSeen> requests_;
};

// A tile image: a colour field with the label written on it, as JPEG bytes.
std::string DrawJpegTile(const std::string& label, int width, int height);
// The JPEG bytes of an RGB24 Cairo image surface.
std::string EncodeJpeg(cairo_surface_t* surface);
// Reads a request message with the server's own protocol-buffer reader.
PanoramaRequestSeen ReadPanoramaRequest(const std::string& message);

}  // namespace braid_server
