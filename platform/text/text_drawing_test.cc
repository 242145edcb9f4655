/*
 * Checks measuring, drawing and line layout against real font faces. The first tests draw straight
 * into raw ARGB32 pixels and check that ink stays inside the measured line box and sits relative
 * to the baseline as the descender gives it. The later tests draw through BitmapContext. They
 * cover ink bounds in a colour context, a context flipped to a y-up model that must match the
 * plain one byte for byte, and clipping by a block's rectangle. A last test runs the same work on
 * four threads and on the main thread and expects identical results.
 */
#include "platform/text/text_drawing.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/text/font_registry.h"
#include "platform/text/text_block.h"
#include "platform/text/text_layout.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

TEST_CASE("Text lines are measured and drawn with real font faces") {
  const TextFont font{"DejaVu Sans", 16, false};
  const Size one = TextDrawing::measure("W", font);
  const Size three = TextDrawing::measure("WWW", font);
  CHECK(one.width > 8);
  // The test expects three of the same letter to measure exactly three times one, so the shaped
  // advances must add up with nothing between the repeated glyphs.
  CHECK(three.width == doctest::Approx(one.width * 3));
  // The line height follows the size, not the text.
  CHECK(one.height == three.height);
  CHECK(one.height > 16);
  // Advances scale with the point size, so doubling the size doubles the width of the same text.
  CHECK(TextDrawing::measure("WWW", TextFont{"DejaVu Sans", 32, false}).width ==
        doctest::Approx(three.width * 2));
  CHECK(TextDrawing::measure("", font).width == 0);

  const int width = 64, height = 32;
  // Four bytes per ARGB32 pixel and no row padding: 64 pixels give a 256-byte row, which is also
  // what Cairo's stride for that width allows.
  std::vector<uint8_t> pixels(width * height * 4, 0);
  REQUIRE(TextDrawing::draw(pixels.data(), width, height, width * 4, "W", font, Color{0, 0, 1, 1},
                            Point{4, 4}));
  int inked = 0, outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &pixels[(y * width + x) * 4];
      if (p[3] == 0) continue;
      // Measured width and height are fractional and antialiased edges spill into the pixel
      // holding the edge, so the box reaches one pixel past each far edge.
      const bool inBox = x >= 4 && x < 4 + one.width + 1 && y >= 4 && y < 4 + one.height + 1;
      (inBox ? inked : outside)++;
      CHECK(p[0] == p[3]);  // premultiplied blue only: B equals alpha, R and G stay 0
      CHECK(p[2] == 0);
    }
  }
  CHECK(inked > 20);
  CHECK(outside == 0);
  // A row of 8 bytes is shorter than Cairo's stride for 64 pixels, so draw rejects the layout and
  // returns false.
  CHECK_FALSE(TextDrawing::draw(pixels.data(), width, height, 8, "W", font, Color{}, Point{}));
}

// The lowest row with ink of a line drawn with its box's top at y = 0.
int LowestInkedRow(std::string_view text, const TextFont& font) {
  // The line box's top is at y = 0, so the returned row is also the ink's depth below the top of
  // the box. It is -1 when nothing is inked.
  const int width = 64, height = 64;
  std::vector<uint8_t> pixels(width * height * 4, 0);
  REQUIRE(TextDrawing::draw(pixels.data(), width, height, width * 4, text, font, Color{0, 0, 0, 1},
                            Point{2, 0}));
  int lowest = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[(y * width + x) * 4 + 3] != 0) lowest = y;
    }
  }
  return lowest;
}

TEST_CASE("A font's descender is the part of its line box below the baseline") {
  const TextFont font{"DejaVu Sans", 20, false};
  const double descender = TextDrawing::descender(font);
  CHECK(descender < 0);
  CHECK(TextDrawing::descender(TextFont{"DejaVu Sans", 40, false}) ==
        doctest::Approx(descender * 2));
  // The baseline sits |descender| above the bottom of the line box: "x" stays on it, the tail
  // of "g" goes below it but not past the box.
  const double baseline = TextDrawing::measure("g", font).height + descender;
  CHECK(LowestInkedRow("x", font) <= baseline);
  const int tail = LowestInkedRow("g", font);
  // The tail of "g" must reach more than a pixel past the baseline, so antialiasing on the
  // baseline itself cannot pass the check.
  CHECK(tail > baseline + 1);
  // The bottom of the line box is baseline - descender; one pixel of slack is allowed for the
  // antialiased edge.
  CHECK(tail < baseline - descender + 1);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The inked pixels of a context, split by whether they fall in a box of whole pixels.
struct Ink {
  int inside = 0;
  int outside = 0;
  // Inked pixels with colour other than the expected channel.
  int offColour = 0;
};

// The box is half-open, from minX and minY inclusive to maxX and maxY exclusive. Each pixel is
// read as a native-endian ARGB32 word, with alpha in the top byte and blue in the lowest.
Ink CountInk(const BitmapContext& context, int minX, int minY, int maxX, int maxY) {
  Ink ink;
  const auto bytes = context.bytes();
  for (int y = 0; y < context.height(); ++y) {
    for (int x = 0; x < context.width(); ++x) {
      uint32_t pixel;
      // Rows are stepped by bytesPerRow, not width * 4, so any padding at the end of a row is
      // skipped.
      std::memcpy(&pixel, &bytes[y * context.bytesPerRow() + x * 4], 4);
      if ((pixel >> 24) == 0) continue;
      const bool in = x >= minX && x < maxX && y >= minY && y < maxY;
      (in ? ink.inside : ink.outside)++;
      // Green drawn premultiplied: red and blue stay zero.
      if (((pixel >> 16) & 0xFF) != 0 || (pixel & 0xFF) != 0) ++ink.offColour;
    }
  }
  return ink;
}

TEST_CASE("text drawn into a bitmap inks its measured box and nothing outside it") {
  auto bundle = Bundle::bundleWithPath(krv_testing::RepoRoot() + "/resources");
  REQUIRE(bundle);
  // The bundle font has to be registered before a TextFont naming "Tessly-Bold" can resolve to a
  // face.
  REQUIRE(FontRegistry::registerFont(*bundle, "Tessly-Bold"));
  struct Case {
    const char* text;
    TextFont font;
    Point origin;
  };
  const Case cases[] = {
      {"Hello, world", {"DejaVu Sans", 20, false}, {7.5, 5.25}},
      {"AVATAR Tokyo jig", {"Tessly-Bold", 23, false}, {3, 11.6}},
      {"\u00e9t\u00e9 gar\u00e7on", {"DejaVu Serif", 18.5, false}, {20.2, 0}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.text));
    auto context = BitmapContext::createRGB(320, 60);
    context->setFillColor({0, 1, 0, 1});
    context->drawText(c.text, c.font, c.origin);
    const Size size = TextDrawing::measure(c.text, c.font);
    // The origins are fractional. Flooring the start and ceiling the end puts partly covered edge
    // pixels inside the box.
    const Ink ink = CountInk(*context, static_cast<int>(std::floor(c.origin.x)),
                             static_cast<int>(std::floor(c.origin.y)),
                             static_cast<int>(std::ceil(c.origin.x + size.width)),
                             static_cast<int>(std::ceil(c.origin.y + size.height)));
    CHECK(ink.inside > 100);
    CHECK(ink.outside == 0);
    CHECK(ink.offColour == 0);
  }
}

TEST_CASE("text in a context whose y axis runs up is drawn upright in the same place") {
  const int width = 160, height = 70;
  const TextFont font{"DejaVu Sans", 15, false};
  auto plain = BitmapContext::createRGB(width, height);
  auto flipped = BitmapContext::createRGB(width, height);
  // The flip a y-up drawing model sets up: the bitmap's bottom edge becomes y = 0.
  flipped->translate(0, height);
  flipped->scale(1, -1);

  SUBCASE("one line, its origin the top-left corner as seen") {
    plain->drawText("Flip gq", font, {10, 12});
    flipped->drawText("Flip gq", font, {10, height - 12});
  }
  SUBCASE("a wrapped block, its rectangle's top edge the one nearer the bitmap's top") {
    TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::kWordWrapping;
    style.alignment = TextAlignment::kRight;
    TextBlock::draw(*plain, "upright lines stacked down", style, Rect(5, 8, 120, 50), false);
    TextBlock::draw(*flipped, "upright lines stacked down", style,
                    Rect(5, height - 8 - 50, 120, 50), false);
  }
  const auto expected = plain->bytes();
  const auto actual = flipped->bytes();
  CHECK(CountInk(*plain, 0, 0, width, height).inside > 100);
  // Both contexts must hold identical bytes, so the flipped drawing must land on the same pixels,
  // not merely near them.
  CHECK(std::equal(expected.begin(), expected.end(), actual.begin(), actual.end()));
}

TEST_CASE("a clipped block is cut at its rectangle") {
  auto context = BitmapContext::createRGB(200, 60);
  TextStyle style;
  style.font = TextFont{"DejaVu Sans", 16, false};
  style.color = {0, 1, 0, 1};
  style.lineBreakMode = LineBreakMode::kClipping;
  const Rect rect(10, 10, 60, 30);
  // The default style shows one line. Twelve W's of more than 8 points each exceed the 60-point
  // width, so the clip alone keeps the ink inside.
  TextBlock::draw(*context, "WWWWWWWWWWWW", style, rect, false);
  const Ink ink = CountInk(*context, 10, 10, 70, 40);
  CHECK(ink.inside > 100);
  CHECK(ink.outside == 0);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Labels are measured and drawn on worker threads as well as on the main thread.
TEST_CASE("text is measured, broken and drawn on several threads at once") {
  const std::vector<TextFont> fonts{
      {"DejaVu Serif", 13, true}, {"DejaVu Sans Mono", 21, true}, {"DejaVu Sans", 9, false}};
  const std::string text = "AVAWA well-known \u00e9t\u00e9 words wrap";
  struct Result {
    std::vector<double> widths;
    std::vector<size_t> lineCounts;
    std::vector<std::vector<uint8_t>> pixels;
  };
  // Each thread and the reference run do the same thirty measurements, layouts and drawings in the
  // same order, so their vectors compare element by element.
  const auto work = [&] {
    Result result;
    for (int round = 0; round < 10; ++round) {
      for (const TextFont& font : fonts) {
        result.widths.push_back(TextDrawing::measure(text, font).width);
        result.lineCounts.push_back(
            TextLayout::lines(text, font, 80, LineBreakMode::kWordWrapping).size());
        auto context = BitmapContext::createRGB(120, 30);
        context->drawText(text, font, {2, 2});
        const auto bytes = context->bytes();
        result.pixels.emplace_back(bytes.begin(), bytes.end());
      }
    }
    return result;
  };
  std::vector<Result> results(4);
  std::vector<std::thread> threads;
  // The vector is sized before any thread starts, so each thread's reference to its own slot stays
  // valid until the joins.
  for (Result& result : results) threads.emplace_back([&] { result = work(); });
  for (std::thread& thread : threads) thread.join();
  const Result expected = work();
  // At 80 points the text wraps, so comparing line counts covers real line breaking.
  CHECK(expected.lineCounts.front() > 1);
  for (const Result& result : results) {
    CHECK(result.widths == expected.widths);
    CHECK(result.lineCounts == expected.lineCounts);
    CHECK(result.pixels == expected.pixels);
  }
}

}  // namespace
}  // namespace platform
