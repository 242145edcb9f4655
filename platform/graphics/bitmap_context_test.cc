/*
 * Checks BitmapContext drawing pixel by pixel: transforms and saved graphics state, clipping,
 * global alpha and transparency layers, linear gradients, and alpha-only contexts over caller
 * memory. Most tests hand RunCases a list of draw callbacks with probe points. Each callback draws
 * into a fresh 8 x 8 RGB context without antialiasing, and each probe is read back through
 * makeImage. Cases that set no fill colour expect opaque black, so they rely on black being the
 * default fill.
 */
#include "platform/graphics/bitmap_context.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::BitmapContext;
using platform::Color;
using platform::Rect;

// Straight RGBA of one pixel as four 0..255 channels.
struct Rgba {
  int r, g, b, a;
};

Rgba PixelAt(const BitmapContext& context, int x, int y) {
  // rgbaAt packs red in the highest byte and alpha in the lowest, so 0xFF0000FF unpacks to {255,
  // 0, 0, 255}.
  uint32_t v = context.makeImage()->rgbaAt(x, y);
  return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

// Whether two pixels agree within `tolerance` on every channel.
bool Near(const Rgba& actual, const Rgba& expected, int tolerance = 2) {
  // The default tolerance of 2 absorbs rounding in drawn values, for example 127 against an
  // expected 128 for half alpha.
  return std::abs(actual.r - expected.r) <= tolerance &&
         std::abs(actual.g - expected.g) <= tolerance &&
         std::abs(actual.b - expected.b) <= tolerance &&
         std::abs(actual.a - expected.a) <= tolerance;
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// One scenario: a label for failure output, a callback that draws into the context, and probe
// points paired with the straight RGBA each must hold.
struct PixelCase {
  const char* name;
  std::function<void(BitmapContext&)> draw;
  std::vector<std::pair<std::pair<int, int>, Rgba>> expected;
};

// Every case gets its own context, so no transform, clip or colour carries over to the next.
// Antialiasing is off so rectangle edges fall on whole pixels. REQUIRE stops the test if the
// context cannot be made.
void RunCases(const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    CAPTURE(std::string(c.name));
    auto context = BitmapContext::createRGB(8, 8);
    REQUIRE(context);
    context->setAntialias(false);
    c.draw(*context);
    for (const auto& [point, rgba] : c.expected) {
      // Through a named reference: clang before 16 cannot capture a structured binding.
      const auto& probe = point;
      CAPTURE(probe.first);
      CAPTURE(probe.second);
      Rgba actual = PixelAt(*context, point.first, point.second);
      // Only red and alpha are captured, which is enough to tell the colours used here apart.
      CAPTURE(actual.r);
      CAPTURE(actual.a);
      CHECK(Near(actual, rgba));
    }
  }
}

}  // namespace

TEST_CASE("bitmap context transforms and graphics state") {
  RunCases({
      {"translate moves drawing",
       [](BitmapContext& c) {
         // The 2 x 2 rectangle lands on pixels x 2..3, y 3..4.
         c.translate(2, 3);
         c.fillRect(Rect(0, 0, 2, 2));
       },
       {{{2, 3}, kBlack}, {{3, 4}, kBlack}, {{1, 3}, kClear}, {{4, 3}, kClear}}},
      {"scale after translate scales about the new origin",
       [](BitmapContext& c) {
         // The scale applies after the translation, so the rectangle maps to 2 + 2 * 1 = 4 through
         // 2 + 2 * 2 = 6, covering pixels 4 and 5 only.
         c.translate(2, 2);
         c.scale(2, 2);
         c.fillRect(Rect(1, 1, 1, 1));
       },
       {{{4, 4}, kBlack}, {{5, 5}, kBlack}, {{3, 3}, kClear}, {{6, 6}, kClear}}},
      {"concat flips y so that the bottom row is drawn first",
       [](BitmapContext& c) {
         // This matrix maps y to 8 - y, so the first row of user space (0..1) becomes pixel row 7.
         c.concat({1, 0, 0, -1, 0, 8});
         c.fillRect(Rect(0, 0, 8, 1));
       },
       {{{0, 7}, kBlack}, {{0, 0}, kClear}}},
      {"a singular scale is refused",
       [](BitmapContext& c) {
         // The case expects pixel (0, 0) filled as usual, so a zero scale must leave the transform
         // unchanged rather than collapse the drawing.
         c.scale(0, 1);
         c.fillRect(Rect(0, 0, 1, 1));
       },
       {{{0, 0}, kBlack}}},
      {"restore brings back colour, transform and clip",
       [](BitmapContext& c) {
         c.saveGState();
         c.setFillColor({1, 0, 0, 1});
         c.translate(4, 4);
         c.clipToRect(Rect(0, 0, 1, 1));
         c.restoreGState();
         // The case expects the fill to land black at the untransformed origin with no clip, so
         // the extra restore must not disturb the state.
         c.restoreGState();  // unmatched: ignored
         c.fillRect(Rect(0, 0, 2, 2));
       },
       {{{0, 0}, kBlack}, {{1, 1}, kBlack}, {{4, 4}, kClear}}},
  });
  auto context = BitmapContext::createRGB(4, 4);
  // Translate then scale maps (1, 1) to (1 + 3 * 1, 2 + 3 * 1) = (4, 5).
  context->translate(1, 2);
  context->scale(3, 3);
  platform::AffineTransform t = context->transform();
  CHECK(t.apply({1, 1}).x == doctest::Approx(4));
  CHECK(t.apply({1, 1}).y == doctest::Approx(5));
}

TEST_CASE("bitmap context clipping") {
  RunCases({
      {"rectangle clip bounds a fill",
       [](BitmapContext& c) {
         // The clip covers pixels 2..4 in each direction, so (5, 5) stays clear.
         c.clipToRect(Rect(2, 2, 3, 3));
         c.fillRect(Rect(0, 0, 8, 8));
       },
       {{{2, 2}, kBlack}, {{4, 4}, kBlack}, {{1, 2}, kClear}, {{5, 5}, kClear}}},
      {"clips intersect",
       [](BitmapContext& c) {
         // The two clips intersect to x 2..4, leaving columns 2 and 3.
         c.clipToRect(Rect(0, 0, 4, 8));
         c.clipToRect(Rect(2, 0, 6, 8));
         c.fillRect(Rect(0, 0, 8, 8));
       },
       {{{2, 0}, kBlack}, {{3, 7}, kBlack}, {{1, 0}, kClear}, {{4, 0}, kClear}}},
      {"path clip keeps the triangle's half",
       [](BitmapContext& c) {
         // The triangle keeps pixels whose centres satisfy x + y < 8: (0, 6) gives 0.5 + 6.5 = 7
         // and is inside, while (6, 6) gives 13 and is outside.
         c.moveTo(0, 0);
         c.lineTo(8, 0);
         c.lineTo(0, 8);
         c.closePath();
         c.clipToPath();
         c.setFillColor({1, 0, 0, 1});
         c.fillRect(Rect(0, 0, 8, 8));
       },
       {{{1, 1}, kRed}, {{0, 6}, kRed}, {{6, 6}, kClear}, {{7, 3}, kClear}}},
      {"images are clipped too",
       [](BitmapContext& c) {
         // A 2 x 2 red image is stretched over the whole context, but the clip keeps only rows 0
         // and 1.
         auto red = BitmapContext::createRGB(2, 2);
         red->setFillColor({1, 0, 0, 1});
         red->fillRect(Rect(0, 0, 2, 2));
         c.clipToRect(Rect(0, 0, 8, 2));
         c.drawImage(*red->makeImage(), Rect(0, 0, 8, 8));
       },
       {{{5, 1}, kRed}, {{5, 2}, kClear}}},
  });
}

TEST_CASE("bitmap context alpha and transparency layers") {
  // Two overlapping half-alpha fills: separately the overlap gets 1 - 0.5 * 0.5 = 0.75 alpha;
  // in one transparency layer the overlap is drawn once, at 0.5.
  auto overlapping = [](BitmapContext& c) {
    c.setFillColor({1, 0, 0, 1});
    c.fillRect(Rect(0, 0, 6, 8));
    c.fillRect(Rect(2, 0, 6, 8));
  };
  RunCases({
      {"alpha fades fills",
       [](BitmapContext& c) {
         // Global alpha multiplies the colour's own alpha: 0.5 * 0.5 = 0.25, which is 64 of 255.
         c.setAlpha(0.5);
         c.setFillColor({1, 0, 0, 0.5});
         c.fillRect(Rect(0, 0, 8, 8));
       },
       {{{3, 3}, {255, 0, 0, 64}}}},
      {"alpha fades images",
       [](BitmapContext& c) {
         auto red = BitmapContext::createRGB(1, 1);
         red->setFillColor({1, 0, 0, 1});
         red->fillRect(Rect(0, 0, 1, 1));
         // An opaque image under alpha 0.5 comes out at 128.
         c.setAlpha(0.5);
         c.drawImage(*red->makeImage(), Rect(0, 0, 8, 8));
       },
       {{{3, 3}, {255, 0, 0, 128}}}},
      {"overlap without a layer",
       [&](BitmapContext& c) {
         c.setAlpha(0.5);
         overlapping(c);
       },
       {{{0, 0}, {255, 0, 0, 128}}, {{3, 0}, {255, 0, 0, 191}}}},
      {"overlap inside a layer",
       [&](BitmapContext& c) {
         c.setAlpha(0.5);
         // Inside the layer alpha reads 1, so both fills draw opaque and the overlap stays opaque.
         // The layer as a whole is composited at 0.5 when it ends, giving 128 everywhere,
         // including the overlap at x = 3.
         c.beginTransparencyLayer();
         CHECK(c.alpha() == 1);
         c.saveGState();  // left open: closed with the layer
         overlapping(c);
         c.endTransparencyLayer();
         c.endTransparencyLayer();  // unmatched: ignored
         // Ending the layer brings the alpha that was set before it back.
         CHECK(c.alpha() == 0.5);
       },
       {{{0, 0}, {255, 0, 0, 128}}, {{3, 0}, {255, 0, 0, 128}}, {{7, 0}, {255, 0, 0, 128}}}},
  });
}

TEST_CASE("bitmap context linear gradient") {
  const std::vector<platform::GradientStop> redToBlue{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  RunCases({
      {"interpolates between the stops",
       [&](BitmapContext& c) {
         // Pixels are sampled at their centres: pixel 0 sits at t = 0.5 / 8 = 0.0625, giving red
         // 0.9375 * 255 = 239 and blue 16. Pixel 4 sits at t = 0.5625, giving 112 and 143.
         c.drawLinearGradient({0, 0}, {8, 0}, redToBlue);
       },
       {{{0, 0}, {239, 0, 16, 255}}, {{7, 5}, {16, 0, 239, 255}}, {{4, 2}, {112, 0, 143, 255}}}},
      {"runs along a vertical line",
       [&](BitmapContext& c) {
         c.drawLinearGradient({0, 0}, {0, 8}, redToBlue);
       },
       {{{7, 0}, {239, 0, 16, 255}}, {{0, 7}, {16, 0, 239, 255}}}},
      {"extends past the ends",
       [&](BitmapContext& c) {
         // Pixel 0 lies before the start point and takes the first stop's pure red; pixel 7 lies
         // past the end and takes pure blue.
         c.drawLinearGradient({2, 0}, {6, 0}, redToBlue);
       },
       {{{0, 0}, kRed}, {{7, 0}, {0, 0, 255, 255}}}},
      {"without extension draws nothing beyond the ends",
       [&](BitmapContext& c) {
         // Pixel 2's centre is at t = 0.5 / 4 = 0.125, giving red 223 and blue 32.
         c.drawLinearGradient({2, 0}, {6, 0}, redToBlue, false);
       },
       {{{0, 0}, kClear}, {{7, 0}, kClear}, {{2, 0}, {223, 0, 32, 255}}}},
      {"three stops and a clip",
       [](BitmapContext& c) {
         c.clipToRect(Rect(0, 0, 8, 4));
         // Colours interpolate within each pair of stops. Pixel 3 at t = 0.4375 is 0.875 of the
         // way from red to green (32, 223, 0). Pixel 4 at t = 0.5625 is 0.125 of the way from
         // green to blue (0, 223, 32).
         c.drawLinearGradient({0, 0}, {8, 0},
                              {{0, {1, 0, 0, 1}}, {0.5, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}});
       },
       {{{3, 0}, {32, 223, 0, 255}}, {{4, 3}, {0, 223, 32, 255}}, {{4, 4}, kClear}}},
      {"fades with the alpha",
       [&](BitmapContext& c) {
         c.setAlpha(0.5);
         // Pixel 0 is in the extended red region and is halved to alpha 128.
         c.drawLinearGradient({2, 0}, {6, 0}, redToBlue);
       },
       {{{0, 0}, {255, 0, 0, 128}}}},
  });
}

TEST_CASE("bitmap context of alpha only") {
  // Over caller memory: rows Cairo can draw at (a multiple of 4 bytes), else refused.
  std::vector<uint8_t> memory(8 * 6, 0);
  // Width 6 with a 6-byte stride is refused, as the stride is not a multiple of 4.
  CHECK_FALSE(BitmapContext::createWithMemory(memory.data(), 6, 6, 6, platform::PixelFormat::Alpha8,
                                              platform::BitmapAlpha::Premultiplied));
  // A 4-byte stride cannot hold 8 one-byte pixels per row, so this is refused too.
  CHECK_FALSE(BitmapContext::createWithMemory(memory.data(), 8, 6, 4, platform::PixelFormat::Alpha8,
                                              platform::BitmapAlpha::Premultiplied));
  auto context = BitmapContext::createWithMemory(memory.data(), 8, 6, 8,
                                                 platform::PixelFormat::Alpha8,
                                                 platform::BitmapAlpha::Premultiplied);
  REQUIRE(context);
  CHECK(context->format() == platform::PixelFormat::Alpha8);
  context->setAntialias(false);

  // Drawing keeps only the alpha of its colour, straight into the caller's bytes.
  context->setFillColor(Color{1, 0, 0, 0.5});
  // Only alpha 128 is stored in columns 0..3 of rows 0..1. Row 2 and column 4 keep their zeros.
  context->fillRect(Rect(0, 0, 4, 2));
  CHECK(std::abs(memory[0] - 128) <= 1);
  CHECK(std::abs(memory[1 * 8 + 3] - 128) <= 1);
  CHECK(memory[2 * 8] == 0);
  CHECK(memory[4] == 0);

  // Coverage is copied, not blended, at pixel places whatever the transform; what falls
  // outside is dropped.
  context->scale(3, 3);
  const uint8_t coverage[] = {0, 10, 20, 99,  // the last byte of each row is padding
                              30, 40, 50, 99};
  // The arguments are a 3 x 2 mask with a 4-byte stride, placed at pixel (2, 1). The earlier
  // scale(3, 3) does not move it.
  context->copyAlphaMask(coverage, 3, 2, 4, 2, 1);
  CHECK(memory[1 * 8 + 2] == 0);   // replaced the half alpha
  CHECK(memory[1 * 8 + 3] == 10);
  CHECK(memory[1 * 8 + 4] == 20);
  CHECK(memory[2 * 8 + 2] == 30);
  CHECK(memory[2 * 8 + 5] == 0);   // padding is not coverage
  CHECK(memory[0] != 0);           // outside the rows, left alone
  // Placed at (6, 5), only the first row's first two bytes fit: column 8 and row 6 fall outside
  // the 8 x 6 buffer and are dropped.
  context->copyAlphaMask(coverage, 3, 2, 4, 6, 5);
  CHECK(memory[5 * 8 + 6] == 0);
  CHECK(memory[5 * 8 + 7] == 10);

  // Its image is the coverage, one byte a pixel; a PNG shows it as grey.
  auto image = context->makeImage();
  REQUIRE(image);
  CHECK(image->format() == platform::PixelFormat::Alpha8);
  CHECK(image->bytesPerPixel() == 1);
  // For an Alpha8 image the coverage is read from the lowest byte of rgbaAt.
  CHECK((image->rgbaAt(3, 1) & 0xFF) == 10);
  auto made = BitmapContext::createAlpha(4, 4);
  REQUIRE(made);
  // A context made with createAlpha starts with zero coverage.
  CHECK(made->makeImage()->rgbaAt(3, 3) == 0);
  // Other contexts ignore coverage.
  auto colour = BitmapContext::createRGB(4, 4);
  // The RGB context does not take the mask, so its alpha stays 0.
  colour->copyAlphaMask(coverage, 3, 2, 4, 0, 0);
  CHECK(PixelAt(*colour, 1, 0).a == 0);
}
