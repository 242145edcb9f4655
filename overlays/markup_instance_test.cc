// The shared geometry of markup instances: which bound edge is nearer across the antimeridian,
// when a line is clipped to the view, how widths follow the zoom, where the clip rectangles go.

#include "overlays/markup_instance.h"

#include <doctest/doctest.h>

#include <cstdint>

#include "base/reffed_ptr.h"
#include "renderer/render_target.h"
#include "vector/camera.h"
#include "vector/camera_position.h"

namespace {

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::vector::KRVMarkupInstance;
using krvcore::vector::kMarkupWorldWidth;

// The world width in world units as these cases use it: a point at kW - 10 is 10 units from x = 0
// across the wrap, and a view moved by kW is the next world copy.
constexpr int32_t kW = 1 << 30;

// An instance with no drawing of its own, to reach the scale-mode dependent width.
class BareInstance : public KRVMarkupInstance {
 public:
  explicit BareInstance(krvcore::vector::GeometryScaleMode mode)
      : KRVMarkupInstance(1, nullptr, 0, mode) {}
  // Empty drawing hooks let the instance be built; these tests call only the base class's width
  // helper.
  void UpdateEntities(float, const krvcore::vector::Camera&, krvcore::renderer::EntityRenderer*,
                      krvcore::renderer::MapProxySortedRenderBin*,
                      krvcore::vector::KRVMarkupBehavior*) override {}
  void UpdateTransform(const krvcore::vector::Camera&) override {}
  bool NeedsUpdate(bool, bool, const krvcore::vector::Camera&) override { return false; }
};

// Each case names the bound edge whose x the returned basis takes, keeping the point's y of 77. It
// also names the matching offset: minus a world width for the low edge, plus one for the high
// edge.
TEST_CASE("ChooseOffsetBasis takes the nearer bound edge across the world's wrap") {
  struct Case {
    int32_t lowX, highX, pointX;
    int32_t basisX;
    int64_t offset;
  };
  // Worked case: for bounds (1<<29) ± 1000, the point -(1<<29) + 900 sits at (1<<29) + 900 one
  // world on. That is 100 from the high edge and 1900 from the low one, so the high edge wins.
  const Case cases[] = {
      {0, 100, 0, 0, -kMarkupWorldWidth},
      {0, 100, 30, 0, -kMarkupWorldWidth},
      {0, 100, 70, 100, kMarkupWorldWidth},
      {0, 100, 100, 100, kMarkupWorldWidth},
      // Equal distances go to the high edge.
      {0, 100, 50, 100, kMarkupWorldWidth},
      // 10 east of the low edge across the antimeridian, 110 from the high one.
      {0, 100, kW - 10, 0, -kMarkupWorldWidth},
      {0, 100, -kW + 150, 100, kMarkupWorldWidth},
      // Bounds on both sides of the antimeridian, far from the world's origin.
      {(1 << 29) - 1000, (1 << 29) + 1000, -(1 << 29) + 900, (1 << 29) + 1000, kMarkupWorldWidth},
      {(1 << 29) - 1000, (1 << 29) + 1000, (1 << 29) - 1500, (1 << 29) - 1000,
       -kMarkupWorldWidth},
  };
  for (const Case& c : cases) {
    CAPTURE(c.lowX);
    CAPTURE(c.highX);
    CAPTURE(c.pointX);
    int64_t offset = 0;
    const Point2D basis =
        KRVMarkupInstance::ChooseOffsetBasis(Rectangle2D(c.lowX, -5, c.highX, 5), {c.pointX, 77},
                                             &offset);
    CHECK(basis == Point2D{c.basisX, 77});
    CHECK(offset == c.offset);
  }
}

// The bounds are 1000 square and each view rectangle spans their full height, so the share in view
// is the overlapping width over 1000. An overlap of 200 keeps the whole line; 100 or less clips.
TEST_CASE("ShouldClip only when at most a tenth of the bounds is in view") {
  const Rectangle2D bounds(0, 0, 1000, 1000);
  // A default rectangle stands for an absent second copy of the view.
  const Rectangle2D none;
  struct Case {
    const char* what;
    Rectangle2D clip1, clip2;
    bool clip;
  };
  // In the last case the two copies each overlap the bounds by 60 units, 120 in all, which is more
  // than a tenth, so nothing is clipped.
  const Case cases[] = {
      {"all in view", Rectangle2D(-10, -10, 2000, 2000), none, false},
      {"a fifth in view", Rectangle2D(800, 0, 1500, 1000), none, false},
      {"a tenth in view", Rectangle2D(900, 0, 1500, 1000), none, true},
      {"a twentieth in view", Rectangle2D(950, 0, 1500, 1000), none, true},
      {"nothing in view", Rectangle2D(5000, 5000, 6000, 6000), none, true},
      {"two small pieces add up", Rectangle2D(940, 0, 1500, 1000), Rectangle2D(-500, 0, 60, 1000),
       false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK(KRVMarkupInstance::ShouldClip(bounds, c.clip1, c.clip2) == c.clip);
  }
}

TEST_CASE("Line widths follow the zoom logarithmically only in scale mode 1") {
  auto fixed = krvcore::base::MakeReffed<BareInstance>(krvcore::vector::kGeometryScaleModeFixed);
  auto logarithmic =
      krvcore::base::MakeReffed<BareInstance>(krvcore::vector::kGeometryScaleModeLogarithmic);
  // Mode 7 names no scale mode; the width then comes out as 1 whatever is asked.
  auto other = krvcore::base::MakeReffed<BareInstance>(
      static_cast<krvcore::vector::GeometryScaleMode>(7));
  struct Case {
    float zoom;
    float scale;
  };
  // Zoom 2 gives a scale of 0.42, so a width of 10 becomes 4.2; zoom 22 keeps the scale of 1.0
  // that zoom 21 has.
  const Case cases[] = {{2, 0.42f}, {21, 1.0f}, {22, 1.0f}};
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    CHECK(logarithmic->CalculateFinalExtrusion(10, c.zoom) == doctest::Approx(10 * c.scale));
    CHECK(fixed->CalculateFinalExtrusion(10, c.zoom) == 10);
    CHECK(other->CalculateFinalExtrusion(10, c.zoom) == 1);
  }
  // In between the scale rises steadily.
  CHECK(logarithmic->CalculateFinalExtrusion(10, 10) > 4.2f);
  CHECK(logarithmic->CalculateFinalExtrusion(10, 10) < logarithmic->CalculateFinalExtrusion(10, 15));
  // GetLogarithmicZoom is 0 at zoom 2, where the scale is 0.42, and about 1.0414 at zoom 21, where
  // the scale is 1.
  CHECK(krvcore::vector::KRVx_internal::GetLogarithmicZoom(2) == 0);
  CHECK(krvcore::vector::KRVx_internal::GetLogarithmicZoom(21) == doctest::Approx(1.0414f));
}

// In both subcases the second rectangle is the first one moved by one world width: east when the
// bounds lie near the view, west when the first had to move east to meet them.
TEST_CASE("GetClipRectangle moves the view to the bounds' world copy") {
  const Rectangle2D view(-100, -100, 100, 100);
  SUBCASE("bounds near the view keep it where it is") {
    const auto [clip1, clip2] = KRVMarkupInstance::GetClipRectangle(view, Rectangle2D(0, 0, 500, 500));
    CHECK(clip1 == view);
    CHECK(clip2 == Rectangle2D(-100 + kW, -100, 100 + kW, 100));
  }
  SUBCASE("bounds stored one world to the east get the view moved there") {
    const Rectangle2D bounds(kW - 300, 0, kW + 50, 500);
    const auto [clip1, clip2] = KRVMarkupInstance::GetClipRectangle(view, bounds);
    CHECK(clip1 == Rectangle2D(-100 + kW, -100, 100 + kW, 100));
    CHECK(clip1.IntersectsRectangle2D(bounds));
    // The second copy's view lies one world width back.
    CHECK(clip2 == view);
  }
}

TEST_CASE("The camera display width decides drawing twice near the world width") {
  auto target = krvcore::base::MakeReffed<krvcore::renderer::RenderTarget>(640, 960, 2);
  SUBCASE("zoomed in: a world-wide item only") {
    auto camera = krvcore::base::MakeReffed<krvcore::vector::Camera>(
        target, krvcore::vector::CameraPosition({0, 0}, 12, 0, 0, 0));
    // Worked numbers at zoom 12: ground is 480 / 256 * 2^18 = 491520, so the width is about 2 *
    // 1600 / 960 * 491520 = 1638400 world units.
    const int32_t width = KRVMarkupInstance::CalculateCameraDisplayWidth(*camera);
    // Twice the ground in view: (640 + 960) / 960 of the height, times two.
    const double ground = 960.0 / 2 / 256 * std::exp2(30 - 12);
    CHECK(width == doctest::Approx(2 * (640.0 + 960.0) / 960.0 * ground).epsilon(0.01));
    CHECK_FALSE(KRVMarkupInstance::MustDrawTwice(*camera, 1000));
    // Drawing twice starts once the item's width plus the display width passes kW: one unit past
    // kW - width draws twice, while exactly kW - width does not.
    CHECK(KRVMarkupInstance::MustDrawTwice(*camera, kW - width + 1));
    CHECK_FALSE(KRVMarkupInstance::MustDrawTwice(*camera, kW - width));
  }
  SUBCASE("zoomed out: capped at the world width, so any item is drawn twice") {
    auto camera = krvcore::base::MakeReffed<krvcore::vector::Camera>(
        target, krvcore::vector::CameraPosition({0, 0}, 2, 0, 0, 0));
    // At zoom 2 the same formula gives about 1.68e9, which is past kW, so the result is kW.
    CHECK(KRVMarkupInstance::CalculateCameraDisplayWidth(*camera) == kW);
    // With the display width at kW, even an item 1 wide passes; for an item kW wide the sum is
    // 2^31, one past the largest int32.
    CHECK(KRVMarkupInstance::MustDrawTwice(*camera, 1));
    // A world-wide item does not overflow the comparison.
    CHECK(KRVMarkupInstance::MustDrawTwice(*camera, kW));
  }
}

}  // namespace
