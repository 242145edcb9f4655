/*
 * Tests the style spans, colour packing and stroke style defaults declared in style_span.h. One
 * helper builds a short path along the equator, so that a length can be written as a whole number
 * of equal segments. The cases cover cycling styles against lengths, pattern offsets, the inputs
 * that yield no pattern, walks with tiny lengths that must still end, and the byte layout of
 * packed colours.
 */
#include "overlays/style_span.h"

#include <doctest/doctest.h>

#include <cmath>

namespace {

// Adds degrees + 1 points, so the path has degrees segments; the tests treat them as equal and
// divide the total length by the count.
std::shared_ptr<KRVPath> Equator(int degrees) {
  auto path = KRVMutablePath::path();
  for (int i = 0; i <= degrees; ++i) path->addLatitude(0, i);
  return path;
}

}  // namespace

TEST_CASE("style spans cycle styles with lengths") {
  auto path = Equator(4);
  // The geodesic length of one of the four segments, so that lengths below can be given as
  // multiples of a segment.
  const double seg = path->lengthOfKind(KRVPathLengthGeodesic) / 4;
  const auto red = KRVStrokeStyle::solidColor(platform::Color{1, 0, 0, 1});
  const auto green = KRVStrokeStyle::solidColor(platform::Color{0, 1, 0, 1});
  const auto blue = KRVStrokeStyle::solidColor(platform::Color{0, 0, 1, 1});
  const std::vector<std::shared_ptr<const KRVStrokeStyle>> styles{red, green, blue};

  // Lengths cycle independently of styles: red takes seg (1 segment), green 2 * seg (2), then blue
  // wraps back to the first length, seg (1), which reaches the path's end at 4 segments.
  auto spans = KRVStyleSpans(path.get(), styles, {seg, 2 * seg}, KRVPathLengthGeodesic);
  REQUIRE(spans);
  REQUIRE(spans->size() == 3);
  CHECK((*spans)[0]->style() == red);
  CHECK((*spans)[0]->segments() == doctest::Approx(1));
  CHECK((*spans)[1]->style() == green);
  CHECK((*spans)[1]->segments() == doctest::Approx(2));
  CHECK((*spans)[2]->style() == blue);
  CHECK((*spans)[2]->segments() == doctest::Approx(1));

  // Lengths [10, 20] with three styles repeat after 90: an offset of 100 behaves as 10.
  const std::vector<double> lengths{10000, 20000};
  // Three styles against two lengths pair up as red 10, green 20, blue 10, red 20, green 10, blue
  // 20 (thousands), six pairs before the pattern repeats.
  auto a = KRVStyleSpansOffset(path.get(), styles, lengths, KRVPathLengthGeodesic, 100000);
  auto b = KRVStyleSpansOffset(path.get(), styles, lengths, KRVPathLengthGeodesic, 10000);
  REQUIRE(a);
  REQUIRE(b);
  REQUIRE(a->size() == b->size());
  double total = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    CHECK((*a)[i]->style() == (*b)[i]->style());
    CHECK((*a)[i]->segments() == doctest::Approx((*b)[i]->segments()));
    total += (*a)[i]->segments();
  }
  // However the pattern is shifted, the spans together cover the whole four-segment path.
  CHECK(total == doctest::Approx(4));
  // The first span is what is left of the first length after the offset: none of 10000 m.
  CHECK((*b)[0]->style() == green);
  // Span sizes are in segments, so a length in metres is divided by one segment's length.
  CHECK((*b)[0]->segments() == doctest::Approx(20000 / seg));

  // No styles, no lengths, and lengths summing to 0 (1 + -1) each give null.
  CHECK_FALSE(KRVStyleSpans(path.get(), {}, {1}, KRVPathLengthGeodesic));
  CHECK_FALSE(KRVStyleSpans(path.get(), styles, {}, KRVPathLengthGeodesic));
  CHECK_FALSE(KRVStyleSpans(path.get(), styles, {1, -1}, KRVPathLengthGeodesic));
  // A null path is not an error: it yields an empty array, not null.
  CHECK(KRVStyleSpans(nullptr, styles, {1}, KRVPathLengthGeodesic)->empty());
}

TEST_CASE("style spans end for lengths too small to advance") {
  auto path = Equator(4);
  const auto red = KRVStrokeStyle::solidColor(platform::Color{1, 0, 0, 1});
  // Each length is lost when added to a position near the path's length: the walk must end.
  auto spans = KRVStyleSpans(path.get(), {red}, {1e-300}, KRVPathLengthGeodesic);
  REQUIRE(spans);
  // Even a pattern that adds up, but far too finely, ends with a bounded result.
  auto fine = KRVStyleSpans(path.get(), {red}, {1e-3}, KRVPathLengthGeodesic);
  REQUIRE(fine);
  // With 1e-3 per span the walk is capped well below the number of steps the raw pattern would
  // take.
  CHECK(fine->size() <= 1000000);
}

TEST_CASE("stroke styles pack their colours for drawing") {
  struct Case {
    const char* name;
    platform::Color color;
    uint32_t packed;
  };
  // Worked: 0.5 * 255 + 0.5 = 128 (0x80), 0.25 gives 64.25 (0x40), 0.75 gives 191.75 (0xbf); red
  // sits in the low byte. For the grey, 0.2 gives 51 (0x33) in each colour channel and 0.3 gives
  // 77 (0x4d) in alpha.
  const Case cases[] = {
      {"opaque red", {1, 0, 0, 1}, 0xff0000ffu},
      {"system blue", kDefaultPolylineColor, 0xffff0000u},
      {"halves round up", {0.5, 0.25, 0.75, 0.5}, 0x80bf4080u},
      {"grey from a white value", platform::Color::white(0.2, 0.3), 0x4d333333u},
      // trunc(2 * 255 + 0.5) = 510, whose low byte is 254.
      {"components past 1 keep their low 8 bits", {2, 0, 0, 1}, 0xff0000feu},
      {"not a number packs as 0", {std::nan(""), 0, 0, 1}, 0xff000000u},
  };
  for (const Case& c : cases) {
    // Names the failing case in the report, since all cases share one CHECK.
    CAPTURE(c.name);
    CHECK(krvsdk::PackedGLColor(c.color) == c.packed);
  }
}

TEST_CASE("stroke styles hold a colour and an optional end colour") {
  const platform::Color red{1, 0, 0, 1}, green{0, 1, 0, 1};

  const auto solid = KRVStrokeStyle::solidColor(red);
  CHECK(solid->color() == red);
  CHECK(solid->toColor() == red);
  CHECK(solid->isSolid());
  // A solid style packs the same colour as both start and end.
  CHECK(solid->colorPair() == GLColorPair{0xff0000ffu, 0xff0000ffu});

  const auto gradient = KRVStrokeStyle::gradientFromColor(red, green);
  CHECK_FALSE(gradient->isSolid());
  // Green lands in bits 8-15, so it packs as 0xff00ff00.
  CHECK(gradient->colorPair() == GLColorPair{0xff0000ffu, 0xff00ff00u});
  // An end colour equal to the start counts as solid, even though it was given.
  CHECK(KRVStrokeStyle::gradientFromColor(red, platform::Color{1, 0, 0, 1})->isSolid());

  // Without a colour the style takes the default colour; without an end colour it is solid.
  const KRVStrokeStyle plain;
  CHECK(plain.color() == kDefaultPolylineColor);
  CHECK_FALSE(plain.toColor());
  CHECK(plain.isSolid());
  CHECK(plain.colorPair() == GLColorPair{0xffff0000u, 0xffff0000u});
  const auto none = KRVStrokeStyle::gradientFromColor(std::nullopt, green);
  CHECK(none->color() == kDefaultPolylineColor);
  // A missing start colour falls back to the default while the given end colour is still packed.
  CHECK(none->colorPair().second == 0xff00ff00u);

  const KRVStyleSpan span;
  CHECK(span.segments() == 1);
  REQUIRE(span.style());
  CHECK(span.style()->color() == kDefaultPolylineColor);
  const auto colored = KRVStyleSpan::spanWithColor(green, 2.5);
  CHECK(colored->segments() == 2.5);
  CHECK(colored->style()->toColor() == green);
  // Spans store what they are given, unchecked.
  CHECK(KRVStyleSpan::spanWithStyle(solid, -3)->segments() == -3);
}
