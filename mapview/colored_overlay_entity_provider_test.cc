/*
 * Drives the dimming provider on a small map view under manual time, drawing frames and reading
 * presented pixels and the behaviour's alpha factor. The cases cover stencil sparing and the
 * colour arithmetic of the overlay, the fade in and its reversal, and removal of the provider or
 * the renderer. They also cover enabling before any renderer exists.
 */
#include "mapview/colored_overlay_entity_provider.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "mapview/gl_paint_test_support.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/gl/gl_layer.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/vector_map_passes.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
namespace passes = krvcore::renderer::KRVVectorMap;

// ARGB with alpha 0x7f (127 of 255) and zero red, green and blue.
constexpr uint32_t kDimColor = 0x7f000000;

// A map of 64 x 64 points in a window, with a dimming provider as the internal map view makes
// it; under manual time. Frames are drawn whether or not the scene changed.
struct DimmingFixture : MapViewFixture {
  // stencilCheck is true, so pixels marked with stencil bit 0 are spared.
  std::shared_ptr<KRVColoredOverlayEntityProvider> dimming =
      std::make_shared<KRVColoredOverlayEntityProvider>(kDimColor,
                                                        passes::kPassIDUndergroundDimming, true);

  DimmingFixture() : MapViewFixture({0, 0, 64, 64}) {
    view->setRegulateFPS(false);
    view->addEntityProvider(dimming);
  }
  void Frame() {
    platform::Transaction::flush();
    view->draw();
  }
  // Advances the clock and draws a frame.
  void After(double seconds) {
    time.advanceSeconds(seconds);
    Frame();
  }
  float Alpha() {
    auto behavior = dimming->coloredOverlayBehavior();
    // Stops the test before dereferencing when no behaviour exists.
    REQUIRE(behavior != nullptr);
    return behavior->alphaFactor();
  }
};

// Reads RGBA with red in the top byte and drops alpha; 0xff0000ff gives {255, 0, 0}.
std::array<int, 3> Rgb(uint32_t rgba) {
  return {static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xff),
          static_cast<int>((rgba >> 8) & 0xff)};
}

}  // namespace

TEST_CASE_FIXTURE(DimmingFixture, "Dimming darkens the map except where stencil bit 0 is set") {
  Show();
  REQUIRE(view->entityRenderer() != nullptr);
  // The indoor building, drawn before the dimming pass, marks its pixels with stencil bit 0.
  view->entityRenderer()->AddEntity(MakeReffed<ScissoredPaint>(
      passes::kPassIDIndoorStencilAndShadow, ScissoredPaint::Part{0, 0, 0.5f, 1},
      std::vector<float>{1, 0, 0, 1}, kMapBackground, 1));
  Frame();
  const auto before = view->drawable()->lastPresentedFrame();
  REQUIRE(before != nullptr);
  const int w = before->width();
  const int h = before->height();
  // One eighth from the left lies in the stencilled left half, one eighth from the right outside
  // it; a frame 64 pixels wide samples x 8 and x 56.
  const auto sceneLeft = Rgb(before->rgbaAt(w / 8, h / 2));
  const auto sceneRight = Rgb(before->rgbaAt(w - w / 8, h / 2));
  CHECK(sceneLeft == std::array<int, 3>{255, 0, 0});
  CHECK(sceneRight == std::array<int, 3>{237, 234, 226});

  // Enabled without animation: at once and whole.
  dimming->enableOverlay(true, false);
  Frame();
  CHECK(Alpha() == 1.0f);
  const auto after = view->drawable()->lastPresentedFrame();
  REQUIRE(after != nullptr);
  // The stencilled pixel is untouched by the overlay.
  CHECK(Rgb(after->rgbaAt(w / 8, h / 2)) == sceneLeft);
  // Porter-Duff "over" of black at alpha 127/255 on the opaque scene.
  const double alpha = 127.0 / 255.0;
  const auto dimmed = Rgb(after->rgbaAt(w - w / 8, h / 2));
  for (int c = 0; c < 3; ++c) {
    // With 1 - alpha = 128/255, the channels 237, 234, 226 become about 118.96, 117.46 and 113.44;
    // the tolerance of 1 absorbs rounding.
    const double expected = 0 * alpha + sceneRight[c] * (1 - alpha);
    CHECK(std::abs(dimmed[c] - expected) <= 1.0);
  }

  SUBCASE("a provider taken off the live map takes its dimming with it") {
    view->removeEntityProvider(dimming);
    Frame();
    CHECK(Rgb(view->drawable()->lastPresentedFrame()->rgbaAt(w - w / 8, h / 2)) == sceneRight);
  }
  SUBCASE("disabled without animation, the scene comes back at once") {
    dimming->enableOverlay(false, false);
    // A plain disable removes the behaviour synchronously, before any frame is drawn.
    CHECK(dimming->coloredOverlayBehavior() == nullptr);
    Frame();
    Frame();
    CHECK(Rgb(view->drawable()->lastPresentedFrame()->rgbaAt(w - w / 8, h / 2)) == sceneRight);
  }
}

TEST_CASE_FIXTURE(DimmingFixture, "Dimming fades in 0.2 s and reverses in the time left") {
  Show();
  Frame();
  dimming->enableOverlay(true, true);
  // The second call returns at the unchanged-flag check.
  dimming->enableOverlay(true, true);  // no change: one behaviour, one fade
  auto behavior = dimming->coloredOverlayBehavior();
  REQUIRE(behavior != nullptr);
  Frame();  // the fade starts
  // The fade's clock starts with this frame, so the factor is still 0.
  CHECK(Alpha() == doctest::Approx(0.0));
  After(0.1);
  // Halfway through the 0.2 s fade gives 0.5; epsilon is relative, 1%.
  CHECK(Alpha() == doctest::Approx(0.5).epsilon(0.01));
  CHECK(dimming->coloredOverlayBehavior() == behavior);

  SUBCASE("left alone it is whole after 0.2 s") {
    After(0.09);
    // At 0.19 s the fade is not yet complete.
    CHECK(Alpha() < 1.0f);
    After(0.01);
    CHECK(Alpha() == doctest::Approx(1.0));
    After(1.0);
    // A finished fade-in keeps its behaviour; only the completion of a fade-out clears it.
    CHECK(dimming->coloredOverlayBehavior() == behavior);
  }
  SUBCASE("disabled halfway it fades back out in about 0.1 s and goes") {
    // Goes through the retarget path, so the same behaviour object reverses.
    dimming->enableOverlay(false, true);
    Frame();  // the reversal starts from the factor reached
    CHECK(Alpha() == doctest::Approx(0.5).epsilon(0.01));
    After(0.05);
    // Falling from 0.5 over about 0.1 s, 0.05 s in gives about 0.25.
    CHECK(Alpha() == doctest::Approx(0.25).epsilon(0.02));
    After(0.049);
    REQUIRE(dimming->coloredOverlayBehavior() != nullptr);
    // At 0.099 s into the reversal it is still present.
    CHECK(Alpha() > 0.0f);
    After(0.002);
    // Past 0.1 s the completion has cleared the provider's pointer; the local reference keeps the
    // object alive to read its final factor.
    CHECK(dimming->coloredOverlayBehavior() == nullptr);
    CHECK(behavior->alphaFactor() == 0.0f);
  }
}

TEST_CASE_FIXTURE(DimmingFixture,
                  "Dimming enabled before the renderer shows at once when it comes") {
  dimming->enableOverlay(true, true);
  // No renderer yet: only the flag is recorded.
  CHECK(dimming->coloredOverlayBehavior() == nullptr);
  Show();
  REQUIRE(dimming->coloredOverlayBehavior() != nullptr);
  Frame();
  // The behaviour is built without animation when the renderer arrives, so it is whole despite the
  // animated enable.
  CHECK(Alpha() == 1.0f);
  // The renderer goes: so does the behaviour.
  view->removeFromSuperview();
  CHECK(dimming->coloredOverlayBehavior() == nullptr);
}
