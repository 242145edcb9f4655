// The map server's made-up streets of panoramas through the real panorama data service: a street
// made where a lookup finds nothing, its links, depth and panorama maps, and its painted tiles.

#include "tools/map_server/panorama_streets.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "panoramas/kerbline_depth_map.h"
#include "panoramas/kerbline_pano_map.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_panorama_request.h"
#include "panoramas/kerbline_service.h"
#include "panoramas/kerbline_tile_data.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image_codec.h"
#include "services/braid_connection_test_support.h"
#include "tileservice/cache_storage_descriptor.h"
#include "tools/map_server/panorama_picture.h"
#include "tools/map_server/street_maps.h"

namespace {

// Collects one request's outcome from the service's callbacks; done is set on success and on
// failure alike so the waiting loop ends either way, and a failure leaves panorama or tile null.
struct Answers : KRVKerblineServiceListener {
  void panoramaRequestSucceeded(const KRVKerblinePanoramaRequestPtr&,
                                const std::shared_ptr<const KRVKerblinePanoramaData>& data) override {
    std::lock_guard lock(mutex);
    panorama = data;
    done = true;
  }
  void panoramaRequestFailed(const KRVKerblinePanoramaRequestPtr&,
                             const std::optional<platform::Error>&) override {
    std::lock_guard lock(mutex);
    done = true;
  }
  void tileRequestSucceeded(const KRVKerblineTileRequestPtr&,
                            const std::shared_ptr<const KRVKerblineTileData>& data) override {
    std::lock_guard lock(mutex);
    tile = data;
    done = true;
  }
  void tileRequestFailed(const KRVKerblineTileRequestPtr&,
                         const std::optional<platform::Error>&) override {
    std::lock_guard lock(mutex);
    done = true;
  }
  bool finished() {
    std::lock_guard lock(mutex);
    return done;
  }
  std::mutex mutex;
  bool done = false;
  std::shared_ptr<const KRVKerblinePanoramaData> panorama;
  std::shared_ptr<const KRVKerblineTileData> tile;
};

// Each test gets its own PanoramaStreets installed on the connection fixture's server, and a
// service on the fixture's connection whose cache lives in the caches directory.
struct StreetsFixture : services_test::ConnectionFixture {
  StreetsFixture() {
    // Installed first, so the handlers are in place before the service can send anything.
    streets.install(server);
    service = KRVKerblineService::create(
        connection, std::make_shared<KRVCacheStorageDescriptor>(
                        "Kerbline", std::nullopt,
                        *platform::Directories::directory(platform::Directories::Kind::Caches)));
  }
  // Waits for the service's queue, with a timeout of 10, so no queued work outlives the fixture's
  // members.
  ~StreetsFixture() { service->waitForQueueWithTimeout(10); }

  // Runs the main run loop until an answer arrives, failing the test after a timeout of 20; the
  // result is null when the lookup failed.
  std::shared_ptr<const KRVKerblinePanoramaData> Lookup(KRVKerblinePanoramaRequestPtr request) {
    auto answers = std::make_shared<Answers>();
    service->requestPanoramaForRequest(std::move(request), answers);
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return answers->finished(); }, 20));
    return answers->panorama;
  }
  // A lookup by coordinate alone, with no ID.
  std::shared_ptr<const KRVKerblinePanoramaData> Near(double lat, double lng) {
    return Lookup(std::make_shared<const KRVKerblinePanoramaRequest>(
        std::nullopt, KRVCoordinate{lat, lng}, 50));
  }
  std::shared_ptr<const KRVKerblinePanoramaData> ByID(const std::string& id) {
    // A lookup by ID alone, with the invalid coordinate.
    return Lookup(std::make_shared<const KRVKerblinePanoramaRequest>(id, kKRVCoordinateInvalid, 0));
  }
  std::shared_ptr<platform::Image> Tile(const std::string& id, int zoom, int x, int y) {
    auto answers = std::make_shared<Answers>();
    service->requestTileForPanoramaID(id, zoom, x, y, nullptr, nullptr, answers);
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return answers->finished(); }, 20));
    // The lock is held while the tile is read, as the callbacks write it under the same mutex.
    std::lock_guard lock(answers->mutex);
    REQUIRE(answers->tile);
    return platform::DecodeImage(answers->tile->tileImageData());
  }

  map_server::PanoramaStreets streets;
  std::shared_ptr<KRVKerblineService> service;
};

// An equirectangular approximation on a sphere of radius 6371000 m, close enough for the 10 m
// steps measured here.
double MetersBetween(KRVCoordinate a, KRVCoordinate b) {
  const double toRad = M_PI / 180;
  // The short way round, across the antimeridian too.
  const double dLng = std::remainder(b.longitude - a.longitude, 360.0);
  // A degree of longitude shrinks with the cosine of the mean latitude.
  const double x = dLng * toRad * std::cos((a.latitude + b.latitude) / 2 * toRad);
  const double y = (b.latitude - a.latitude) * toRad;
  return std::hypot(x, y) * 6371000.0;
}

// Each channel of 0xRRGGBBAA against 0xRRGGBB.
bool NearRGB(uint32_t rgba, uint32_t rgb, int tolerance) {
  // Shifts 0, 8 and 16 pick blue, green and red from rgb, while rgba holds the same channels 8
  // bits higher with alpha in its low byte.
  for (int shift : {0, 8, 16}) {
    const int drawn = static_cast<int>((rgba >> (shift + 8)) & 0xff);
    const int wanted = static_cast<int>((rgb >> shift) & 0xff);
    // The tolerance absorbs JPEG loss.
    if (std::abs(drawn - wanted) > tolerance) return false;
  }
  return true;
}

TEST_CASE_FIXTURE(StreetsFixture, "a lookup where there is no panorama makes a linked street there") {
  struct Place {
    const char* name;
    double lat, lng;
  };
  // An ordinary place, one whose first step east crosses the antimeridian, and one where a degree
  // of longitude is under a kilometre.
  for (const Place& place : {Place{"mid-latitudes", 47.0, 5.0},
                             Place{"at the antimeridian", -16.5, 179.99995},
                             Place{"near the pole", 89.5, 0.0}}) {
    CAPTURE(std::string(place.name));
    // Counted before each place, because all three places share one fixture and each must add
    // exactly one street.
    const size_t streetsBefore = streets.streetCount();
    auto first = Near(place.lat, place.lng);
    REQUIRE(first);
    CHECK(streets.streetCount() == streetsBefore + 1);
    CHECK(first->panoramaID().size() == 22);
    // Half a metre allows for rounding the start to millionths of a degree.
    CHECK(MetersBetween(first->coordinate(), {place.lat, place.lng}) < 0.5);
    REQUIRE(first->links().size() == 1);
    // The forward link's heading of 90 degrees comes back as pi / 2 radians.
    CHECK(first->links()[0]->yawPosition() == doctest::Approx(M_PI / 2));

    auto second = ByID(first->links()[0]->panoramaID());
    REQUIRE(second);
    // The 2% tolerance covers the flat approximations and the rounding to millionths of a degree.
    CHECK(MetersBetween(first->coordinate(), second->coordinate()) ==
          doctest::Approx(map_server::kStreetSpacingMeters).epsilon(0.02));
    CHECK(std::abs(second->coordinate().longitude) <= 180);
    REQUIRE(second->links().size() == 2);
    // Link 1 is the previous panorama because MakeStreet pushes next first.
    CHECK(second->links()[1]->panoramaID() == first->panoramaID());
    // The backward heading of 270 degrees comes back as 1.5 pi.
    CHECK(second->links()[1]->yawPosition() == doctest::Approx(1.5 * M_PI));

    // A later lookup there finds the street already made.
    auto again = Near(place.lat, place.lng);
    REQUIRE(again);
    // The same ID shows that the existing street was found, and the unchanged count that none was
    // made again.
    CHECK(again->panoramaID() == first->panoramaID());
    CHECK(streets.streetCount() == streetsBefore + 1);
  }
}

TEST_CASE_FIXTURE(StreetsFixture, "the street's maps hold its ground, walls and neighbours") {
  auto first = Near(47.0, 5.0);
  REQUIRE(first);
  auto second = ByID(first->links()[0]->panoramaID());
  REQUIRE(second);

  KRVKerblineDepthMap depth(second->depthMapData());
  // Maps a direction to its grid cell and returns the plane stored for that cell's item.
  const auto planeAt = [&](float yaw, float pitch) {
    int x = 0, y = 0;
    REQUIRE(depth.getIndicesForYaw(yaw, pitch, &x, &y));
    return depth.planeEquationAtX(x, y);
  };
  const float pi = static_cast<float>(M_PI);
  // Image yaw pi looks along the street, 3 pi / 2 to its right, pi / 2 to its left.
  const auto down = planeAt(pi, -1.2f);
  // Looking along the street both walls are parallel to the view, so below the horizon the ground
  // is the only plane met.
  CHECK(down == krvcore::math::Vector4f(0, 0, -1, map_server::kStreetEyeHeightMeters));
  const auto right = planeAt(1.5f * pi, 0.1f);
  // At image yaw 3 pi / 2 the view points right, meeting plane (1, 0, 0, 5) at 5 / cos(elevation);
  // a little above the horizon the ground is not met.
  CHECK(right == krvcore::math::Vector4f(1, 0, 0, map_server::kStreetWallDistanceMeters));
  const auto left = planeAt(0.5f * pi, 0.1f);
  CHECK(left == krvcore::math::Vector4f(-1, 0, 0, map_server::kStreetWallDistanceMeters));
  // Along the street just above the horizon no plane is faced, so the cell holds item 0 with its
  // all-zero plane.
  CHECK(planeAt(pi, 0.05f) == krvcore::math::Vector4f(0, 0, 0, 0));

  KRVKerblinePanoMap neighbours(second->panoMapData());
  const auto neighbourAt = [&](KRVKerblinePanoMap& map, float yaw, float pitch) {
    int x = 0, y = 0;
    REQUIRE(map.getIndicesForYaw(yaw, pitch, &x, &y));
    return std::make_pair(map.panoIDAtX(x, y), map.panoPointAtX(x, y));
  };
  // The ground 0.4 rad below the horizon straight ahead lies within 45 degrees of the street, so
  // it names the next panorama 10 m ahead.
  const auto ahead = neighbourAt(neighbours, pi, -0.4f);
  CHECK(ahead.first == second->links()[0]->panoramaID());
  CHECK(ahead.second == krvcore::math::Vector2f(0, map_server::kStreetSpacingMeters));
  // Image yaw 0.05 looks almost straight back, so the ground there names the previous panorama 10
  // m behind.
  const auto behind = neighbourAt(neighbours, 0.05f, -0.4f);
  CHECK(behind.first == first->panoramaID());
  CHECK(behind.second == krvcore::math::Vector2f(0, -map_server::kStreetSpacingMeters));
  // Above the horizon, and on the ground to the side, the cells name no panorama.
  CHECK_FALSE(neighbourAt(neighbours, pi, 0.4f).first.has_value());
  CHECK_FALSE(neighbourAt(neighbours, 1.5f * pi, -0.4f).first.has_value());

  // The street's first panorama has nothing behind it.
  KRVKerblinePanoMap start(first->panoMapData());
  // With no previous ID the backward side is left naming none.
  CHECK_FALSE(neighbourAt(start, 0.05f, -0.4f).first.has_value());
}

TEST_CASE_FIXTURE(StreetsFixture, "tiles are cut from the painted picture at the size asked") {
  auto record = Near(47.0, 5.0);
  REQUIRE(record);
  const auto made = streets.panorama(record->panoramaID());
  REQUIRE(made);
  // The tile width is the 512-pixel grid step, and the full picture is 512 << 2 = 2048 wide.
  CHECK(record->tileWidth() == 512);
  CHECK(record->originalImageWidth() == 512 << map_server::kStreetMaxZoomLevel);

  // The mark at world heading 120 degrees: image yaw 120 - 90 + 180 = 210 degrees, column
  // 1194.7 of the 2048-pixel picture of zoom 2, in tile 2 at column 170; the horizon is the
  // border of rows 0 and 1.
  const uint32_t mark = map_server::PanoramaMarkRGB(4);
  // Tile row 0 covers picture rows 0..511 and row 1 covers 512..1023; the band spans rows
  // 443.7..580.3, so rows 482 and 542 both fall on the mark.
  auto upper = Tile(record->panoramaID(), 2, 2, 0);
  auto lower = Tile(record->panoramaID(), 2, 2, 1);
  REQUIRE(upper);
  REQUIRE(lower);
  CHECK(upper->pixelWidth() == 512);
  CHECK(upper->pixelHeight() == 512);
  CHECK(NearRGB(upper->rgbaAt(170, 482), mark, 24));
  CHECK(NearRGB(lower->rgbaAt(170, 30), mark, 24));
  // Picture row 100 is sky and row 912 (row 400 of the lower tile) is ground.
  CHECK(NearRGB(upper->rgbaAt(170, 100), map_server::kPanoramaSkyRGB, 24));
  CHECK(NearRGB(lower->rgbaAt(170, 400), map_server::kPanoramaGroundRGB, 24));

  // The zoom-0 tile comes with the record: the whole picture in its upper half, black below.
  auto whole = Tile(record->panoramaID(), 0, 0, 0);
  REQUIRE(whole);
  // At zoom 0 the picture is 512 by 256: the mark's centre is at column 210 * 512 / 360 = 298.7 on
  // the horizon row 128, and row 400 lies below the picture's last row.
  CHECK(NearRGB(whole->rgbaAt(298, 128), mark, 24));
  CHECK(NearRGB(whole->rgbaAt(298, 400), 0x000000, 24));

  // Other sizes scale the same cut; the independent picture agrees with the tiles.
  const auto picture = map_server::PanoramaPictureRGB(*made, 2048, 1024);
  // Raw pixels carry no JPEG loss, so the colour inside the mark matches exactly.
  CHECK(picture[500 * 2048 + 1195] == mark);
  for (int size : {128, 256, 1024}) {
    CAPTURE(size);
    // The same cut at other sizes, with the sample point scaled along: at 128 pixels it is (42,
    // 120).
    const std::string jpeg = map_server::PanoramaTileJPEG(*made, 2, 2, 0, size);
    auto image = platform::DecodeImage(platform::Data(jpeg.data(), jpeg.size()));
    REQUIRE(image);
    CHECK(image->pixelWidth() == size);
    CHECK(image->pixelHeight() == size);
    CHECK(NearRGB(image->rgbaAt(170 * size / 512, 482 * size / 512), mark, 24));
  }
}

}  // namespace
