// The image tiles a panorama view asks for over the whole service graph: the finest level the
// screen needs, two at a time, and tiles that are refused, undecodable or never arrive, which
// still let rendering finish.

#include <doctest/doctest.h>

#include <cmath>
#include <future>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "panoramas/kerbline_proto_util.h"
#include "panoramas/kerbline_service.h"
#include "proto/messages/kerbline.pb.h"
#include "tests/end_to_end/panorama_view_fixture.h"

namespace panorama_tiles_end_to_end_cases {

namespace {

using panorama_end_to_end::kHeight;
using panorama_end_to_end::kWidth;
using panorama_end_to_end::PanoramaEndToEnd;
using panorama_end_to_end::TileWatcher;
using panorama_end_to_end::Wrap360;

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;

// The street's pictures are 512 << z by 256 << z pixels at level z.
double TexelAngle(int zoom) { return kPi / (256 << zoom); }

// The angle one screen pixel spans vertically at the centre for a horizontal field of view F
// (radians, across the longer side, the width) at zoom 1.
double PixelAngle(double F, double heightPixels) {
  const double halfVertical = std::atan(std::tan(F / 2) * kHeight / kWidth);
  return 2 * std::atan2(std::tan(halfVertical), heightPixels);
}

// The horizontal field of view at which level 1's texel spans `ratio` screen pixels.
double FieldOfViewForRatio(double ratio, double heightPixels) {
  const double tanHalfVertical = heightPixels * std::tan(TexelAngle(1) / ratio / 2);
  return 2 * std::atan(tanHalfVertical * kWidth / kHeight);
}

// The level-2 columns (90 degrees of image yaw each) a view of horizontal field F at a heading
// covers; the picture's image yaw is the heading minus the vehicle yaw plus 180 degrees.
std::set<int> LevelTwoColumns(double headingDegrees, double vehicleYawDegrees, double F) {
  const double centre = Wrap360(headingDegrees - vehicleYawDegrees + 180);
  std::set<int> columns;
  for (double d = -F / 2 / kDegree + 1; d < F / 2 / kDegree - 1; d += 1) {
    columns.insert(static_cast<int>(Wrap360(centre + d) / 90));
  }
  return columns;
}

// Holds the server's answers for level-2 tiles until opened, so that what the view asked for can
// be seen before any of it arrives. It opens when it goes, so that no server thread is left
// waiting.
class LevelTwoGate {
 public:
  explicit LevelTwoGate(map_server::PanoramaStreets& streets) : streets_(streets) {
    std::shared_future<void> opened = opened_.get_future().share();
    streets_.server().setTilePainter(
        [opened](const braid_server::TestPanorama& panorama, int32_t zoom, int32_t x, int32_t y,
                 int32_t size) {
          if (zoom >= 2) opened.wait();
          return map_server::PanoramaTileJPEG(panorama, zoom, x, y, size);
        });
  }
  ~LevelTwoGate() { Open(); }
  void Open() {
    if (open_) return;
    open_ = true;
    streets_.server().setTilePainter(map_server::PanoramaTileJPEG);
    opened_.set_value();
  }

 private:
  map_server::PanoramaStreets& streets_;
  std::promise<void> opened_;
  bool open_ = false;
};

int FinestZoom(const std::set<std::vector<int>>& tiles) {
  int finest = -1;
  for (const auto& t : tiles) finest = std::max(finest, t[0]);
  return finest;
}

TEST_CASE_FIXTURE(PanoramaEndToEnd,
                  "tiles are asked up to the first level fine enough for the screen, two at a time") {
  const std::string id = ShowStreet();
  const double vehicleYaw = streets().panorama(id)->panoYawDegreeE6 * 1e-6;
  const double heightPixels = kHeight * Shown()->scale();
  const double start = view->camera()->orientation().heading;

  // The view as shown: level 1's texel spans more than 1.6 of the screen's pixels, level 2's
  // fewer, so level 2 was asked.
  CHECK(TexelAngle(1) / PixelAngle(kPi / 2, heightPixels) >= 1.6);
  CHECK(TexelAngle(2) / PixelAngle(kPi / 2, heightPixels) < 1.6);
  CHECK(FinestZoom(TilesAskedSince(0, id)) == 2);

  // Then the other way, where no level-2 tile is in yet, with wider fields of view. Level 2's
  // texel is half level 1's: 0.85 screen pixels when level 1 spans 1.7.
  struct Case {
    const char* name;
    double ratio;  // level 1's texel over the screen's pixel angle
    int finest;
  };
  const Case cases[] = {
      {"level 1 at 1.5 pixels is fine enough", 1.5, 1},
      {"level 1 at 1.7 pixels is not: level 2 at 0.85 is", 1.7, 2},
  };
  const double heading = Wrap360(start + 180);
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    const double F = FieldOfViewForRatio(c.ratio, heightPixels);
    CHECK(TexelAngle(1) / PixelAngle(F, heightPixels) == doctest::Approx(c.ratio));
    const size_t before = streets().server().requests().size();
    LevelTwoGate gate(streets());
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(heading, 0, 1, F / kDegree));
    Frame(0.016);
    // More than two of level 2's tiles are missing here: the view asks for two of them when it
    // needs that level, and for none when level 1 is enough. Their answers wait at the gate, so
    // that none of them can have arrived yet however the threads ran.
    int missing = 0;
    for (int x : LevelTwoColumns(heading, vehicleYaw, F)) {
      for (int y = 0; y < 2; ++y) {
        missing += view->panoramaView()->isTileLoadedAtZoomLevel(2, x, y) ? 0 : 1;
      }
    }
    CHECK(missing >= 3);
    const auto next = view->panoramaView()->tilesToLoad();
    if (c.finest == 2) CHECK(next.size() == 2);
    for (const auto& index : next) CHECK(index.zoomLevel() <= c.finest);
    gate.Open();
    REQUIRE(FramesUntil([&] { return Settled(); }));
    const auto asked = TilesAskedSince(before, id);
    CHECK(FinestZoom(asked) <= c.finest);
    if (c.finest == 2) {
      CHECK(FinestZoom(asked) == 2);
      for (int x : LevelTwoColumns(heading, vehicleYaw, F)) {
        CAPTURE(x);
        CHECK(asked.count({2, x, 0}) == 1);
        CHECK(asked.count({2, x, 1}) == 1);
        CHECK(view->panoramaView()->isTileLoadedAtZoomLevel(2, x, 0));
      }
    }
  }
}

// The tiles of a panorama as the map server answers a request for them.
std::vector<std::shared_ptr<const KRVKerblineTileData>> ServedTiles(
    braid_server::PanoramaServer& server, const std::string& id, int zoom, int x, int y) {
  auto request = KRVKerblineService::tileRequestForZoom(zoom, x, y);
  request->setPanoId(id);
  const auto reply = KRVx_PXHKerblineResponseProto::parseFromData(
      platform::Data::fromString(server.answer(request->data().toString())),
      static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
  REQUIRE(reply);
  return KRVKerblineProtoUtil::tilesFromResponseProto(*reply);
}

TEST_CASE_FIXTURE(PanoramaEndToEnd,
                  "refused, undecodable and failed tiles are settled and rendering finishes") {
  auto watcher = std::make_shared<TileWatcher>(view);
  view->panoramaView()->setDelegate(watcher);
  const std::string a = ShowStreet();
  const std::string b = streets().panorama(a)->links.at(0).panoramaID;
  const double start = view->camera()->orientation().heading;
  // Renderings counted from here: showing the street may have heard more than one.
  const int starts = delegate->Count("start");
  const int finishes = delegate->Count("finish");
  auto rendered = [&] { return delegate->Count("finish") - finishes; };

  SUBCASE("a tile of another panorama is refused and reported") {
    const auto tiles = ServedTiles(streets().server(), b, 0, 0, 0);
    REQUIRE(tiles.size() == 1);
    view->panoramaView()->addTile(tiles[0]);
    platform::RunLoop::main()->runUntilIdle();
    REQUIRE(watcher->ignored.size() == 1);
    CHECK(watcher->ignored[0].panoramaID() == b);
    CHECK(view->panoramaView()->panoramaID() == a);
    CHECK_FALSE(view->isLoadingTiles());
  }
  SUBCASE("undecodable tiles") {
    streets().server().setTilePainter(
        [](const braid_server::TestPanorama&, int32_t, int32_t, int32_t, int32_t) {
          return std::string("no picture at all");
        });
    const size_t ignoredBefore = watcher->ignored.size();
    view->setCamera(KRVPanoramaCamera::cameraWithHeading(Wrap360(start + 180), 0, 1));
    REQUIRE(FramesUntil([&] { return rendered() == 1; }));
    CHECK(watcher->ignored.size() > ignoredBefore);
    for (size_t i = ignoredBefore; i < watcher->ignored.size(); ++i) {
      CHECK(watcher->ignored[i].panoramaID() == a);
      CHECK(watcher->ignored[i].zoomLevel() == 2);
    }
    CHECK(delegate->Count("start") == starts + 1);
    CHECK_FALSE(view->isLoadingTiles());
  }
}

TEST_CASE_FIXTURE(PanoramaEndToEnd, "failed tile fetches are settled and a later load asks again") {
  auto watcher = std::make_shared<TileWatcher>(view);
  view->panoramaView()->setDelegate(watcher);
  ShowStreet();
  const double start = view->camera()->orientation().heading;
  const int starts = delegate->Count("start");
  const int finishes = delegate->Count("finish");
  auto rendered = [&] { return delegate->Count("finish") - finishes; };
  // Replies that hold nothing fail the tile requests.
  streets().server().setReplyKind(braid_server::PanoramaReplyKind::Empty);
  const size_t addedBefore = watcher->added.size();
  view->setCamera(KRVPanoramaCamera::cameraWithHeading(Wrap360(start + 180), 0, 1));
  REQUIRE(FramesUntil([&] { return rendered() == 1; }));
  CHECK(delegate->Count("start") == starts + 1);
  CHECK(watcher->added.size() == addedBefore);
  CHECK_FALSE(view->isLoadingTiles());

  streets().server().setReplyKind(braid_server::PanoramaReplyKind::Normal);
  view->setCamera(KRVPanoramaCamera::cameraWithHeading(Wrap360(start + 181), 0, 1));
  REQUIRE(FramesUntil([&] { return rendered() == 2; }));
  CHECK(watcher->added.size() > addedBefore);
}

}  // namespace

}  // namespace panorama_tiles_end_to_end_cases
