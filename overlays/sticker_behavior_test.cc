/*
 * Checks the sticker behaviour end to end through a shown map centred on (0, 0) at zoom 12,
 * reading pixels from snapshots and state from the behaviour. At converts screen-point offsets
 * from that centre into coordinates, and Argb reads a snapshot pixel at point coordinates, so
 * expectations are written in screen points around (160, 240). After changing markers or the
 * camera, each case renders with Frame, Settle or Draw, since the behaviour applies queued changes
 * in its commit step. The cases cover frame timing, anchoring, draw order across turns and the
 * antimeridian, pops, culling, bin membership under churn, recovery after atlas clears and
 * renderer loss, view captures and ids.
 */
#include "overlays/sticker_behavior.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "overlays/marker_test_support.h"
#include "platform/animation/transaction.h"

namespace {

constexpr double kZoom = 12;
constexpr uint32_t kStickerRed = 0xFFFF0000, kStickerBlue = 0xFF0000FF, kStickerGreen = 0xFF00FF00;

// Web Mercator: the coordinate shown dx, dy points from the centre of a north-up map at (0, 0).
KRVCoordinate At(double dx, double dy) {
  // At zoom 12 the world is 256·2^12 = 1048576 points wide, so dx = 262144 gives longitude 90. A
  // positive dy (down the screen) gives a negative n, and so a southern latitude through atan(sinh
  // n).
  const double world = 256 * std::exp2(kZoom);
  const double n = std::numbers::pi * (-2 * dy / world);
  return {std::atan(std::sinh(n)) * 180 / std::numbers::pi, dx / world * 360};
}

// The straight RGB of a pixel as 0xAARRGGBB with full alpha, to compare with the colours above.
uint32_t Argb(const platform::Image& image, double x, double y) {
  const double s = image.scale();
  // Point coordinates are scaled to pixels, then the low byte is dropped and full alpha put on
  // top: 0x11223344 becomes 0xFF112233.
  const uint32_t rgba = image.rgbaAt(static_cast<int>(x * s), static_cast<int>(y * s));
  return 0xFF000000u | (rgba >> 8);
}

struct StickerMap : StickerMapFixture {
  StickerMap() {
    Show();
    // Every case starts north up over (0, 0), so the screen point (160, 240) is the coordinate
    // At(0, 0).
    map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, kZoom));
    Settle();
  }

  std::shared_ptr<KRVMarker> Add(KRVCoordinate at, std::shared_ptr<platform::Image> icon,
                                 int32_t zIndex = 0) {
    auto marker = KRVMarker::markerWithPosition(at);
    marker->setIcon(std::move(icon));
    marker->setZIndex(zIndex);
    marker->setMap(map);
    return marker;
  }
  // Moves without animation.
  static void Move(KRVMarker& marker, KRVCoordinate to) {
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    marker.setPosition(to);
  }
  bool InBin(const KRVMarker& marker) {
    auto sticker = behavior().stickerForID(marker.overlayID());
    // False for an unknown id as well as for a sticker culled out of the bin.
    return sticker && behavior().markerBin()->ContainsEntity(sticker);
  }
  std::shared_ptr<platform::Image> Draw() {
    // One frame is rendered before the snapshot, so pending operations are committed.
    Frame();
    auto image = Snapshot();
    REQUIRE(image);
    return image;
  }
};

}  // namespace

TEST_CASE("Frames of an animated image follow the clock, and bad durations show frame 0") {
  struct Case {
    double elapsed, duration;
    size_t frames, index;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A 1 s cycle of 4 frames gives 0.25 s per frame: 0.49 s is frame 1, 0.74 s frame 2, 1.0 s wraps
  // to frame 0, and 2.6 s is 0.6 s into its cycle, frame 2. Zero, NaN, infinite or negative
  // durations, negative or NaN elapsed time and zero frames all give 0. A time just under a full
  // cycle stays on frame 3.
  const Case cases[] = {
      {0, 1, 4, 0},    {0.49, 1, 4, 1}, {0.5, 1, 4, 2}, {0.74, 1, 4, 2},           {0.75, 1, 4, 3},
      {1.0, 1, 4, 0},  {2.6, 1, 4, 2},  {0.3, 0, 4, 0}, {0.3, nan, 4, 0},          {0.3, inf, 4, 0},
      {0.3, -1, 4, 0}, {-0.3, 1, 4, 0}, {nan, 1, 4, 0}, {0.999999999999, 1, 4, 3}, {0.5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.elapsed);
    CAPTURE(c.duration);
    CHECK(KRVStickerFrameIndex(100 + c.elapsed, 100, c.duration, c.frames) == c.index);
  }
}

TEST_CASE_FIXTURE(StickerMap, "A marker's image stands upright on its coordinate") {
  // Red above blue, 20 x 30 points, anchored at its bottom centre; the map's centre is (0, 0).
  auto top = SolidImage(20, 15, kStickerRed), bottom = SolidImage(20, 15, kStickerBlue);
  // The top half's rows followed by the bottom half's rows make one 20 x 30 image, red over blue.
  std::vector<uint8_t> bytes(top->bytes().begin(), top->bytes().end());
  bytes.insert(bytes.end(), bottom->bytes().begin(), bottom->bytes().end());
  auto icon = platform::Image::withPixels(20, 30, platform::PixelFormat::ARGB32Premultiplied,
                                          std::move(bytes));
  Add(At(0, 0), icon);
  auto image = Draw();
  // Anchored at its bottom centre on (160, 240), the icon spans x 150 to 170 and y 210 to 240. So
  // 240 - 25 falls in the red half and 240 - 5 in the blue.
  CHECK(Argb(*image, 160, 240 - 25) == kStickerRed);
  CHECK(Argb(*image, 160, 240 - 5) == kStickerBlue);
  // Its edges within a pixel of where the anchor puts them (edge pixels are filtered).
  CHECK(Argb(*image, 160 - 8.5, 240 - 1.5) == kStickerBlue);
  // This and the checks below sample about 1.5 points inside the opposite corners, then just
  // outside each edge, clear of the filtered edge pixels.
  CHECK(Argb(*image, 160 + 8.5, 240 - 28.5) == kStickerRed);
  CHECK(Argb(*image, 160, 240 + 1.5) != kStickerBlue);
  CHECK(Argb(*image, 160 - 11.5, 240 - 5) != kStickerBlue);
  CHECK(Argb(*image, 160 + 11, 240 - 25) != kStickerRed);
  CHECK(Argb(*image, 160, 240 - 31.5) != kStickerRed);
}

TEST_CASE_FIXTURE(StickerMap, "Stickers draw by z-index, then the one lower on the screen on top") {
  // Two overlapping squares 10 points apart vertically, and a third one higher in z.
  auto north = Add(At(0, -5), SolidImage(30, 30, kStickerRed));
  // The squares span y 205 to 235 and 215 to 245, so the southern one is lower on the screen and
  // covers the shared band.
  auto south = Add(At(0, 5), SolidImage(30, 30, kStickerBlue));
  auto image = Draw();
  // The overlap lies between y = 240 - 25 and 240 - 5 (screen points).
  CHECK(Argb(*image, 160, 240 - 15) == kStickerBlue);

  // At bearing 180 the other one is lower on the screen.
  map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, kZoom, 180, 0));
  Settle();
  image = Draw();
  // Turned half round, the northern square is lower and now covers the band.
  CHECK(Argb(*image, 160, 240 - 15) == kStickerRed);

  // A higher z-index wins whichever way the map turns.
  auto high = Add(At(-5, 0), SolidImage(30, 30, kStickerGreen), 1);
  for (double bearing : {180.0, 0.0, 90.0}) {
    CAPTURE(bearing);
    map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, kZoom, bearing, 0));
    Settle();
    image = Draw();
    CHECK(Argb(*image, 160, 240 - 15) == kStickerGreen);
  }
}

TEST_CASE_FIXTURE(StickerMap,
                  "Markers astride the antimeridian draw as the turned screen shows them") {
  // At bearing 90 east is up the screen: of two overlapping squares 10 points apart east-west,
  // the western one is lower and on top, whether the pair lies about 0° or straddles 180°.
  for (double centre : {0.0, 180.0, -180.0}) {
    CAPTURE(centre);
    auto shifted = [&](KRVCoordinate c) {
      // std::remainder keeps longitudes within [-180, 180], so for centre 180 the western marker
      // lands just under 180 and the eastern just above -180.
      return KRVCoordinate{c.latitude, std::remainder(c.longitude + centre, 360.0)};
    };
    auto west = Add(shifted(At(-5, 0)), SolidImage(30, 30, kStickerRed));
    auto east = Add(shifted(At(5, 0)), SolidImage(30, 30, kStickerBlue));
    map->setCamera(KRVCameraPosition::cameraWithLatitude(0, centre, kZoom, 90, 0));
    Settle();
    auto image = Draw();
    // The overlap lies between y = 240 - 25 and 240 - 5 (screen points).
    CHECK(Argb(*image, 160, 240 - 15) == kStickerRed);
    // Above the band only the eastern square shows, and below it only the western one, so both
    // drew at the expected heights.
    CHECK(Argb(*image, 160, 240 - 27) == kStickerBlue);
    CHECK(Argb(*image, 160, 240 - 3) == kStickerRed);
    // Removing both keeps the next centre's run from seeing them.
    west->setMap(nullptr);
    east->setMap(nullptr);
  }
}

TEST_CASE_FIXTURE(StickerMap, "A new marker pops for 0.15 s; updates within it continue the pop") {
  auto marker = KRVMarker::markerWithPosition(At(0, 0));
  marker->setIcon(SolidImage(20, 20, kStickerRed));
  // Only markers with an appear animation pop; the one made below with plain Add never does.
  marker->setAppearAnimation(1);
  marker->setMap(map);
  Frame();
  const double start = platform::TimeSource::mediaTimeSeconds();
  REQUIRE(stickers->hasAnimatingStickers());
  while (platform::TimeSource::mediaTimeSeconds() - start < 0.09) Frame();
  // 0.1 s in: a move continues the same pop on the new sticker.
  Move(*marker, At(5, 0));
  Frame();
  // The replacement sticker keeps the first start time, so it goes on popping within the 0.15 s
  // window.
  CHECK(stickers->hasAnimatingStickers());
  CHECK(behavior().stickerForID(marker->overlayID())->animating());
  CHECK(behavior().stickerForID(marker->overlayID())->startTime() ==
        doctest::Approx(start).epsilon(1e-9));
  while (platform::TimeSource::mediaTimeSeconds() - start < 0.15 - 1e-6) {
    CHECK(stickers->hasAnimatingStickers());
    Frame();
  }
  // Two extra frames let Commit see the finished pop and drop it from the popping set.
  Frame();
  Frame();
  CHECK_FALSE(stickers->hasAnimatingStickers());
  // 0.2 s in: no second pop.
  while (platform::TimeSource::mediaTimeSeconds() - start < 0.2) Frame();
  // At 0.2 s the carried start lies beyond the pop duration, so the replacement does not pop.
  Move(*marker, At(10, 0));
  Frame();
  CHECK_FALSE(stickers->hasAnimatingStickers());
  CHECK_FALSE(behavior().stickerForID(marker->overlayID())->animating());

  // A marker without the appear animation never pops; clearing ends a pop at once.
  auto plain = Add(At(0, 20), SolidImage(20, 20, kStickerBlue));
  Frame();
  CHECK_FALSE(stickers->hasAnimatingStickers());
  auto popping = KRVMarker::markerWithPosition(At(0, -20));
  popping->setAppearAnimation(1);
  popping->setMap(map);
  Frame();
  CHECK(stickers->hasAnimatingStickers());
  // Clearing stops the pop and, within two frames, empties both the behaviour and the marker bin.
  stickers->clearStickers();
  Frame();
  Frame();
  CHECK_FALSE(stickers->hasAnimatingStickers());
  CHECK(behavior().stickerCount() == 0);
  CHECK(behavior().markerBin()->entity_count() == 0);
}

TEST_CASE_FIXTURE(StickerMap, "An animated image cycles its frames from the marker's appearance") {
  const uint32_t colours[] = {kStickerRed, kStickerGreen, kStickerBlue, 0xFFFFFF00};
  std::vector<std::shared_ptr<platform::Image>> frames;
  for (uint32_t c : colours) frames.push_back(SolidImage(16, 16, c));
  auto marker = Add(At(0, 0), platform::Image::animatedImageWithImages(frames, 1));
  Frame();
  const double start = behavior().stickerForID(marker->overlayID())->startTime();
  auto shown = [&]() -> std::shared_ptr<const platform::Image> {
    auto sticker = behavior().stickerForID(marker->overlayID());
    auto* icon = dynamic_cast<krvcore::vector::UserTextureCache::UserIcon*>(sticker->icon().get());
    return icon ? icon->image() : nullptr;
  };
  int sawTwo = 0;
  // Over 75 frames, checks frame 2 during [0.5, 0.75) and frame 0 during [1.0, 1.25) after the
  // sticker's start. sawTwo shows the first window was actually sampled.
  for (int i = 0; i < 75; ++i) {
    const double elapsed = platform::TimeSource::mediaTimeSeconds() - start;
    CAPTURE(elapsed);
    if (elapsed >= 0.5 && elapsed < 0.75) {
      CHECK(shown() == frames[2]);
      ++sawTwo;
    }
    if (elapsed >= 1.0 && elapsed < 1.25) CHECK(shown() == frames[0]);
    Frame();
  }
  CHECK(sawTwo >= 10);
  auto image = Draw();
  // The final pixel must match the frame index computed for the time of the last draw.
  CHECK(Argb(*image, 160, 240 - 8) ==
        colours[KRVStickerFrameIndex(platform::TimeSource::mediaTimeSeconds(), start, 1, 4)]);
}

TEST_CASE_FIXTURE(StickerMap, "Stickers far off screen stay out of the renderer until a pan") {
  // The larger screen dimension is 480 points: three of them away is beyond twice.
  auto far = Add(At(3 * 480, 0), SolidImage(20, 20, kStickerRed));
  auto near = Add(At(0, 0), SolidImage(20, 20, kStickerBlue));
  Frame();
  CHECK(InBin(*near));
  CHECK_FALSE(InBin(*far));
  CHECK(behavior().stickerForID(far->overlayID())->culled());
  // A culled sticker reports an empty frame.
  CHECK(far->frameForCamera(*map->mapView()->viewCameraCopy()).size.width == 0);
  // After the pan the far marker is 540 points from the target, inside twice 480, so it joins the
  // bin and reports its 20-point width.
  const KRVCoordinate nearer = At(3 * 480 - 900, 0);
  map->setCamera(KRVCameraPosition::cameraWithLatitude(nearer.latitude, nearer.longitude, kZoom));
  Settle();
  CHECK(InBin(*far));
  CHECK(far->frameForCamera(*map->mapView()->viewCameraCopy()).size.width == doctest::Approx(20));
}

TEST_CASE_FIXTURE(StickerMap,
                  "Hundreds of markers moved and removed stay exactly once in the bin") {
  // A fixed seed keeps the moves and removals reproducible.
  std::mt19937 random(56);
  std::uniform_real_distribution<double> offset(-400, 400);
  std::uniform_int_distribution<int> z(-2, 2);
  std::vector<std::shared_ptr<KRVMarker>> markers;
  auto icon = SolidImage(12, 12, kStickerRed);
  for (int i = 0; i < 500; ++i) {
    // One in five on a line across the screen, where screen heights nearly tie.
    const double x = offset(random);
    const KRVCoordinate at = i % 5 == 0 ? At(x, x * 0.57735) : At(x, offset(random));
    markers.push_back(Add(at, icon, z(random)));
  }
  Frame();
  std::vector<krvcore::base::reffed_ptr<KRVStickerEntity>> gone;
  std::set<uint64_t> ids;
  for (int frame = 0; frame < 20; ++frame) {
    // On frames 2, 7, 12 and 17 the map turns to 30 degrees times the frame number, so the keys
    // are rebuilt mid-churn.
    if (frame % 5 == 2) {
      map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, kZoom, 30.0 * frame, 0));
    }
    for (int k = 0; k < 25; ++k) {
      auto& marker = markers[random() % markers.size()];
      if (!marker->map()) continue;
      Move(*marker, At(offset(random), offset(random)));
    }
    for (int k = 0; k < 13; ++k) {
      // Removal indices step deterministically through the markers, thirteen per frame, skipping
      // ones already removed.
      auto& marker = markers[(frame * 13 + k) * 37 % markers.size()];
      if (!marker->map()) continue;
      gone.push_back(behavior().stickerForID(marker->overlayID()));
      marker->setMap(nullptr);
    }
    Frame();
  }
  size_t shown = 0;
  for (const auto& marker : markers) {
    if (!marker->map()) {
      // A removed marker's id is reset to 0.
      CHECK(marker->overlayID() == 0);
      continue;
    }
    CHECK(ids.insert(marker->overlayID()).second);
    auto sticker = behavior().stickerForID(marker->overlayID());
    REQUIRE(sticker);
    // Bin membership must match the culled flag exactly; with the count check below, no sticker is
    // held twice.
    CHECK(behavior().markerBin()->ContainsEntity(sticker) == !sticker->culled());
    if (!sticker->culled()) ++shown;
  }
  CHECK(shown > 200);
  CHECK(behavior().markerBin()->entity_count() == shown);
  // Stickers removed during the churn must not remain in the bin.
  for (const auto& sticker : gone) {
    REQUIRE(sticker);
    CHECK_FALSE(behavior().markerBin()->ContainsEntity(sticker));
  }
}

TEST_CASE_FIXTURE(StickerMap, "Markers come back with a new renderer and after an atlas clear") {
  auto red = Add(At(-30, 0), SolidImage(20, 20, kStickerRed));
  auto blue = Add(At(30, 0), SolidImage(20, 20, kStickerBlue), 1);
  const auto before = Draw();
  CHECK(Argb(*before, 130, 230) == kStickerRed);
  CHECK(Argb(*before, 190, 230) == kStickerBlue);

  // Clearing the user-image cache queues an icon refresh; the next frame commits it, and the
  // redraw must match the earlier pixels.
  map->mapView()->textureAtlasesContext()->user_texture_cache()->Clear();
  Frame();
  auto after = Draw();
  for (double x : {125.0, 130.0, 135.0, 185.0, 190.0, 195.0}) {
    CHECK(Argb(*after, x, 230) == Argb(*before, x, 230));
  }

  // The view leaves its window (the renderer goes) and comes back: no update needed.
  map->removeFromSuperview();
  Frame();
  // On Show the new renderer gets the stickers back through Initialize, without any marker update.
  Show();
  Settle();
  CHECK(InBin(*red));
  CHECK(InBin(*blue));
  after = Draw();
  CHECK(Argb(*after, 130, 230) == kStickerRed);
  CHECK(Argb(*after, 190, 230) == kStickerBlue);
}

TEST_CASE_FIXTURE(StickerMap, "A view marker that does not track changes is captured once ready") {
  auto view = platform::View::create({0, 0, 24, 24});
  view->setBackgroundColor(platform::Color{0, 1, 0, 1});
  auto inner = platform::View::create({6, 6, 12, 12});
  inner->setBackgroundColor(platform::Color{0, 0, 1, 1});
  view->addSubview(inner);
  auto marker = KRVMarker::markerWithPosition(At(0, 0));
  marker->setIconView(view);
  // A view that does not track changes is captured once and then frozen.
  marker->setTracksViewChanges(false);
  marker->setMap(map);
  Frame();
  CHECK(host->isHosting(view.get()));
  for (int i = 0; i < 6; ++i) Frame();
  auto sticker = behavior().stickerForID(marker->overlayID());
  REQUIRE(sticker);
  REQUIRE(sticker->capturedImage());
  // Once the capture is frozen, the sticker leaves the capture list and the host releases the
  // view.
  CHECK_FALSE(host->isHosting(view.get()));
  // The frozen capture is the view's own rendering, and that is what the map shows.
  const auto own = view->snapshotImage(sticker->capturedImage()->scale());
  REQUIRE(own);
  REQUIRE(own->pixelWidth() == sticker->capturedImage()->pixelWidth());
  for (int y = 0; y < own->pixelHeight(); y += 2) {
    for (int x = 0; x < own->pixelWidth(); x += 2) {
      CHECK(sticker->capturedImage()->rgbaAt(x, y) == own->rgbaAt(x, y));
    }
  }
  auto image = Draw();
  // The 24-point view anchored at its bottom centre has its centre at 240 - 12, inside the blue
  // inner square; 9 points to the left lies in the green border.
  CHECK(Argb(*image, 160, 240 - 12) == kStickerBlue);
  CHECK(Argb(*image, 160 - 9, 240 - 12) == kStickerGreen);
}

TEST_CASE_FIXTURE(StickerMap, "Sticker ids count up and are never reused") {
  auto first = Add(At(0, 0), SolidImage(8, 8, kStickerRed));
  auto second = Add(At(10, 0), SolidImage(8, 8, kStickerRed));
  // Ids start above 0, and the next marker takes the next one.
  CHECK(first->overlayID() > 0);
  CHECK(second->overlayID() == first->overlayID() + 1);
  const uint64_t removed = first->overlayID();
  first->setMap(nullptr);
  Frame();
  CHECK_FALSE(behavior().stickerForID(removed));
  // A re-added marker gets a new id after the last one, not its old id.
  first->setMap(map);
  CHECK(first->overlayID() == second->overlayID() + 1);
  Frame();
  CHECK(behavior().stickerForID(first->overlayID()));
}

TEST_CASE_FIXTURE(StickerMap, "Markers in a line across a turned map are all found again") {
  // At bearing 30 these all stand at the same screen height: only rounding tells them apart, and
  // a drawing order decided pair by pair from rounded sums could go round in a circle.
  map->setCamera(KRVCameraPosition::cameraWithLatitude(0, 0, kZoom, 30, 0));
  Settle();
  const double tan30 = std::tan(std::numbers::pi / 6);
  std::vector<std::shared_ptr<KRVMarker>> line;
  auto icon = SolidImage(6, 6, kStickerRed);
  for (int i = 0; i < 300; ++i) {
    // Spacing of 3.001 points along slope tan 30 puts all 300 markers at nearly the same screen
    // height at bearing 30. Every one within the cull distance must be in the bin, and nothing
    // else.
    const double x = -450 + 3.001 * i;
    line.push_back(Add(At(x, x * tan30), icon));
  }
  Frame();
  std::vector<krvcore::base::reffed_ptr<KRVStickerEntity>> drawn;
  for (const auto& marker : line) {
    auto sticker = behavior().stickerForID(marker->overlayID());
    REQUIRE(sticker);
    if (!sticker->culled()) drawn.push_back(sticker);
  }
  REQUIRE(drawn.size() > 250);
  CHECK(behavior().markerBin()->entity_count() == drawn.size());
  for (const auto& sticker : drawn) CHECK(behavior().markerBin()->ContainsEntity(sticker));
  for (const auto& marker : line) marker->setMap(nullptr);
  Frame();
  // Removing them all must leave the bin empty.
  CHECK(behavior().markerBin()->entity_count() == 0);
}
