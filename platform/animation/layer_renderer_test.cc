#include "platform/animation/layer_renderer.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/animation/gradient_layer.h"
#include "platform/animation/layer.h"
#include "platform/gl/gl_frame.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"

namespace {

using platform::Color;
using platform::Layer;
using platform::Rect;

std::shared_ptr<platform::Image> SolidImage(int width, int height, const Color& color) {
  auto context = platform::BitmapContext::createRGB(width, height);
  context->setFillColor(color);
  context->fillRect(Rect(0, 0, width, height));
  return context->makeImage();
}

std::shared_ptr<Layer> Sublayer(Layer& parent, const Rect& frame,
                                std::optional<Color> background = std::nullopt) {
  auto layer = Layer::create();
  layer->setFrame(frame);
  layer->setBackgroundColor(background);
  parent.addSublayer(layer);
  return layer;
}

// Whether the pixel's straight RGBA (0xRRGGBBAA) is within 3 of the expected on every channel.
bool Near(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 3) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST_CASE("layer render draws a tree of gradient, image, faded, clipped and GL layers") {
  auto root = Layer::create();
  root->setBounds(Rect(0, 0, 24, 10));
  root->setBackgroundColor(Color{1, 1, 1, 1});

  auto gradient = platform::GradientLayer::create();
  gradient->setFrame(Rect(0, 0, 8, 10));
  gradient->setColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
  gradient->setStartPoint({0, 0.5});
  gradient->setEndPoint({1, 0.5});
  root->addSublayer(gradient);

  auto image = Sublayer(*root, Rect(8, 0, 4, 4));
  image->setContents(SolidImage(2, 2, {0, 1, 0, 1}));
  image->setContentsGravity("center");

  // Black at half opacity with a red child: faded as one, the child does not mix with black.
  auto faded = Sublayer(*root, Rect(12, 0, 4, 4), Color{0, 0, 0, 1});
  faded->setOpacity(0.5);
  Sublayer(*faded, Rect(0, 0, 2, 4), Color{1, 0, 0, 1});

  // Bounds not at the origin: sublayer frames are in the shifted space, and the clip holds.
  auto clipped = Sublayer(*root, Rect(16, 0, 4, 4));
  clipped->setBounds(Rect(10, 10, 4, 4));
  clipped->setMasksToBounds(true);
  Sublayer(*clipped, Rect(10, 10, 2, 2), Color{0, 0, 1, 1});
  Sublayer(*clipped, Rect(12, 12, 50, 50), Color{1, 0, 0, 1});

  // Drawn after the gradient, over it; GL frame rows are top-down already.
  auto gl = Sublayer(*root, Rect(0, 6, 2, 2));
  auto frame = std::make_shared<platform::GLFrame>(
      2, 2,
      std::vector<uint8_t>{255, 255, 0, 255, 255, 255, 0, 255,  //
                           0, 255, 255, 255, 0, 255, 255, 255});

  auto hidden = Sublayer(*root, Rect(20, 6, 4, 4), Color{0, 0, 0, 1});
  hidden->setHidden(true);

  platform::LayerRenderer renderer(
      [&](const Layer& layer) -> std::shared_ptr<const platform::GLFrame> {
        return &layer == gl.get() ? frame : nullptr;
      });
  auto rendered = renderer.renderImage(*root);
  REQUIRE(rendered);
  REQUIRE(rendered->pixelWidth() == 24);
  REQUIRE(rendered->pixelHeight() == 10);

  struct Expected {
    const char* what;
    int x, y;
    uint32_t rgba;
  };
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
    auto doubled = renderer.renderImage(*root, 2);
    REQUIRE(doubled);
    CHECK(doubled->pixelWidth() == 48);
    CHECK(doubled->scale() == 2);
    CHECK(Near(doubled->rgbaAt(19, 3), 0x00FF00FF));
    CHECK(Near(doubled->rgbaAt(17, 1), 0xFFFFFFFF));
  }
  SUBCASE("empty layers give no image") {
    CHECK_FALSE(renderer.renderImage(*Layer::create()));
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
