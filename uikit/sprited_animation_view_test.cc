/*
 * Tests for the sprite view built on synthetic sheets whose square frames each hold one flat
 * colour, so the frame on screen can be identified by sampling a single pixel. Sheet builds the
 * image, LaidOut sizes a view to exactly one frame, and MiddlePixel renders presentation values so
 * an in-flight run's current frame is what gets read. The cases cover sheet measurement, frame
 * timing under a manually advanced clock, completion results for replaced, endless, stopped and
 * re-sheeted runs, and tinting.
 */
#include "uikit/sprited_animation_view.h"

#include <doctest/doctest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "uikit/elapse_test_support.h"

namespace {

using ImagePtr = std::shared_ptr<const platform::Image>;

// A sheet `width` wide with `stripes` square frames, frame k filled with StripeColor(k); an
// extra `rest` rows below belong to no frame.
platform::Color StripeColor(int k) { return {k * 20 / 255.0, (255 - k * 20) / 255.0, 128 / 255.0, 1}; }

// The bitmap is width * stripes + rest tall; e.g. Sheet(24, 3, 10) is 24 by 82, three 24-point
// frames followed by 10 rows that make no whole frame.
ImagePtr Sheet(int width, int stripes, int rest = 0) {
  auto context = platform::BitmapContext::createRGB(width, width * stripes + rest);
  for (int k = 0; k < stripes; ++k) {
    context->setFillColor(StripeColor(k));
    // Frame k fills rows k * width to (k + 1) * width, matching the top-to-bottom order the view
    // steps through.
    context->fillRect(platform::Rect(0, k * width, width, width));
  }
  return context->makeImage(1.0);
}

// The view's middle pixel as shown now (presentation values), as 0xRRGGBBAA.
uint32_t MiddlePixel(const KRVx_WKFSpritedAnimationView& view) {
  platform::LayerRenderer renderer;
  // Presentation values give the layer's state as currently animated rather than its model state,
  // so a running animation's frame is what gets sampled.
  renderer.setDrawsPresentation(true);
  auto image = renderer.renderImage(*view.layer());
  return image->rgbaAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
}

uint32_t Rgba(const platform::Color& c) {
  // Each channel is scaled from 0..1 to 0..255 and rounded; e.g. StripeColor(1) packs to
  // 0x14EB80FF (red 20, green 235, blue 128, alpha 255).
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
  return byte(c.red) << 24 | byte(c.green) << 16 | byte(c.blue) << 8 | byte(c.alpha);
}

using krv_testing::Elapse;

std::shared_ptr<KRVx_WKFSpritedAnimationView> LaidOut(ImagePtr sheet) {
  auto view = KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(std::move(sheet));
  // A 24 by 24 frame equals one frame of a 24-wide sheet, so the middle pixel always lies inside
  // the frame being shown.
  view->setFrame(platform::Rect(0, 0, 24, 24));
  view->layoutIfNeeded();
  return view;
}

TEST_CASE("A sprite sheet's frames: count, single-precision fraction, size and run length") {
  struct Case {
    int width, stripes, rest;
    int64_t frames;
    double fraction;
  };
  // Expected fractions are floats widened to double because the view divides in single precision,
  // and 0.1f is not equal to 0.1; the 82-high sheet still yields 3 frames because its 10 spare
  // rows are ignored.
  const Case cases[] = {
      {24, 10, 0, 10, static_cast<double>(0.1f)},
      {24, 3, 10, 3, static_cast<double>(1.0f / 3)},
      // Shorter than wide: no whole frame.
      {24, 0, 10, 0, 1.0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.stripes);
    auto view = KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(
        Sheet(c.width, c.stripes, c.rest));
    CHECK(view->numberOfFrames() == c.frames);
    CHECK(view->singleFrameWidthInPercent() == c.fraction);
    CHECK(view->intrinsicContentSize() == platform::Size{24, 24});
    // A fresh view shows the first frame: full width, one fraction of the height, starting at the
    // top.
    CHECK(view->spriteLayer()->contentsRect() == platform::Rect(0, 0, 1, c.fraction));
    CHECK(view->frameRate() == 60);
    CHECK(view->animationRepeatCount() == 1);
    CHECK_FALSE(view->isUserInteractionEnabled());
  }

  auto view = KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(Sheet(24, 10));
  view->startAnimatingWithCompletion(nullptr);
  auto run = view->spriteLayer()->animationForKey(KRVx_WKFSpritedAnimationView::kAnimationKey);
  REQUIRE(run);
  // The run's length is frames / frame rate: 10 / 60, about 0.167 seconds.
  CHECK(run->duration() == doctest::Approx(10.0 / 60));
  view->stop();

  // A sheet without a frame plays nothing and finishes at once.
  auto empty = KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(Sheet(24, 0, 10));
  std::optional<bool> finished;
  empty->startAnimatingWithCompletion([&](bool f) { finished = f; });
  // The completion has already run by the time start returns, without turning the run loop.
  CHECK(finished == true);
  CHECK_FALSE(empty->isAnimating());
  CHECK(empty->spriteLayer()->animationKeys().empty());

  CHECK_THROWS_AS(KRVx_WKFSpritedAnimationView::initWithCoder(platform::Value()),
                  platform::Exception);
}

TEST_CASE("A run shows frame k during the k-th sixtieth of a second and keeps the last") {
  // Time moves only through advanceSeconds and Elapse below, so each sample lands at a known point
  // in the run.
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto view = LaidOut(Sheet(24, 10));
  CHECK(MiddlePixel(*view) == Rgba(StripeColor(0)));
  std::optional<bool> finished;
  view->startAnimatingWithCompletion([&](bool f) { finished = f; });
  // Half a frame in, then a frame at a time.
  time.advanceSeconds(1.0 / 120);
  for (int k = 0; k < 10; ++k) {
    CAPTURE(k);
    CHECK(MiddlePixel(*view) == Rgba(StripeColor(k)));
    time.advanceSeconds(1.0 / 60);
  }
  // The finished completion arrives through the main run loop, so the loop is drained before the
  // check.
  platform::RunLoop::main()->runUntilIdle();
  CHECK(finished == true);
  // A single run stays on the layer, holding the last frame.
  CHECK(view->isAnimating());
  CHECK(MiddlePixel(*view) == Rgba(StripeColor(9)));

  view->seekToBeginning();
  CHECK_FALSE(view->isAnimating());
  CHECK(MiddlePixel(*view) == Rgba(StripeColor(0)));
  view->seekToEnd();
  CHECK(MiddlePixel(*view) == Rgba(StripeColor(9)));
}

TEST_CASE("Sprite completions: replaced runs, endless runs and stops end with false") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto view = LaidOut(Sheet(24, 10));
  std::vector<bool> first, second;
  view->startAnimatingWithCompletion([&](bool f) { first.push_back(f); });
  // 0.05 seconds is shorter than the 10 / 60 second run, so the first run is still pending when
  // the second start replaces it.
  Elapse(time, 0.05);
  view->startAnimatingWithCompletion([&](bool f) { second.push_back(f); });
  CHECK(first == std::vector<bool>{false});
  Elapse(time, 1);
  CHECK(second == std::vector<bool>{true});
  // The replaced run's completion is called exactly once, with false.
  CHECK(first.size() == 1);

  std::vector<bool> endless;
  // A repeat count of 0 keeps repeating, so five seconds later no completion has been called.
  view->setAnimationRepeatCount(0);
  view->startAnimatingWithCompletion([&](bool f) { endless.push_back(f); });
  Elapse(time, 5);
  CHECK(view->isAnimating());
  CHECK(endless.empty());
  view->stop();
  CHECK(endless == std::vector<bool>{false});
  CHECK_FALSE(view->isAnimating());

  // Changing the sheet ends a pending run too.
  std::vector<bool> changed;
  view->startAnimatingWithCompletion([&](bool f) { changed.push_back(f); });
  view->setSpriteSheetImage(Sheet(24, 4));
  CHECK(changed == std::vector<bool>{false});
  CHECK(view->numberOfFrames() == 4);
}

TEST_CASE("A tint recolours the sheet's shapes and stays after it is cleared") {
  // Frame 0 opaque, the rest of the sheet transparent.
  auto context = platform::BitmapContext::createRGB(24, 48);
  context->setFillColor({0, 0, 1, 1});
  context->fillRect(platform::Rect(0, 0, 24, 24));
  auto view = LaidOut(context->makeImage(1.0));
  const platform::Color red{1, 0, 0, 1};
  view->setTintColor(red);
  auto tinted = view->spriteSheetImage();
  // A quarter of the height falls in frame 0, three quarters in frame 1; the tint recolours opaque
  // pixels and leaves transparent ones at 0.
  CHECK(tinted->rgbaAt(tinted->pixelWidth() / 2, tinted->pixelHeight() / 4) == Rgba(red));
  CHECK(tinted->rgbaAt(tinted->pixelWidth() / 2, tinted->pixelHeight() * 3 / 4) == 0);
  CHECK(MiddlePixel(*view) == Rgba(red));

  view->setTintColor(red);
  // Setting the same tint again keeps the very same image object, and clearing the tint keeps the
  // tinted sheet both stored and on screen.
  CHECK(view->spriteSheetImage() == tinted);
  view->setTintColor(std::nullopt);
  CHECK(view->spriteSheetImage() == tinted);
  CHECK(MiddlePixel(*view) == Rgba(red));
}

}  // namespace
