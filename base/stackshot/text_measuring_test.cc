/*
 * Checks the label measures against each other with a real font. It covers clamping and rounding
 * of wrapped sizes, and the font size search and its edge cases. It also covers the default font
 * and forced wrapping of multi-run text.
 */
#include "base/stackshot/text_measuring.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using platform::LineBreakMode;
using platform::Size;
using platform::TextFont;
using platform::TextRun;

// Stands for an unbounded constraint.
constexpr double kHuge = std::numeric_limits<double>::max();

TEST_CASE("Label text sizes are limited to their constraint") {
  const TextFont font{"DejaVu Sans", 15, false};
  const Size line = KRVx_tvcs_sizeWithFont("Street View", font);
  CHECK(line.width > 0);

  // With no limit, wrapping and clamping change nothing, so the size matches the one-line size.
  const Size exact = KRVx_tvcs_sizeWithFont("Street View", font, Size{kHuge, kHuge}, false);
  CHECK(exact.width == doctest::Approx(line.width));
  CHECK(exact.height == line.height);
  const Size ceiled = KRVx_tvcs_sizeWithFont("Street View", font, Size{kHuge, kHuge}, true);
  CHECK(ceiled == Size{std::ceil(exact.width), std::ceil(exact.height)});

  // Too narrow for both words: they wrap, yet a word wider than the limit is cut to it.
  const double narrow = KRVx_tvcs_sizeWithFont("Street", font).width + 1;
  const Size wrapped = KRVx_tvcs_sizeWithFont("Street View", font, Size{narrow, kHuge}, false);
  CHECK(wrapped.height == doctest::Approx(2 * line.height));
  CHECK(wrapped.width <= narrow);
  // Ten points is narrower than the text and half a line is lower, so both dimensions come back
  // clamped exactly.
  const Size limited = KRVx_tvcs_sizeWithFont("Street View", font, Size{10, line.height / 2},
                                              LineBreakMode::kTruncatingTail, false);
  CHECK(limited == Size{10, line.height / 2});

  double actual = 0;
  const Size shrunk = KRVx_tvcs_sizeWithFont("Street View", font, 9, &actual, line.width / 2,
                                             LineBreakMode::kTruncatingTail);
  CHECK(actual < 15);
  CHECK(shrunk.width <= line.width / 2);
}

TEST_CASE("A font is fitted to a text box") {
  const TextFont font{"DejaVu Sans", 20, false};
  const Size natural = KRVx_tvcs_sizeWithFont("Map data", font);

  CHECK(KRVx_tvcs_fontSizeWithFont("Map data", font, Size{100, 0}, 5) == 0);
  // Room enough: the font's own size.
  CHECK(KRVx_tvcs_fontSizeWithFont("Map data", font, Size{kHuge, kHuge}, 5) == 20);
  // A height that no size fits gives the minimum exactly.
  CHECK(KRVx_tvcs_fontSizeWithFont("Map data", font, Size{kHuge, 0.5}, 7.5) == 7.5);

  // A third of the width: each word must fit alone, so the size drops, and the text fits at it.
  const double width = natural.width / 3;
  const double fitted = KRVx_tvcs_fontSizeWithFont("Map data", font, Size{width, kHuge}, 4);
  CHECK(fitted < 20);
  CHECK(fitted > 4);
  const TextFont smaller{"DejaVu Sans", fitted, false};
  CHECK(KRVx_tvcs_sizeWithFont("Map", smaller).width <= width);
  CHECK(KRVx_tvcs_sizeWithFont("data", smaller).width <= width);
  // With an unbounded height only the words limit the size, and the search steps by whole points,
  // so one point more must overflow a word.
  const TextFont onePointMore{"DejaVu Sans", fitted + 1, false};
  CHECK(std::max(KRVx_tvcs_sizeWithFont("Map", onePointMore).width,
                 KRVx_tvcs_sizeWithFont("data", onePointMore).width) > width);
}

TEST_CASE("Attributed text takes the default font and wraps by words") {
  const TextFont fallback{"DejaVu Sans", 14, false};
  const TextFont bold{"DejaVu Sans", 14, true};
  const Size plain = KRVx_tvcs_sizeWithFont("Open ", fallback);
  const Size heavy = KRVx_tvcs_sizeWithFont("now", bold);

  const std::vector<TextRun> text{{"Open ", std::nullopt, LineBreakMode::kTruncatingTail},
                                  {"now", bold, std::nullopt}};
  // On one line the widths add, and the height is the taller run's.
  const Size one = KRVx_tvcs_sizeConstrainedToSize(text, Size{kHuge, kHuge}, false, fallback);
  CHECK(one.width == doctest::Approx(plain.width + heavy.width));
  CHECK(one.height == std::max(plain.height, heavy.height));

  // The truncating first paragraph is made to wrap, so a narrow box gives two lines.
  const Size two = KRVx_tvcs_sizeConstrainedToSize(text, Size{plain.width, kHuge}, true, fallback);
  CHECK(two.height == std::ceil(plain.height + heavy.height));
  CHECK(two.width ==
        std::ceil(std::max(KRVx_tvcs_sizeWithFont("Open", fallback).width, heavy.width)));

  // No run has text, so no mode changes and the size is zero.
  CHECK(KRVx_tvcs_sizeConstrainedToSize({}, Size{100, 100}, true, fallback) == Size{});
}

}  // namespace
