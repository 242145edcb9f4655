// Stroking, blend modes, text, image parts and resizable images in bitmap contexts.
#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/pixel_test_support.h"

namespace platform {
namespace {

uint32_t Pixel(const BitmapContext& context, int x, int y) {
  return context.makeImage()->rgbaAt(x, y);
}

using testing::Near;

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;

// Pixels of the image: a 2 x 2 red top-left, green top-right, blue bottom-left, white
// bottom-right quadrant layout of w x h pixels (each quadrant half the image).
std::shared_ptr<Image> Quadrants(int w, int h, double scale = 1) {
  auto context = BitmapContext::createRGB(w, h);
  context->setAntialias(false);
  const Color colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    context->setFillColor(colors[i]);
    context->fillRect(Rect((i % 2) * w / 2.0, (i / 2) * h / 2.0, w / 2.0, h / 2.0));
  }
  return context->makeImage(scale);
}

TEST_CASE("bitmap context strokes lines with width, caps, joins and dashes") {
  struct Case {
    const char* name;
    LineCap cap;
    std::vector<double> dash;
    // Pixel probes along and beside a horizontal line from x = 10 to x = 30 at y = 10.5,
    // and whether each is covered.
    std::vector<std::pair<std::pair<int, int>, bool>> probes;
  };
  const Case cases[] = {
      {"butt caps stop at the ends",
       LineCap::Butt,
       {},
       {{{10, 10}, true},
        {{29, 10}, true},
        {{8, 10}, false},
        {{31, 10}, false},
        {{20, 12}, true},
        {{20, 14}, false}}},
      {"square caps reach half the width past the ends",
       LineCap::Square,
       {},
       {{{8, 10}, true}, {{31, 10}, true}, {{6, 10}, false}, {{33, 10}, false}}},
      {"dashes leave gaps",
       LineCap::Butt,
       {5, 5},
       {{{11, 10}, true}, {{16, 10}, false}, {{21, 10}, true}, {{26, 10}, false}}},
      {"an unusable dash pattern strokes solid",
       LineCap::Butt,
       {-1, 5},
       {{{11, 10}, true}, {{16, 10}, true}, {{26, 10}, true}}},
      {"an all-zero dash pattern strokes solid", LineCap::Butt, {0, 0}, {{{16, 10}, true}}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto context = BitmapContext::createRGB(40, 20);
    context->setAntialias(false);
    context->setStrokeColor({1, 0, 0, 1});
    context->setLineWidth(5);
    context->setLineCap(c.cap);
    context->setLineDash(0, c.dash);
    context->moveTo(10, 10.5);
    context->lineTo(30, 10.5);
    context->strokePath();
    for (const auto& [point, covered] : c.probes) {
      // Through a named reference: clang before 16 cannot capture a structured binding.
      const auto& probe = point;
      CAPTURE(probe.first);
      CAPTURE(probe.second);
      CHECK(Near(Pixel(*context, point.first, point.second), covered ? kRed : kClear));
    }
    // The context is still usable after whatever pattern it was given.
    context->setFillColor({0, 0, 1, 1});
    context->fillRect(Rect(0, 0, 2, 2));
    CHECK(Near(Pixel(*context, 0, 0), kBlue));
  }
}

TEST_CASE("bitmap context blend modes combine with what is there") {
  // Opaque red on the left half, nothing on the right; then half-transparent green over all.
  struct Case {
    const char* name;
    BlendMode mode;
    uint32_t left, right;
  };
  const Case cases[] = {
      {"normal", BlendMode::Normal, 0x808000FF, 0x00FF0080},
      {"copy", BlendMode::Copy, 0x00FF0080, 0x00FF0080},
      {"clear", BlendMode::Clear, kClear, kClear},
      {"multiply", BlendMode::Multiply, 0x800000FF, 0x00FF0080},
      {"source in", BlendMode::SourceIn, 0x00FF0080, kClear},
      {"source atop keeps the alpha there", BlendMode::SourceAtop, 0x808000FF, kClear},
      {"destination in", BlendMode::DestinationIn, 0xFF000080, kClear},
      {"destination out", BlendMode::DestinationOut, 0xFF000080, kClear},
      // Green's hue at red's luminosity 0.3 (clipped into range: 0, 0.51, 0), half over red.
      {"color", BlendMode::Color, 0x804100FF, 0x00FF0080},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    auto context = BitmapContext::createRGB(10, 2);
    context->setFillColor({1, 0, 0, 1});
    context->fillRect(Rect(0, 0, 5, 2));
    context->setBlendMode(c.mode);
    context->setFillColor({0, 1, 0, 0.5});
    context->fillRect(Rect(0, 0, 10, 2));
    CHECK(Near(Pixel(*context, 1, 1), c.left));
    CHECK(Near(Pixel(*context, 8, 1), c.right));
  }
}

TEST_CASE("bitmap context stroke settings live in the graphics state") {
  auto context = BitmapContext::createRGB(20, 20);
  context->setAntialias(false);
  context->setStrokeColor({0, 1, 0, 1});
  context->setLineWidth(2);
  context->saveGState();
  context->setStrokeColor({1, 0, 0, 1});
  context->setLineWidth(8);
  context->restoreGState();
  context->strokeRect(Rect(5, 5, 10, 10));
  // Green, 2 wide, centred on the rectangle's edge: (4..6) covered, 8 not.
  CHECK(Near(Pixel(*context, 5, 10), kGreen));
  CHECK(Near(Pixel(*context, 4, 10), kGreen));
  CHECK(Near(Pixel(*context, 7, 10), kClear));
  CHECK(Near(Pixel(*context, 10, 10), kClear));

  SUBCASE("round joins and arcs") {
    auto round = BitmapContext::createRGB(20, 20);
    round->setAntialias(false);
    round->setStrokeColor({1, 0, 0, 1});
    round->setLineWidth(2);
    round->addArc({10, 10}, 6, 0, 2 * M_PI, true);
    round->strokePath();
    CHECK(Near(Pixel(*round, 16, 10), kRed));
    CHECK(Near(Pixel(*round, 10, 3), kRed));
    CHECK(Near(Pixel(*round, 10, 10), kClear));
    round->setFillColor({0, 0, 1, 1});
    round->addEllipseInRect(Rect(8, 8, 4, 4));
    round->fillPath();
    CHECK(Near(Pixel(*round, 10, 10), kBlue));
  }
}

TEST_CASE("bitmap context draws text through the transform in the fill colour") {
  auto context = BitmapContext::createRGB(120, 40);
  context->setFillColor({0, 0, 1, 1});
  context->translate(10, 5);
  TextFont font;
  font.pointSize = 24;
  context->drawText("HHHH", font, {0, 0});
  // Every inked pixel is blue, and they all lie right of and below the translated origin.
  int inked = 0, minX = 1000, minY = 1000;
  auto image = context->makeImage();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      const uint32_t p = image->rgbaAt(x, y);
      if ((p & 0xFF) < 128) continue;
      ++inked;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      CHECK(((p >> 24) & 0xFF) < 40);  // no red in the strokes
    }
  }
  CHECK(inked > 100);
  CHECK(minX >= 10);
  CHECK(minY >= 5);
  // Malformed UTF-8 neither breaks the context nor draws nothing.
  context->drawText("\xff\xfe", font, {60, 0});
  context->setFillColor({1, 0, 0, 1});
  context->fillRect(Rect(0, 0, 1, 1));  // still translated: at (10, 5)
  CHECK(Near(context->makeImage()->rgbaAt(10, 5), kRed));
}

TEST_CASE("bitmap context draws image parts and keeps the caps of resizable images") {
  auto image = Quadrants(4, 4);
  SUBCASE("a part is stretched alone, without its neighbours bleeding in") {
    auto context = BitmapContext::createRGB(10, 10);
    context->drawImagePart(*image, Rect(2, 0, 2, 2), Rect(0, 0, 10, 10));
    for (int i : {0, 5, 9}) CHECK(Near(Pixel(*context, i, i), kGreen));
    // A part outside the image draws nothing; one half outside draws its inside half.
    auto other = BitmapContext::createRGB(10, 10);
    other->drawImagePart(*image, Rect(8, 8, 2, 2), Rect(0, 0, 10, 10));
    CHECK(Near(Pixel(*other, 5, 5), kClear));
    other->drawImagePart(*image, Rect(-2, 0, 4, 2), Rect(0, 0, 8, 4));
    CHECK(Near(Pixel(*other, 1, 1), kClear));
    CHECK(Near(Pixel(*other, 6, 1), kRed));
  }
  SUBCASE("caps keep their size in points while the middle stretches") {
    // 2x image of 8 x 8 pixels (4 x 4 points) with 1-point caps on every side.
    auto resizable = Quadrants(8, 8, 2)->resizableWithCapInsets({1, 1, 1, 1});
    CHECK(resizable->isResizable());
    auto context = BitmapContext::createRGB(20, 20);
    context->setAntialias(false);
    context->drawImage(*resizable, Rect(0, 0, 20, 20));
    // Corners: one point of each quadrant's colour.
    CHECK(Near(Pixel(*context, 0, 0), kRed));
    CHECK(Near(Pixel(*context, 19, 0), kGreen));
    CHECK(Near(Pixel(*context, 0, 19), kBlue));
    // The middle stretches the image's middle 2 x 2 points (4 x 4 pixels): its own quadrants.
    CHECK(Near(Pixel(*context, 5, 5), kRed));
    CHECK(Near(Pixel(*context, 14, 5), kGreen));
    CHECK(Near(Pixel(*context, 5, 14), kBlue));
    // Too small for the caps: they shrink together and nothing is drawn outside.
    auto small = BitmapContext::createRGB(4, 4);
    small->setAntialias(false);
    small->drawImage(*Quadrants(8, 8)->resizableWithCapInsets({3, 3, 3, 3}), Rect(0, 0, 2, 2));
    CHECK(Near(Pixel(*small, 0, 0), kRed));
    CHECK(Near(Pixel(*small, 1, 1), 0xFFFFFFFF));
    CHECK(Near(Pixel(*small, 3, 3), kClear));
  }
  SUBCASE("caps that meet stretch the pixels at their seam over the middle") {
    // 4 x 4 points with 2-point caps on every side: nothing is left between them.
    auto meeting = Quadrants(4, 4)->resizableWithCapInsets({2, 2, 2, 2});
    auto context = BitmapContext::createRGB(20, 20);
    context->setAntialias(false);
    context->drawImage(*meeting, Rect(0, 0, 20, 20));
    CHECK(Near(Pixel(*context, 10, 1), kRed));  // the top-left quadrant's last column
    CHECK(Near(Pixel(*context, 1, 10), kRed));  // and last row
    CHECK(Near(Pixel(*context, 10, 10), kRed));
    CHECK(Near(Pixel(*context, 18, 10), kGreen));
    CHECK(Near(Pixel(*context, 10, 18), kBlue));
  }
}

}  // namespace
}  // namespace platform
