/*
 * Pixel tests for LayerRenderer. Each test builds a small layer tree, renders it with renderImage
 * and compares chosen pixels to packed 0xRRGGBBAA values with Near, or counts the pixels that
 * match a colour test. The cases cover gradients, gravity-placed images, faded groups, clipping
 * with shifted bounds, GL frames, hidden layers, text, masks, transforms, layers that draw
 * nothing, and the contents rectangle with presentation values.
 */
#include "platform/animation/layer_renderer.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/animation/gradient_layer.h"
#include "platform/animation/layer.h"
#include "platform/animation/shape_layer.h"
#include "platform/animation/text_layer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/time_source.h"
#include "platform/gl/gl_frame.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/pixel_test_support.h"

namespace {

using platform::Color;
using platform::Layer;
using platform::Rect;

// Fills a whole RGB context of the given pixel size with one colour and snapshots it as an image.
std::shared_ptr<platform::Image> SolidImage(int width, int height, const Color& color) {
  auto context = platform::BitmapContext::createRGB(width, height);
  context->setFillColor(color);
  context->fillRect(Rect(0, 0, width, height));
  return context->makeImage();
}

// Adds a layer with this frame to `parent` and returns it so the test can set more. With no
// colour, the layer has no background fill.
std::shared_ptr<Layer> Sublayer(Layer& parent, const Rect& frame,
                                std::optional<Color> background = std::nullopt) {
  auto layer = Layer::create();
  layer->setFrame(frame);
  layer->setBackgroundColor(background);
  parent.addSublayer(layer);
  return layer;
}

using platform::testing::Near;

}  // namespace

TEST_CASE("layer render draws a tree of gradient, image, faded, clipped and GL layers") {
  auto root = Layer::create();
  root->setBounds(Rect(0, 0, 24, 10));
  root->setBackgroundColor(Color{1, 1, 1, 1});

  // Red to blue across the 8 points, left to right, at mid height.
  auto gradient = platform::GradientLayer::create();
  gradient->setFrame(Rect(0, 0, 8, 10));
  gradient->setColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
  gradient->setStartPoint({0, 0.5});
  gradient->setEndPoint({1, 0.5});
  root->addSublayer(gradient);

  auto image = Sublayer(*root, Rect(8, 0, 4, 4));
  image->setContents(SolidImage(2, 2, {0, 1, 0, 1}));
  // A 2 × 2 image in a 4 × 4 frame at x = 8, centred: 8 + (4 − 2) × 0.5 = 9, so it covers pixels x
  // 9–10 and y 1–2.
  image->setContentsGravity("center");

  // Black at half opacity with a red child: faded as one, the child does not mix with black.
  auto faded = Sublayer(*root, Rect(12, 0, 4, 4), Color{0, 0, 0, 1});
  // As a group at 0.5 over white, red gives (1, 0.5, 0.5) = 0xFF8080 and black gives 0x808080. The
  // pixels at x 13 and 15 check both.
  faded->setOpacity(0.5);
  Sublayer(*faded, Rect(0, 0, 2, 4), Color{1, 0, 0, 1});

  // Bounds not at the origin: sublayer frames are in the shifted space, and the clip holds.
  auto clipped = Sublayer(*root, Rect(16, 0, 4, 4));
  // With the bounds origin at (10, 10), the frame (10, 10, 2, 2) falls on the layer's top-left
  // corner, which is root pixel (16, 0).
  clipped->setBounds(Rect(10, 10, 4, 4));
  clipped->setMasksToBounds(true);
  Sublayer(*clipped, Rect(10, 10, 2, 2), Color{0, 0, 1, 1});
  // This child starts at root (18, 2) and is 50 points wide, but the clip stops it at x = 20. So
  // pixel (19, 3) is red and (20, 3) is white.
  Sublayer(*clipped, Rect(12, 12, 50, 50), Color{1, 0, 0, 1});

  // Drawn after the gradient, over it; GL frame rows are top-down already.
  auto gl = Sublayer(*root, Rect(0, 6, 2, 2));
  // The test expects the first row of bytes at y = 6 and the second at y = 7, with no flip.
  auto frame = std::make_shared<platform::GLFrame>(
      2, 2,
      std::vector<uint8_t>{255, 255, 0, 255, 255, 255, 0, 255,  //
                           0, 255, 255, 255, 0, 255, 255, 255});

  auto hidden = Sublayer(*root, Rect(20, 6, 4, 4), Color{0, 0, 0, 1});
  // The hidden layer returns before it draws, so (21, 7) keeps the root's white.
  hidden->setHidden(true);

  platform::LayerRenderer renderer(
      [&](const Layer& layer) -> std::shared_ptr<const platform::GLFrame> {
        // Only the GL layer gets a frame; null for any other layer lets it draw as usual.
        return &layer == gl.get() ? frame : nullptr;
      });
  auto rendered = renderer.renderImage(*root);
  REQUIRE(rendered);
  // At scale 1, the pixel size equals the root's bounds, 24 × 10.
  REQUIRE(rendered->pixelWidth() == 24);
  REQUIRE(rendered->pixelHeight() == 10);

  struct Expected {
    const char* what;
    int x, y;
    uint32_t rgba;
  };
  // At x = 0, the pixel centre 0.5 of 8 gives t = 1/16, so red ≈ 239 (0xEF) and blue ≈ 16 (0x10).
  // At x = 7, t = 15/16 mirrors this.
  const Expected expected[] = {
      {"gradient start", 0, 2, 0xEF0010FF},       {"gradient end", 7, 9, 0x1000EFFF},
      {"image centred", 9, 1, 0x00FF00FF},        {"image centred", 10, 2, 0x00FF00FF},
      {"beside the image", 8, 0, 0xFFFFFFFF},     {"beside the image", 11, 3, 0xFFFFFFFF},
      {"faded child", 13, 2, 0xFF8080FF},         {"faded background", 15, 2, 0x808080FF},
      {"clipped first child", 16, 0, 0x0000FFFF}, {"clipped second child", 19, 3, 0xFF0000FF},
      {"outside the clip", 20, 3, 0xFFFFFFFF},    {"GL frame top row", 1, 6, 0xFFFF00FF},
      {"GL frame bottom row", 0, 7, 0x00FFFFFF},  {"hidden layer", 21, 7, 0xFFFFFFFF},
  };
  for (const Expected& e : expected) {
    CAPTURE(std::string(e.what));
    CAPTURE(e.x);
    CAPTURE(e.y);
    CHECK(Near(rendered->rgbaAt(e.x, e.y), e.rgba));
  }

  SUBCASE("scale multiplies the pixels") {
    // Pixel (19, 3) is point (9.5, 1.5), inside the centred image. Pixel (17, 1) is point (8.5,
    // 0.5), beside it.
    auto doubled = renderer.renderImage(*root, 2);
    REQUIRE(doubled);
    CHECK(doubled->pixelWidth() == 48);
    CHECK(doubled->scale() == 2);
    CHECK(Near(doubled->rgbaAt(19, 3), 0x00FF00FF));
    CHECK(Near(doubled->rgbaAt(17, 1), 0xFFFFFFFF));
  }
  SUBCASE("empty layers give no image") {
    CHECK_FALSE(renderer.renderImage(*Layer::create()));
    // Zero fails the check that the scale is positive, so renderImage returns null before making
    // any context.
    CHECK_FALSE(renderer.renderImage(*root, 0));
  }
}

TEST_CASE("layer render places contents by gravity") {
  const Rect bounds(10, 20, 8, 4);
  struct Case {
    const char* gravity;
    platform::Size content;
    Rect expected;
  };
  // The bounds are (10, 20, 8, 4) and the content is 2 × 2. Centre gives 10 + 6 × 0.5 = 13 and 20
  // + 2 × 0.5 = 21. resizeAspect scales by min(4, 2) = 2 to 4 × 4 at x = 12. resizeAspectFill
  // scales by 4 to 8 × 8 at y = 20 + (4 − 8) / 2 = 18.
  const Case cases[] = {
      {"resize", {2, 2}, bounds},
      {"unknown", {2, 2}, bounds},
      {"center", {2, 2}, Rect(13, 21, 2, 2)},
      {"topLeft", {2, 2}, Rect(10, 20, 2, 2)},
      {"bottomRight", {2, 2}, Rect(16, 22, 2, 2)},
      {"top", {2, 2}, Rect(13, 20, 2, 2)},
      {"left", {2, 2}, Rect(10, 21, 2, 2)},
      {"resizeAspect", {2, 2}, Rect(12, 20, 4, 4)},
      {"resizeAspectFill", {2, 2}, Rect(10, 18, 8, 8)},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.gravity));
    CHECK(platform::LayerRenderer::contentsRect(c.gravity, c.content, bounds) == c.expected);
  }
}

namespace {

// Counts the pixels of a rectangle of the image for which the predicate on straight RGBA holds.
template <typename Predicate>
int CountPixels(const platform::Image& image, const Rect& area, Predicate predicate) {
  int count = 0;
  // The int casts truncate, so the areas here use whole-number edges.
  for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
    for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
      if (predicate(image.rgbaAt(x, y))) ++count;
    }
  }
  return count;
}

// Unpacks 0xRRGGBBAA: red is the top byte.
int Red(uint32_t rgba) { return int(rgba >> 24); }
int Green(uint32_t rgba) { return int((rgba >> 16) & 0xFF); }
int Blue(uint32_t rgba) { return int((rgba >> 8) & 0xFF); }

}  // namespace

TEST_CASE("layer render draws text layers above gradients and images") {
  // A gradient backdrop, an image on it, and a text layer over both, as a label over a card.
  auto root = platform::GradientLayer::create();
  root->setBounds(Rect(0, 0, 120, 40));
  root->setColors({{0, 0, 0.5, 1}, {0, 0, 1, 1}});
  auto image = Sublayer(*root, Rect(0, 0, 20, 40));
  image->setContents(SolidImage(4, 4, {0, 1, 0, 1}));
  auto text = platform::TextLayer::create();
  text->setFrame(Rect(30, 0, 90, 40));
  text->setString("Hello");
  text->setFont({"DejaVu Sans", 20, true});
  text->setForegroundColor({1, 1, 1, 1});
  text->setAlignment(platform::TextAlignment::kCenter);
  text->setCentersVertically(true);
  root->addSublayer(text);

  auto rendered = platform::LayerRenderer().renderImage(*root);
  REQUIRE(rendered);
  // All three channels above 200 count as white. The blue gradient and the green image each have a
  // channel near 0, so only the text's ink qualifies.
  auto white = [](uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; };
  // The text shows in white over the blue gradient, inside its own frame, and nowhere else.
  CHECK(CountPixels(*rendered, Rect(30, 0, 90, 40), white) > 40);
  CHECK(CountPixels(*rendered, Rect(0, 0, 30, 40), white) == 0);
  // Centred: the ink sits clear of the frame's edges on every side.
  CHECK(CountPixels(*rendered, Rect(30, 0, 90, 8), white) == 0);
  CHECK(CountPixels(*rendered, Rect(30, 32, 90, 8), white) == 0);
  CHECK(CountPixels(*rendered, Rect(30, 0, 10, 40), white) == 0);
  CHECK(CountPixels(*rendered, Rect(110, 0, 10, 40), white) == 0);
  // The image and the gradient are untouched around the text.
  CHECK(Near(rendered->rgbaAt(10, 20), 0x00FF00FF));
  CHECK(Near(rendered->rgbaAt(25, 1), 0x000082FF));
  CHECK(Near(rendered->rgbaAt(25, 38), 0x0000FCFF));

  SUBCASE("a clipping text layer ends at its bounds") {
    // In clipping mode, left aligned, the long line runs past the 40-point frame. The own-drawing
    // clip must cut it at x = 70.
    text->setLineBreakMode(platform::LineBreakMode::kClipping);
    text->setAlignment(platform::TextAlignment::kLeft);
    text->setFrame(Rect(30, 0, 40, 40));
    text->setString("Hello there, a rather long line of text");
    auto clipped = platform::LayerRenderer().renderImage(*root);
    CHECK(CountPixels(*clipped, Rect(30, 0, 40, 40), white) > 40);
    CHECK(CountPixels(*clipped, Rect(70, 0, 50, 40), white) == 0);
  }
  SUBCASE("a text layer that cannot fit its text truncates it") {
    text->setString("Hello there, a rather long line of text");
    // Without clipping mode, the test checks only that the ink stays inside the frame and that
    // some ink shows.
    auto cut = platform::LayerRenderer().renderImage(*root);
    // Still nothing spills outside the frame.
    CHECK(CountPixels(*cut, Rect(0, 0, 30, 40), white) == 0);
    CHECK(CountPixels(*cut, Rect(30, 0, 90, 40), white) > 40);
  }
}

TEST_CASE("layer render clips to mask layers and places transformed sublayers") {
  auto root = Layer::create();
  root->setBounds(Rect(0, 0, 40, 20));
  root->setBackgroundColor(Color{1, 1, 1, 1});

  // Red, masked by a layer whose left half is opaque: only that half shows, sublayers too.
  auto masked = Sublayer(*root, Rect(0, 0, 20, 20), Color{1, 0, 0, 1});
  Sublayer(*masked, Rect(0, 15, 20, 5), Color{0, 0, 1, 1});
  auto mask = Layer::create();
  // The mask covers the left 10 of the red layer's 20 points, so x = 5 shows and x = 15 does not.
  mask->setFrame(Rect(0, 0, 10, 20));
  mask->setBackgroundColor(Color{0, 0, 0, 1});
  masked->setMask(mask);
  // Setting a mask does not make it a sublayer.
  CHECK(mask->superlayer() == nullptr);
  // A layer cannot be its own mask; the call throws.
  CHECK_THROWS_AS(masked->setMask(masked), platform::Exception);

  // A 10 x 2 bar turned a quarter about its centre (30, 10): it stands upright.
  auto bar = Sublayer(*root, Rect(25, 9, 10, 2), Color{0, 1, 0, 1});
  // Turned about its centre (30, 10), the bar spans about x 29–31 and y 5–15. That is why (30, 6)
  // and (30, 13) are green and (26, 10) is white.
  bar->setTransform(platform::AffineTransform::rotation(M_PI / 2));

  auto rendered = platform::LayerRenderer().renderImage(*root);
  REQUIRE(rendered);
  struct Expected {
    const char* what;
    int x, y;
    uint32_t rgba;
  };
  const Expected expected[] = {
      {"inside the mask", 5, 5, 0xFF0000FF},
      {"sublayer inside the mask", 5, 17, 0x0000FFFF},
      {"outside the mask", 15, 5, 0xFFFFFFFF},
      {"sublayer outside the mask", 15, 17, 0xFFFFFFFF},
      {"turned bar, top", 30, 6, 0x00FF00FF},
      {"turned bar, bottom", 30, 13, 0x00FF00FF},
      {"where the bar lay unturned", 26, 10, 0xFFFFFFFF},
  };
  for (const Expected& e : expected) {
    CAPTURE(std::string(e.what));
    CHECK(Near(rendered->rgbaAt(e.x, e.y), e.rgba));
  }

  SUBCASE("a half-transparent mask lets half through") {
    // Half alpha in the mask keeps half the red: red at 0.5 over white is 0xFF8080.
    mask->setBackgroundColor(Color{0, 0, 0, 0.5});
    auto half = platform::LayerRenderer().renderImage(*root);
    CHECK(Near(half->rgbaAt(5, 5), 0xFF8080FF));
    CHECK(Near(half->rgbaAt(15, 5), 0xFFFFFFFF));
  }
}

TEST_CASE("layer render: faded and masked layers that draw nothing change no pixel") {
  auto root = Layer::create();
  root->setBounds(Rect(0, 0, 20, 20));
  root->setBackgroundColor(Color{1, 1, 1, 1});
  Sublayer(*root, Rect(0, 0, 10, 20), Color{1, 0, 0, 1});
  // The picture before the idle layers are added, for the exact comparison below.
  const auto before = platform::LayerRenderer().renderImage(*root);
  REQUIRE(before);

  // An idle ripple: a shape layer with no path under a circular mask, and a faded empty layer.
  auto ripple = platform::ShapeLayer::create();
  ripple->setFrame(Rect(0, 0, 20, 20));
  ripple->setFillColor(Color{0, 0, 1, 1});
  auto circle = platform::ShapeLayer::create();
  circle->setFrame(Rect(0, 0, 20, 20));
  circle->setFillColor(Color{1, 1, 1, 1});
  circle->setPath(platform::ShapePath::roundedRect(Rect(0, 0, 20, 20), 10));
  ripple->setMask(circle);
  root->addSublayer(ripple);
  Sublayer(*root, Rect(0, 0, 20, 20))->setOpacity(0.5);

  const auto after = platform::LayerRenderer().renderImage(*root);
  REQUIRE(after);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      CAPTURE(x);
      CAPTURE(y);
      // Exact equality, not Near: a layer skipped as drawing nothing must not change a pixel even
      // by rounding.
      REQUIRE(after->rgbaAt(x, y) == before->rgbaAt(x, y));
    }
  }

  SUBCASE("the same layers draw once they have something to show") {
    // A full-square path gives the ripple something to draw. The circular mask then shows blue at
    // the centre and hides the corner, where the red layer beneath shows.
    ripple->setPath(platform::ShapePath::roundedRect(Rect(0, 0, 20, 20), 0));
    auto shown = platform::LayerRenderer().renderImage(*root);
    CHECK(Near(shown->rgbaAt(10, 10), 0x0000FFFF));
    CHECK(Near(shown->rgbaAt(0, 0), 0xFF0000FF));  // outside the circle
  }

  SUBCASE("a mask that draws nothing still hides its layer, faded or not") {
    for (const double opacity : {1.0, 0.5}) {
      CAPTURE(opacity);
      auto empty = Layer::create();
      empty->setFrame(Rect(0, 0, 20, 20));
      empty->setOpacity(opacity);
      // The front sublayer is the red half. A mask that puts nothing down, composited as
      // DestinationIn, clears it at either opacity, so (5, 5) shows white.
      root->sublayers().front()->setMask(empty);
      auto hidden = platform::LayerRenderer().renderImage(*root);
      CHECK(Near(hidden->rgbaAt(5, 5), 0xFFFFFFFF));
    }
  }
}

TEST_CASE("layer render shows the contents rectangle and, on request, presentation values") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  // Four 4-pixel rows: red, green, blue, white.
  auto context = platform::BitmapContext::createRGB(4, 16);
  const Color rows[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    context->setFillColor(rows[i]);
    context->fillRect(Rect(0, i * 4, 4, 4));
  }
  auto root = Layer::create();
  std::shared_ptr<Layer> sprite;
  {
    platform::TransactionScope still;
    platform::Transaction::setDisableActions(true);
    root->setBounds(Rect(0, 0, 8, 8));
    sprite = Sublayer(*root, Rect(0, 0, 8, 8));
    sprite->setContents(context->makeImage());
    // The rectangle picks 0.5 to 0.75 of the height: pixel rows 8–11, the blue band, stretched
    // over the 8 × 8 frame.
    sprite->setContentsRect(Rect(0, 0.5, 1, 0.25));
  }

  platform::LayerRenderer model;
  CHECK(Near(model.renderImage(*root)->rgbaAt(4, 4), 0x0000FFFF));

  // Discrete steps through the rows; the model stays on the third.
  auto steps = platform::KeyframeAnimation::withKeyPath(platform::kLayerContentsRectKey);
  std::vector<platform::Value> values;
  for (int i = 0; i < 4; ++i) {
    // Value i picks the i-th quarter of the height, so the animation steps through the four bands
    // in turn.
    values.push_back(platform::Value(platform::Value::Array{0.0, i * 0.25, 1.0, 0.25}));
  }
  steps->setValues(values);
  steps->setCalculationMode(platform::KeyframeCalculation::kDiscrete);
  steps->setDuration(1);
  sprite->addAnimation(steps, "steps");
  platform::LayerRenderer presented;
  presented.setDrawsPresentation(true);
  const uint32_t expected[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
  for (int i = 0; i < 4; ++i) {
    CAPTURE(i);
    // The times add up to 0.1, 0.35, 0.6 and 0.85 s, one in each quarter of the one-second
    // discrete run, so step i is showing.
    time.advanceSeconds(i == 0 ? 0.1 : 0.25);
    CHECK(Near(presented.renderImage(*root)->rgbaAt(4, 4), expected[i]));
    CHECK(Near(model.renderImage(*root)->rgbaAt(4, 4), 0x0000FFFF));
  }

  // Sublayers are placed by their presented positions.
  auto move = platform::BasicAnimation::withKeyPath(platform::kLayerPositionKey);
  move->setFromValue(platform::Value(platform::Value::Array{-4.0, 4.0}));
  // Equal from and to values over 10 s hold the presented position fixed while the render runs.
  move->setToValue(platform::Value(platform::Value::Array{-4.0, 4.0}));
  move->setDuration(10);
  sprite->removeAllAnimations();
  sprite->addAnimation(move, "move");
  // The presented position moves the sprite off pixel (4, 4). The root has no background, so that
  // pixel stays 0, fully transparent, while the model render still shows blue.
  CHECK(presented.renderImage(*root)->rgbaAt(4, 4) == 0);
  CHECK(Near(model.renderImage(*root)->rgbaAt(4, 4), 0x0000FFFF));
}
