// The steps from a public polyline's points and colour spans to the coloured line builder's
// input: colour blends, simplification, colour points with their caps, and clipping.

#include "overlays/colored_polyline_geometry.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

namespace {

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::vector::ColoredPolylineGeometry;
using krvcore::vector::ColorPairPoint;
using krvcore::vector::ColorSpan;
using krvcore::vector::LerpBytes;

// Packed colours: red in the low byte, alpha in the high one.
constexpr uint32_t kPackedRed = 0xFF0000FF;
constexpr uint32_t kPackedBlue = 0xFFFF0000;
constexpr uint32_t kPackedGreen = 0xFF00FF00;

// Builds a geometry from points and spans, filling in the distances the real code would compute.
// Span counts are segment counts, so they sum to points minus one.
ColoredPolylineGeometry Line(std::vector<Point2D> points, std::vector<ColorSpan> spans) {
  ColoredPolylineGeometry line;
  line.points = std::move(points);
  line.distances = krvcore::vector::ColoredPolylineDistances(line.points);
  line.spans = std::move(spans);
  return line;
}

TEST_CASE("LerpBytes blends each byte with rounding") {
  struct Case {
    uint32_t a, b;
    float t, total;
    uint32_t result;
  };
  // Worked case for t = 0.25: the red byte goes 255 to 255 × 0.75 = 191.25, rounded to 0xBF, and
  // the blue byte goes 0 to 63.75, rounded to 0x40.
  const Case cases[] = {
      {kPackedRed, kPackedBlue, 0.5f, 1, 0xFF800080},
      {kPackedRed, kPackedBlue, 0.25f, 1, 0xFF4000BF},
      {kPackedRed, kPackedBlue, 0, 1, kPackedRed},
      {kPackedRed, kPackedBlue, -3, 1, kPackedRed},
      {kPackedRed, kPackedBlue, 1, 1, kPackedBlue},
      {kPackedRed, kPackedBlue, 7, 1, kPackedBlue},
      {kPackedRed, kPackedRed, 0.5f, 1, kPackedRed},
      // Alpha blends like the colours: half way from opaque to clear.
      {0xFF000000, 0x00000000, 50, 100, 0x80000000},
      {0x00FFFFFF, 0xFFFFFFFF, 0.5f, 1, 0x80FFFFFF},
  };
  for (const Case& c : cases) {
    // Names the t of a failing case, since the table entries are otherwise alike.
    CAPTURE(c.t);
    CHECK(LerpBytes(c.a, c.b, c.t, c.total) == c.result);
  }
}

TEST_CASE("Simplify keeps what shows at the tolerance") {
  SUBCASE("five collinear points keep their ends and one span") {
    // Two solid spans of the same colour merge into one, whose count shrinks to the single segment
    // that remains.
    const auto line = Line({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}},
                           {{{kPackedRed, kPackedRed}, 2}, {{kPackedRed, kPackedRed}, 2}});
    const auto simplified = krvcore::vector::Simplify(line, 1);
    CHECK(simplified.points == std::vector<Point2D>{{0, 0}, {400, 0}});
    CHECK(simplified.distances == std::vector<float>{0, 400});
    REQUIRE(simplified.spans.size() == 1);
    CHECK(simplified.spans[0] == ColorSpan{{kPackedRed, kPackedRed}, 1});
    // Open line: the caps fade to transparent red.
    const auto entries = krvcore::vector::ColoredPolylineEntries(simplified);
    // The two kept points sit at entries 1 and 2, with one phantom before them and two after.
    REQUIRE(entries.size() == 5);
    // Transparent red keeps the red byte and zeroes the alpha byte, so the open ends fade.
    CHECK(entries[1].incoming == 0x000000FFu);
    CHECK(entries[1].outgoing == kPackedRed);
    CHECK(entries[2].incoming == kPackedRed);
    CHECK(entries[2].outgoing == 0x000000FFu);
    // Phantom neighbours mirror the ends.
    CHECK(entries[0].point.x == -400);
    CHECK(entries[3].point.x == 800);
    CHECK(entries[4].point.x == 1200);
  }
  SUBCASE("a line doubling back on itself keeps the turn") {
    // The turn at 1000 lies on the chord from 0 to 500 but runs past its end, so it must not be
    // dropped.
    const auto line = Line({{0, 0}, {1000, 0}, {500, 0}}, {{{kPackedRed, kPackedRed}, 2}});
    CHECK(krvcore::vector::Simplify(line, 1).points ==
          std::vector<Point2D>{{0, 0}, {1000, 0}, {500, 0}});
  }
  SUBCASE("a corner beyond the tolerance stays, one within it goes") {
    const auto line = Line({{0, 0}, {500, 3}, {1000, 0}}, {{{kPackedRed, kPackedRed}, 2}});
    // The corner is 3 units off the chord, so it stays at tolerance 2 and goes at tolerance 4.
    CHECK(krvcore::vector::Simplify(line, 2).points.size() == 3);
    CHECK(krvcore::vector::Simplify(line, 4).points.size() == 2);
  }
  SUBCASE("span boundaries survive, colours included") {
    // The point at 100 is collinear but lies on a span boundary, so it stays; the point at 200
    // inside the gradient span goes, leaving that span one segment long.
    const auto line = Line({{0, 0}, {100, 0}, {200, 0}, {300, 0}},
                           {{{kPackedRed, kPackedRed}, 1}, {{kPackedRed, kPackedBlue}, 2}});
    const auto simplified = krvcore::vector::Simplify(line, 1);
    CHECK(simplified.points == std::vector<Point2D>{{0, 0}, {100, 0}, {300, 0}});
    CHECK(simplified.spans ==
          std::vector<ColorSpan>{{{kPackedRed, kPackedRed}, 1}, {{kPackedRed, kPackedBlue}, 1}});
  }
  SUBCASE("runs too short to see become averaged solid runs") {
    // Ten one-unit segments alternating red and blue, at a tolerance of 2.5 (runs of 5 units).
    std::vector<Point2D> points;
    std::vector<ColorSpan> spans;
    for (int i = 0; i <= 10; ++i) points.push_back({i, 0});
    for (int i = 0; i < 10; ++i)
      spans.push_back({{i % 2 ? kPackedBlue : kPackedRed, i % 2 ? kPackedBlue : kPackedRed}, 1});
    // At tolerance 2.5, every one-unit run is shorter than 5, so the alternating runs blend into
    // averages.
    const auto simplified = krvcore::vector::Simplify(Line(points, spans), 2.5f);
    int32_t covered = 0;
    for (const ColorSpan& span : simplified.spans) {
      CHECK(span.colors.first == span.colors.second);
      CHECK(span.colors.first != kPackedRed);
      CHECK(span.colors.first != kPackedBlue);
      covered += span.count;
    }
    // Merging must not lose segments: the span counts still add up to every segment of the result.
    CHECK(covered == static_cast<int32_t>(simplified.points.size()) - 1);
  }
  SUBCASE("a line shorter than two tolerances is not drawn") {
    const auto line = Line({{0, 0}, {3, 0}}, {{{kPackedRed, kPackedRed}, 1}});
    // The line is 3 units long, less than 2 × 2 = 4, so the result is empty.
    CHECK(krvcore::vector::Simplify(line, 2).points.empty());
  }
}

TEST_CASE("Long lines stay under 16-bit indices, and the coarser tolerance is remembered") {
  // 20,000 points, each 12 units from the chord of its neighbours: every one shows at 1.
  std::vector<Point2D> points;
  // 20,000 points exceed the 0x4000 limit. Doubling from 1 gives 2, 4, 8 and 16, and only at 16
  // does the 12-unit offset fall within the tolerance, so most points can go.
  for (int i = 0; i < 20000; ++i) points.push_back({i * 10, (i % 2) * 12});
  const auto line = Line(points, {{{kPackedRed, kPackedBlue}, 19999}});
  float minimum = 0;
  const auto first = krvcore::vector::SimplifyWithinIndexLimit(line, 1, &minimum);
  CHECK(first.points.size() < krvcore::vector::kColoredPolylineMaxPoints);
  CHECK(first.points.size() >= 2);
  CHECK(minimum == 16);
  // The next build at a finer tolerance starts from the doubled one.
  const auto second = krvcore::vector::SimplifyWithinIndexLimit(line, 1, &minimum);
  CHECK(second.points == first.points);
  CHECK(minimum == 16);
}

TEST_CASE("Colour points carry the colour arriving and the colour leaving") {
  SUBCASE("a gradient over two segments is interpolated by distance") {
    const auto line = Line({{0, 0}, {100, 0}, {300, 0}}, {{{kPackedRed, kPackedBlue}, 2}});
    std::vector<ColorPairPoint> out;
    // cin and cout show up unchanged as the first point's incoming and the last point's outgoing
    // colour.
    krvcore::vector::ColorPoints(line, 1, 2, &out);
    REQUIRE(out.size() == 3);
    CHECK(out[0].incoming == 1);
    CHECK(out[0].outgoing == kPackedRed);
    // The middle point is 100 of 300 units along the gradient, a third of the way from red to
    // blue.
    const uint32_t third = LerpBytes(kPackedRed, kPackedBlue, 100, 300);
    CHECK(out[1].incoming == third);
    CHECK(out[1].outgoing == third);
    CHECK(out[2].incoming == kPackedBlue);
    CHECK(out[2].outgoing == 2);
  }
  SUBCASE("a hard colour change shows on both sides of its point") {
    const auto line = Line({{0, 0}, {100, 0}, {200, 0}},
                           {{{kPackedRed, kPackedRed}, 1}, {{kPackedGreen, kPackedGreen}, 1}});
    std::vector<ColorPairPoint> out;
    krvcore::vector::ColorPoints(line, 0, 0, &out);
    REQUIRE(out.size() == 3);
    // The shared point carries the end of the first span in and the start of the second out.
    CHECK(out[1].incoming == kPackedRed);
    CHECK(out[1].outgoing == kPackedGreen);
  }
  SUBCASE("a closed ring joins its colours across the closing point") {
    const auto ring = Line({{0, 0}, {100, 0}, {100, 100}, {0, 0}},
                           {{{kPackedRed, kPackedRed}, 1}, {{kPackedGreen, kPackedBlue}, 2}});
    const auto entries = krvcore::vector::ColoredPolylineEntries(ring);
    // Four points plus three phantoms: the point before the closing one comes first, and the
    // points after the start follow the end.
    REQUIRE(entries.size() == 7);
    CHECK(entries[0].point.x == 100);  // the point before the last
    CHECK(entries[0].point.y == 100);
    // The closing point takes blue, the end of the last span, as its incoming colour and red, the
    // start of the first span, as its outgoing one, at both of its occurrences.
    CHECK(entries[1].incoming == kPackedBlue);
    CHECK(entries[1].outgoing == kPackedRed);
    CHECK(entries[4].incoming == kPackedBlue);
    CHECK(entries[4].outgoing == kPackedRed);
    CHECK(entries[5].point.x == 100);  // P[1] and P[2] follow
    CHECK(entries[6].point.y == 100);
  }
  SUBCASE("a ring simplified to two equal points draws nothing") {
    const auto ring = Line({{0, 0}, {0, 0}}, {{{kPackedRed, kPackedRed}, 1}});
    // A closed line of two points has no wrap-around neighbours, so no entries are made.
    CHECK(krvcore::vector::ColoredPolylineEntries(ring).empty());
    // A tiny ring shrinks to exactly that at a coarse tolerance.
    const auto small = Line({{0, 0}, {3, 0}, {3, 3}, {0, 0}}, {{{kPackedRed, kPackedRed}, 3}});
    // Its length of about 10.24 is over 2 × 5 = 10, so the short-line rule does not empty it; it
    // collapses to the closing point twice instead.
    const auto simplified = krvcore::vector::Simplify(small, 5);
    CHECK(simplified.points == std::vector<Point2D>{{0, 0}, {0, 0}});
    CHECK(krvcore::vector::ColoredPolylineEntries(simplified).empty());
  }
}

TEST_CASE("A clipped gradient keeps the unclipped colours at its cut points") {
  SUBCASE("one gradient cut at both ends") {
    const auto line = Line({{0, 0}, {1000, 0}}, {{{kPackedRed, kPackedBlue}, 1}});
    std::vector<ColoredPolylineGeometry> pieces;
    // The cuts sit at distances 250 and 750 of 1000, so the span's ends take the unclipped
    // gradient's colours there, while the piece's distances restart at 0 and end at 500.
    krvcore::vector::ClipColoredPolyline(line, Rectangle2D(250, -10, 750, 10), &pieces);
    REQUIRE(pieces.size() == 1);
    CHECK(pieces[0].points == std::vector<Point2D>{{250, 0}, {750, 0}});
    CHECK(pieces[0].distances == std::vector<float>{0, 500});
    REQUIRE(pieces[0].spans.size() == 1);
    CHECK(pieces[0].spans[0].colors.first == LerpBytes(kPackedRed, kPackedBlue, 250, 1000));
    CHECK(pieces[0].spans[0].colors.second == LerpBytes(kPackedRed, kPackedBlue, 750, 1000));
    CHECK(pieces[0].spans[0].count == 1);
  }
  SUBCASE("a cut crossing a span boundary") {
    const auto line = Line({{0, 0}, {500, 0}, {1000, 0}},
                           {{{kPackedGreen, kPackedGreen}, 1}, {{kPackedRed, kPackedBlue}, 1}});
    std::vector<ColoredPolylineGeometry> pieces;
    // The solid green part stays one span, and the gradient part runs from its start, red, to 250
    // of its 500 units.
    krvcore::vector::ClipColoredPolyline(line, Rectangle2D(250, -10, 750, 10), &pieces);
    REQUIRE(pieces.size() == 1);
    CHECK(pieces[0].points == std::vector<Point2D>{{250, 0}, {500, 0}, {750, 0}});
    CHECK(pieces[0].spans ==
          std::vector<ColorSpan>{{{kPackedGreen, kPackedGreen}, 1},
                                 {{kPackedRed, LerpBytes(kPackedRed, kPackedBlue, 250, 500)}, 1}});
  }
  SUBCASE("a line leaving and re-entering gives two pieces in order") {
    const auto line =
        Line({{0, 0}, {0, 100}, {1000, 100}, {1000, 0}}, {{{kPackedRed, kPackedBlue}, 3}});
    std::vector<ColoredPolylineGeometry> pieces;
    // The rectangle stops at y = 50, so the line leaves on its way up at x = 0 and comes back down
    // at x = 1000. The re-entry is at 100 + 1000 + 50 = 1150 of 1200 units.
    krvcore::vector::ClipColoredPolyline(line, Rectangle2D(-10, -10, 1010, 50), &pieces);
    REQUIRE(pieces.size() == 2);
    // The first piece starts at distance 0 of the unclipped line, so it keeps pure red.
    CHECK(pieces[0].spans[0].colors.first == kPackedRed);
    CHECK(pieces[1].spans[0].colors.first == LerpBytes(kPackedRed, kPackedBlue, 1150, 1200));
    CHECK(pieces[1].spans[0].colors.second == kPackedBlue);
  }
}

}  // namespace
