#include "platform/graphics/text_drawing.h"

#include <doctest/doctest.h>

#include <vector>

namespace platform {
namespace {

TEST_CASE("Text lines are measured and drawn with real font faces") {
  const TextFont font{"DejaVu Sans", 16, false};
  const Size one = TextDrawing::measure("W", font);
  const Size three = TextDrawing::measure("WWW", font);
  CHECK(one.width > 8);
  CHECK(three.width == doctest::Approx(one.width * 3));
  // The line height follows the size, not the text.
  CHECK(one.height == three.height);
  CHECK(one.height > 16);
  CHECK(TextDrawing::measure("WWW", TextFont{"DejaVu Sans", 32, false}).width ==
        doctest::Approx(three.width * 2));
  CHECK(TextDrawing::measure("", font).width == 0);

  const int width = 64, height = 32;
  std::vector<uint8_t> pixels(width * height * 4, 0);
  REQUIRE(TextDrawing::draw(pixels.data(), width, height, width * 4, "W", font, Color{0, 0, 1, 1},
                            Point{4, 4}));
  int inked = 0, outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &pixels[(y * width + x) * 4];
      if (p[3] == 0) continue;
      const bool inBox = x >= 4 && x < 4 + one.width + 1 && y >= 4 && y < 4 + one.height + 1;
      (inBox ? inked : outside)++;
      CHECK(p[0] == p[3]);  // premultiplied blue only: B equals alpha, R and G stay 0
      CHECK(p[2] == 0);
    }
  }
  CHECK(inked > 20);
  CHECK(outside == 0);
  CHECK_FALSE(TextDrawing::draw(pixels.data(), width, height, 8, "W", font, Color{}, Point{}));
}

// The lowest row with ink of a line drawn with its box's top at y = 0.
int LowestInkedRow(std::string_view text, const TextFont& font) {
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
  CHECK(tail > baseline + 1);
  CHECK(tail < baseline - descender + 1);
}

}  // namespace
}  // namespace platform
