// The panorama GL view: its layer and camera pipeline, the tiles it asks for and takes, markers
// and projection; over a real renderer in a headless window.

#include "panoramas/kerbline_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>

#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/engine/markers_overlay_entity_group.h"
#include "panoramas/kerbline_angles.h"
#include "panoramas/kerbline_view_test_support.h"
#include "model/geometry_functions.h"
#include "panoramas/panorama_layer.h"
#include "platform/animation/transaction.h"

namespace {

using kerbline_scene_test::Record;
using kerbline_scene_test::RecordFields;
using kerbline_view_test::KerblineViewFixture;
using krvcore::kerbline::CameraPosition;
using krvcore::kerbline::kKerblineTwoPi;

using std::numbers::pi;

std::shared_ptr<const KRVKerblineMarkerDrawStyle> MarkerStyle() {
  return KRVKerblineMarkerDrawStyle::styleWithIcon(
      platform::Image::withPixels(16, 16, platform::PixelFormat::ARGB32Premultiplied,
                                  std::vector<uint8_t>(16 * 16 * 4, 255)),
      {0.5, 1}, "");
}

int MarkersOnScene(const KRVKerblineView& view) {
  auto overlay = view.currentScene() ? view.currentScene()->overlay() : nullptr;
  return overlay ? static_cast<int>(overlay->markers_group()->GetMarkerTransforms().size()) : -1;
}

// Before any camera is set the view starts at a maximum field of view of π/2 and zoom 1. Each case
// shows that the stored heading is the given one brought into [0, 2π) by whole turns: −0.5 becomes
// 2π − 0.5, 7.0 becomes 7 − 2π ≈ 0.717, and exactly 2π becomes 0.
TEST_CASE_FIXTURE(KerblineViewFixture, "the layer wraps headings and starts at a quarter turn") {
  Show();
  CHECK(view->cameraPosition().max_fov() == doctest::Approx(pi / 2));
  CHECK(view->cameraPosition().zoom_factor() == 1);
  struct Case {
    float heading;
    float stored;
  };
  const Case cases[] = {{-0.5f, kKerblineTwoPi - 0.5f}, {7.0f, 7.0f - kKerblineTwoPi},
                        {kKerblineTwoPi, 0}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    CAPTURE(c.heading);
    // Now() commits the change with implicit actions off, so the layer, camera and delegate
    // already hold the new heading when the checks run.
    Now([&] { view->setCameraPosition(CameraPosition(1.2f, c.heading, 0.1f, 2)); });
    CHECK(view->kerblineLayer()->valueForKey(kKRVLayerPanoramaHeadingKey).doubleValue() ==
          doctest::Approx(c.stored).epsilon(1e-5));
    // The frame took the same camera and the delegate heard it.
    CHECK(view->camera()->GetPosition().yaw() == doctest::Approx(c.stored).epsilon(1e-5));
    // The first CameraPosition argument is the maximum field of view, carried through to the
    // frame's camera unchanged.
    CHECK(view->camera()->GetPosition().max_fov() == doctest::Approx(1.2f));
    CHECK(delegate->lastCamera.yaw() == doctest::Approx(c.stored).epsilon(1e-5));
  }
}

// From 350° to 10° the short way is a 20° arc through 0 and the long way is 340° through south.
TEST_CASE_FIXTURE(KerblineViewFixture, "a heading animation takes the shorter way through north") {
  Show();
  const float from = 350 * static_cast<float>(pi) / 180;
  const float to = 10 * static_cast<float>(pi) / 180;
  Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, from, 0, 1)); });
  // This is the only change made with a duration (1 s), so it animates; twelve 0.1 s steps run
  // past its end.
  view->setCameraPosition(CameraPosition(1.5707964f, to, 0, 1), 1.0);
  Frame();
  float lowest = 10;
  bool passedNorth = false;
  for (int i = 0; i < 12; ++i) {
    Advance(0.1);
    const float yaw = view->camera()->GetPosition().yaw();
    // Never anywhere near the long way round (south).
    CHECK(std::fabs(yaw - static_cast<float>(pi)) > 2.5f);
    lowest = std::min(lowest, yaw);
    // A yaw within 0.1 rad of either side of 0 (or 2π) counts as crossing north.
    if (yaw < 0.1f || yaw > kKerblineTwoPi - 0.1f) passedNorth = true;
  }
  CHECK(passedNorth);
  CHECK(view->camera()->GetPosition().yaw() == doctest::Approx(to).epsilon(1e-4));
}

// A panorama of 8L x 4L pixels in tiles of L: four levels, level z 4L >> (3 − z) pixels high.
std::shared_ptr<const KRVKerblinePanoramaData> LargeRecord(int L) {
  RecordFields fields;
  fields.imageWidth = 8 * L;
  fields.imageHeight = 4 * L;
  fields.tileSize = L;
  fields.maxZoomLevel = 3;
  return Record(fields);
}

// Level 1 is 2L texels round the full turn, so one texel spans π/L. The view asks level 1 at a
// ratio of 1.5 but level 2 at 1.7, where level 2's texel spans 0.85 screen pixels. At 3.4, level
// 2's texel spans 1.7 pixels and level 3's spans 0.85, so level 3 is asked. A level is therefore
// taken once its texel spans at most somewhere between 1.5 and 1.7 screen pixels.
TEST_CASE_FIXTURE(KerblineViewFixture, "the finest level asked is the first fine enough") {
  Show();
  // With the field of view π/2 across the width of W pixels, a pixel spans 2·atan(1 / (zoom·W)):
  // the zoom sets how many screen pixels level 1's texel spans. Level 1 is sized to the screen
  // so that the zooms stay within their range.
  const int W = view->viewRenderTarget()->width();
  const int L = W * 128 / 100;
  view->sceneChangeToPanorama(LargeRecord(L));
  REQUIRE(view->zoomLevelCount() == 4);
  struct Case {
    double level1Ratio;
    int level;
  };
  const Case cases[] = {{1.5, 1}, {1.7, 2}, {3.4, 3}};
  for (const Case& c : cases) {
    CAPTURE(c.level1Ratio);
    const double level1Texel = pi / L;
    const double pixel = level1Texel / c.level1Ratio;
    // This inverts pixel = 2·atan(1/(zoom·W)) to get the zoom at which one screen pixel spans the
    // wanted angle.
    const float zoom = static_cast<float>(1 / (W * std::tan(pixel / 2)));
    Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, 0, 0, zoom)); });
    AddTile("pano-a", 0, 0, 0);  // level 0 in place, so the two tiles asked are of the level
    const auto tiles = view->tilesToLoad();
    REQUIRE(tiles.size() == 2);
    for (const auto& tile : tiles) CHECK(tile.zoomLevel() == c.level);
  }
}

// A first frame is needed before anything is asked. Level 0 comes first, and each call asks for
// exactly two tiles.
TEST_CASE_FIXTURE(KerblineViewFixture, "at most two tiles are asked and those being decoded are skipped") {
  Show();
  view->sceneChangeToPanorama(Record(RecordFields()));
  Frame();
  auto first = view->tilesToLoad();
  REQUIRE(first.size() == 2);
  CHECK(first[0].zoomLevel() == 0);
  // A tile handed over but not yet decoded is not asked again; the next missing ones are.
  view->addTile(kerbline_scene_test::Tile("pano-a", first[1].zoomLevel(), first[1].xIndex(),
                                          first[1].yIndex(), kerbline_scene_test::Jpeg()));
  auto second = view->tilesToLoad();
  REQUIRE(second.size() == 2);
  for (const auto& tile : second) CHECK_FALSE(tile == first[1]);
  // The undelivered first tile keeps its place at the head of the request.
  CHECK(second[0] == first[0]);
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] { return delegate->Heard("added " + first[1].stringValue()); }, 20));
  CHECK(view->isTileLoadedAtZoomLevel(first[1].zoomLevel(), first[1].xIndex(), first[1].yIndex()));
  // Level 0 was asked for but never handed over, so it is not loaded.
  CHECK_FALSE(view->isTileLoadedAtZoomLevel(0, 0, 0));
  // Level 9 is far past any level asked here, and it reads as not loaded.
  CHECK_FALSE(view->isTileLoadedAtZoomLevel(9, 0, 0));
}

TEST_CASE_FIXTURE(KerblineViewFixture, "tiles the view cannot take are refused and released") {
  // Without Show() no renderer exists, so there is no scene to take the tile.
  SUBCASE("no scene before a renderer exists") {
    AddTile("pano-a", 0, 0, 0);
    CHECK(delegate->Heard("ignored pano-a:0:0:0"));
  }
  SUBCASE("a tile of another panorama") {
    Show();
    view->sceneChangeToPanorama(Record(RecordFields()));
    AddTile("pano-b", 0, 0, 0);
    CHECK(delegate->Heard("ignored pano-b:0:0:0"));
  }
  SUBCASE("a tile that does not decode is asked for again") {
    Show();
    view->sceneChangeToPanorama(Record(RecordFields()));
    // These bytes are not a JPEG, so decoding fails. The tile is ignored, and it is the first tile
    // asked for again.
    AddTile("pano-a", 0, 0, 0, "not an image");
    CHECK(delegate->Heard("ignored pano-a:0:0:0"));
    const auto tiles = view->tilesToLoad();
    REQUIRE_FALSE(tiles.empty());
    CHECK(tiles[0].stringValue() == "pano-a:0:0:0");
  }
  SUBCASE("a record of another panorama than the one shown") {
    Show();
    view->sceneChangeToPanorama(Record(RecordFields()));
    RecordFields other;
    other.id = "pano-b";
    // A record whose id differs from the shown panorama's is dropped; the view keeps "pano-a".
    view->setPanoramaData(Record(other));
    CHECK(view->panoramaID() == "pano-a");
  }
}

// Id 0 creates a marker with a new, larger id each time. An unknown id returns 0 and adds nothing.
// A known id returns itself and updates in place, so two markers remain. Removing an unknown id is
// a no-op.
TEST_CASE_FIXTURE(KerblineViewFixture, "marker identifiers and renderer re-creation") {
  Show();
  view->sceneChangeToPanorama(Record(RecordFields()));
  const KRVCoordinate near{10.0001, 20};
  const long long a = view->updateMarker(MarkerStyle(), &near, 0);
  const long long b = view->updateMarker(MarkerStyle(), &near, 0);
  CHECK(a > 0);
  CHECK(b > a);
  CHECK(view->updateMarker(MarkerStyle(), &near, b + 1000) == 0);
  CHECK(view->updateMarker(MarkerStyle(), &near, a) == a);
  Frame();
  CHECK(MarkersOnScene(*view) == 2);
  view->removeMarker(b);
  view->removeMarker(b + 1000);
  Frame();
  CHECK(MarkersOnScene(*view) == 1);

  // Out of the window and back: a new renderer, the record asked for again, the marker back.
  delegate->log.clear();
  view->removeFromSuperview();
  Frame();
  // Leaving the window drops the scene, and MarkersOnScene would now report −1.
  CHECK(view->currentScene() == nullptr);
  Show();
  // On re-showing, the view asks for a reload before it reports the new renderer. The marker
  // survives and reappears once the record is set again.
  CHECK(delegate->log == std::vector<std::string>{"reload", "renderer"});
  view->setPanoramaData(Record(RecordFields()));
  Frame();
  CHECK(MarkersOnScene(*view) == 1);
}

TEST_CASE_FIXTURE(KerblineViewFixture, "a marker is drawn where its bearing lies and answers taps") {
  Show();
  view->sceneChangeToPanorama(Record(RecordFields()));  // no links, no tiles: all else is black
  Advance(0.3);
  // h is the camera heading and b is the marker's bearing, both in radians. With the 400-point
  // width, the expected centre is 200·(1 + tan(0.3)/tan(π/4)) ≈ 261.9 points.
  const float h = 0.3f;
  Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, h, 0, 1)); });
  const double b = 0.6;  // bearing from the panorama, radians
  const KRVCoordinate at = KRVGeometryOffset(view->currentScene()->panoramaData()->coordinate(), 20,
                                             b * 180 / pi);
  const long long id = view->updateMarker(MarkerStyle(), &at, 0);
  // Several frames pass so that the marker is on screen in the last presented frame.
  for (int i = 0; i < 5; ++i) Advance(0.1);
  auto frame = view->drawable()->lastPresentedFrame();
  REQUIRE(frame);
  // scale is frame pixels per view point, because the view is 400 points wide.
  const double scale = frame->width() / 400.0;
  int minX = frame->width();
  int maxX = -1;
  int minY = frame->height();
  int maxY = -1;
  for (int y = 0; y < frame->height(); ++y) {
    for (int x = 0; x < frame->width(); ++x) {
      // Masking off the low byte leaves the colour channels, so only non-black pixels (the white
      // icon) grow the bounding box.
      if ((frame->rgbaAt(x, y) & 0xffffff00u) == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  REQUIRE(maxX >= 0);
  // The horizontal field of view F spans the width at zoom 1.
  const double F = pi / 2;
  const double expected = 200 * (1 + std::tan(b - h) / std::tan(F / 2));
  // The box centre is converted from pixels back to points and must lie within 2 points of the
  // projected bearing.
  CHECK(std::fabs((minX + maxX + 1) / 2.0 / scale - expected) < 2);

  fingers.tap({expected, (minY + maxY) / 2.0 / scale});
  // One second of 1/60 s steps lets the tap be recognised.
  for (int i = 0; i < 60; ++i) fingers.wait(1.0 / 60);
  CHECK(delegate->Heard("marker " + std::to_string(id)));
  // The marker takes the tap, so the plain tap callback never fires.
  CHECK_FALSE(delegate->Heard("tap"));
}

TEST_CASE_FIXTURE(KerblineViewFixture, "directions project to points and back") {
  Show();
  Now([&] { view->setCameraPosition(CameraPosition(1.5707964f, 0.5f, 0.2f, 1.5f)); });
  SUBCASE("behind or far off the view direction is no point") {
    // The target is 100° off the view heading, which is past a quarter turn, so projection gives
    // NaN in both coordinates.
    const float off[2] = {0.5f + static_cast<float>(100 * pi / 180), 0.2f};
    const platform::Point p = view->projectOrientation(off);
    CHECK(std::isnan(p.x));
    CHECK(std::isnan(p.y));
  }
  SUBCASE("the view direction is the centre") {
    const float ahead[2] = {0.5f, 0.2f};
    const platform::Point p = view->projectOrientation(ahead);
    // The centre of the 400×300 view is (200, 150).
    CHECK(p.x == doctest::Approx(200).epsilon(0.002));
    CHECK(p.y == doctest::Approx(150).epsilon(0.002));
  }
  SUBCASE("point to orientation to point") {
    // A point taken to an orientation and back lands within half a point of where it started, at
    // corners and inside alike.
    for (const platform::Point start : {platform::Point{10, 20}, platform::Point{390, 290},
                                        platform::Point{123, 45}}) {
      CAPTURE(start.x);
      const auto o = view->unprojectPoint(start);
      const platform::Point back = view->projectOrientation(o.data());
      CHECK(std::fabs(back.x - start.x) < 0.5);
      CHECK(std::fabs(back.y - start.y) < 0.5);
    }
  }
}

}  // namespace
