/*
 * Drives a real 320 by 480 point map view that holds the provider, with a small sprite sheet
 * giving the my-location sprites their sizes. One test checks which sprite groups the behaviour
 * shows for each mode and accuracy. Another checks that the dot keeps its 16-pixel width across
 * zooms in the presented frame. A third checks how taps hit the square around the dot and reach
 * the delegate.
 */
#include "mapview/my_location_entity_provider.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "labels/sprite_sheet_test_support.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/ui/screen.h"
#include "renderer/gl_context_pool.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;

// The pixel-size and tap-radius checks below expect the 16-pixel blue dot listed here.
const KRVTextureAtlasItem kLocationItems[] = {
    {"KRVSpritesBlue_dot_off", "sheet", 0, 0, 16, 16},
    {"KRVSpritesGray_dot_old_location", "sheet", 16, 0, 16, 16},
    {"KRVSpritesDirection_pointer", "sheet", 32, 0, 8, 8},
    {"KRVNavSpritesChevron_navigation_disc", "sheet", 0, 16, 24, 24},
    {"KRVNavSpritesChevron_navigation_chevron", "sheet", 24, 16, 20, 20},
    {"KRVNavNightModeSpritesChevron_navigation_disc_night", "sheet", 0, 40, 24, 24},
    {"KRVNavNightModeSpritesChevron_navigation_chevron_night", "sheet", 24, 40, 20, 20},
};
const KRVTextureAtlas kLocationSheet = {64, 64, 7, kLocationItems};

class TapRecorder : public KRVMyLocationEntityProviderDelegate {
 public:
  void myLocationEntityProviderWasTapped(KRVMyLocationEntityProvider&) override { ++taps; }
  int taps = 0;
};

// A map of 320 x 480 points with the my-location sprites in its icon atlas and the provider
// added to it.
struct MyLocationFixture : MapViewFixture {
  sprite_sheet_test::SheetFolder folder{64, 64};
  sprite_sheet_test::FolderFinder finder = folder.finder();
  std::shared_ptr<KRVMyLocationEntityProvider> provider = KRVMyLocationEntityProvider::create();

  MyLocationFixture() : MapViewFixture({0, 0, 320, 480}) {
    {
      // The atlas is built with a pooled GL context current, and that context is released at the
      // end of this block, before the view is shown.
      krvcore::renderer::GLScopedContextFromPool gl;
      delegate->sharedCache->sprites.push_back(
          MakeReffed<krvcore::vector::KRVGeneratedTextureAtlas>("sheet", &kLocationSheet, &finder));
    }
    view->addEntityProvider(provider);
    Show();
    // Each test starts from zoom 14 over (0, 0), drawn once.
    Now([&] {
      view->setCameraLatitude(0);
      view->setCameraLongitude(0);
      view->setCameraZoomLevel(14);
    });
    Frame();
  }
  ~MyLocationFixture() { view->removeEntityProvider(provider); }

  // Several frames are drawn, since a mode change shows only one frame after it is queued.
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // 0 when no behaviour exists, so a disabled provider shows no groups.
  uint32_t Shown() const { return provider->behavior() ? provider->behavior()->shownGroups() : 0; }
};

TEST_CASE_FIXTURE(MyLocationFixture, "My-location groups in the renderer follow the mode") {
  CHECK_FALSE(provider->behavior());  // off: no behaviour
  provider->setEnabled(true);
  REQUIRE(provider->behavior());
  // An accuracy of zero keeps the accuracy circle out.
  provider->setLocation(Point2D{0, 0}, 45, 0);
  Frames();
  CHECK(Shown() == (kKRVMyLocationGroupDot | kKRVMyLocationGroupDirectionPointer));

  struct Case {
    int mode;
    uint32_t groups;
  };
  // Each mode is checked against the groups shown after a few frames, and the last case brings
  // back the starting dot and pointer.
  const Case cases[] = {
      {4, kKRVMyLocationGroupGreyDot},
      {0, kKRVMyLocationGroupChevron},
      {1, kKRVMyLocationGroupChevronNight},
      {3, kKRVMyLocationGroupDot | kKRVMyLocationGroupDirectionPointer},
  };
  for (const Case& c : cases) {
    CAPTURE(c.mode);
    provider->setLocationDotMode(c.mode);
    Frames();
    CHECK(Shown() == c.groups);
  }

  SUBCASE("an accuracy larger than half the dot adds the circle at its radius") {
    const double unitsPerMeter = Point2D::worldUnitsPerMeterAtLatitude(0);
    const auto values = view->behaviorCamera()->GetSpriteCameraValues();
    // World units per pixel at the target, computed as the placement code does, so 8 pixels is
    // half of the 16-pixel dot.
    const double p = values.distance / (values.render_height_px * values.distance_factor);
    const double halfDotMeters = 8 * p / unitsPerMeter;
    // Just under half the dot, then four times it, on either side of the circle's threshold.
    provider->setLocation(Point2D{0, 0}, 45, halfDotMeters * 0.9);
    Frames();
    CHECK((Shown() & kKRVMyLocationGroupAccuracyCircle) == 0);
    provider->setLocation(Point2D{0, 0}, 45, halfDotMeters * 4);
    Frames();
    REQUIRE((Shown() & kKRVMyLocationGroupAccuracyCircle) != 0);
    // The circle's ground scale is the radius in world units times 1 / eye_height, the same factor
    // the placement applies.
    const float expected =
        static_cast<float>(halfDotMeters * 4 * unitsPerMeter / values.eye_height);
    CHECK(provider->behavior()->accuracyFill()->Transform().at(0, 0) ==
          doctest::Approx(expected).epsilon(1e-4));
  }
  SUBCASE("switching off removes the behaviour and its entities") {
    provider->setEnabled(false);
    CHECK_FALSE(provider->behavior());
    Frames();
    CHECK(provider->tapRadius() == 0);
  }
}

// The run of white sprite pixels through the frame's centre, across and down.
template <class Frame>
std::pair<int, int> WhiteExtent(const Frame& frame) {
  // Shifting out the low byte drops alpha, leaving the RGB part to compare with white.
  auto white = [&](int x, int y) { return (frame.rgbaAt(x, y) >> 8) == 0xffffff; };
  const int cx = frame.width() / 2;
  const int cy = frame.height() / 2;
  int across = 0;
  int down = 0;
  for (int x = 0; x < frame.width(); ++x) across += white(x, cy) ? 1 : 0;
  for (int y = 0; y < frame.height(); ++y) down += white(cx, y) ? 1 : 0;
  return {across, down};
}

TEST_CASE_FIXTURE(MyLocationFixture, "The dot keeps its pixel size over a GL framebuffer") {
  provider->setEnabled(true);
  provider->setLocation(Point2D{0, 0}, 0, 0);
  std::pair<int, int> sizes[2];
  const float zooms[] = {10, 18};
  for (int i = 0; i < 2; ++i) {
    CAPTURE(zooms[i]);
    Now([&] { view->setCameraZoomLevel(zooms[i]); });
    Frames();
    auto frame = view->drawable()->lastPresentedFrame();
    REQUIRE(frame != nullptr);
    sizes[i] = WhiteExtent(*frame);
    // The sprite's 16 pixels, whatever the zoom.
    CHECK(std::abs(sizes[i].first - 16) <= 1);
  }
  // Both the across and the down extents must match between zoom 10 and zoom 18.
  CHECK(sizes[0] == sizes[1]);

  // The grey dot alone: no pointer reaching north beyond the dot.
  provider->setLocationDotMode(4);
  Frames();
  const auto grey = WhiteExtent(*view->drawable()->lastPresentedFrame());
  CHECK(grey.first == sizes[1].first);
  CHECK(grey.second < sizes[1].second);
}

TEST_CASE_FIXTURE(MyLocationFixture, "A tap hits the square around the dot") {
  auto recorder = std::make_shared<TapRecorder>();
  provider->setDelegate(recorder);
  provider->setEnabled(true);
  provider->setTapEnabled(true);
  provider->setLocation(Point2D{0, 0}, kKRVAngleInvalid, 0);
  Frames();
  const double scale = platform::Screen::mainScreen()->scale();
  // Following mode uses the 16-pixel dot, so the radius is 8 pixels expressed in points.
  CHECK(provider->tapRadius() == doctest::Approx(16 / (2 * scale)));
  const double r = provider->tapRadius();

  auto camera = view->viewCameraCopy();
  const platform::Point centre = camera->GetScreenCoordinatesPt(Point2D{0, 0});
  auto& item = *provider->tappableItem();
  const krvcore::model::WrappedFrustum2D& area = krvcore::model::WrappedFrustum2D::EmptyWrappedFrustum2D();
  CHECK(item.isHitByTap(area, centre, *camera));
  // Just inside the right edge and exactly on the top edge, which the half-open test includes.
  CHECK(item.isHitByTap(area, {centre.x + r - 0.5, centre.y - r}, *camera));
  // One point past the right edge, and on the next line one point past the top edge; both miss.
  CHECK_FALSE(item.isHitByTap(area, {centre.x + r + 1, centre.y}, *camera));
  CHECK_FALSE(item.isHitByTap(area, {centre.x, centre.y - r - 1}, *camera));
  // Called directly, the tap reaches the recorder through the weakly held delegate.
  item.wasTapped();
  CHECK(recorder->taps == 1);

  provider->setLocationDotMode(4);
  Frames();
  // With the grey dot the radius comes from the 20-pixel reference width, not from a sprite.
  CHECK(provider->tapRadius() == doctest::Approx(20 / (2 * scale)));
  provider->setTapEnabled(false);
  // isHitByTap checks the provider's tap flag itself, so it misses even while this item is still
  // held here.
  CHECK_FALSE(item.isHitByTap(area, centre, *camera));
}

}  // namespace
