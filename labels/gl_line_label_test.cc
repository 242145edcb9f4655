/*
 * Checks GLLineLabel's layout and orientation logic without drawing. The cases cover cutting a
 * stretch from a polyline by distance, placing that stretch by anchor and offset, the collision
 * band, the curviness limit for tilting, and the flip and tilt chosen from a screen vector. They
 * also cover the text baseline, relayout on pixel-scale change, repeated vertices, the sideways
 * shift and a degenerate line. SetLayoutForTesting fixes a pixel scale and optional centerline
 * without a camera, while UpdateCamera lays out from a real camera.
 */
#include "labels/gl_line_label.h"

#include <doctest/doctest.h>

#include <cmath>

#include "labels/line_label_test_support.h"
#include "labels/text_line.h"
#include "model/polygon_2d.h"

namespace gl_line_label_cases {

namespace {

using krvcore::model::Point2D;
using krvcore::model::Polygon2D;
using krvcore::vector::GLLineLabel;
using namespace line_label_test;

// A polyline starting at the origin whose segments have the given compass bearings (degrees).
std::shared_ptr<KRVPolyline2D> BearingLine(std::initializer_list<double> bearings) {
  // Each bearing adds a 10,000-unit segment with x from the sine and y from the cosine, so 0
  // points to +y and 90 to +x. Bearing 90 adds (10000, 0).
  std::vector<Point2D> points{{0, 0}};
  for (double b : bearings) {
    const double r = b * std::numbers::pi / 180;
    points.push_back(points.back() +
                     Point2D{static_cast<int32_t>(std::lround(10000 * std::sin(r))),
                             static_cast<int32_t>(std::lround(10000 * std::cos(r)))});
  }
  return Line(std::move(points));
}

}  // namespace

// Subline cuts between two distances along the line. A negative start extends backwards along the
// first segment, and an end past the length stops at the last vertex. A start within a tiny
// distance of a vertex, on either side, begins at that vertex without repeating it.
TEST_CASE("a stretch of a line is cut at distances, extrapolated before the start") {
  // Fractions of 1,024-unit segments are exact in floats, so the truncation loses nothing.
  const auto bent = Line({{0, 0}, {1024, 0}, {1024, 1024}});
  struct Case {
    const char* name;
    double s, e;
    std::vector<Point2D> expected;
  };
  for (const Case& c : {
           Case{"inside one segment", 256, 512, {{256, 0}, {512, 0}}},
           Case{"across the bend", 512, 1536, {{512, 0}, {1024, 0}, {1024, 512}}},
           Case{
               "before the start and past the end", -64, 2500, {{-64, 0}, {1024, 0}, {1024, 1024}}},
           Case{"a start within the tolerance past a vertex",
                1024.00005,
                1536,
                {{1024, 0}, {1024, 512}}},
           Case{"a start just short of a vertex", 1023.99995, 1536, {{1024, 0}, {1024, 512}}},
       }) {
    CAPTURE(std::string(c.name));
    // For 512 to 1536: 512 lies on the first segment, the bend at 1024 is kept, and 1536 - 1024 =
    // 512 more runs up the second.
    CHECK(Vertices(GLLineLabel::Subline(*bent, c.s, c.e)) == c.expected);
  }
}

TEST_CASE("the label's stretch follows its anchor and keeps its margin from the ends") {
  const auto line = Line({{0, 0}, {50000, 0}, {100000, 0}});
  LabelParts parts;
  const float width_px = MakeLineLabel(line)->typographic_bounds().width;
  REQUIRE(width_px > 20);
  const float scale = 10;
  // Pixel widths times the scale of 10 give world units. l is the label's length and margin is
  // twice the text size, scaled. A start anchor begins margin in, or offset × 10 in (3000 →
  // 30000). An end anchor ends margin before 100000, and a middle anchor is centred on 50000.
  const int32_t l = static_cast<int32_t>(width_px * scale);
  const int32_t margin = static_cast<int32_t>(2 * scale * parts.text_size);
  struct Case {
    int64_t anchor;
    float offset;
    int32_t start;
  };
  for (const Case c :
       {Case{GLLineLabel::kAnchorStart, 0, margin}, Case{GLLineLabel::kAnchorStart, 3000, 30000},
        Case{GLLineLabel::kAnchorEnd, 0, 100000 - margin - l},
        Case{GLLineLabel::kAnchorMiddle, 0, 50000 - l / 2}}) {
    CAPTURE(c.anchor);
    CAPTURE(c.offset);
    parts.anchor = c.anchor;
    parts.anchor_offset = c.offset;
    auto label = MakeLineLabel(line, parts);
    label->SetLayoutForTesting(scale, nullptr);
    const std::vector<Point2D> stretch = Vertices(label->TrimCenterline());
    REQUIRE(stretch.size() >= 2);
    // One unit of tolerance covers rounding the start; two cover the length across both ends.
    CHECK(std::abs(stretch.front().x - c.start) <= 1);
    CHECK(std::abs(stretch.back().x - stretch.front().x - l) <= 2);
  }

  SUBCASE("an anchor offset beyond the line's length leaves no stretch") {
    parts.anchor = GLLineLabel::kAnchorStart;
    parts.anchor_offset = 10001;  // 100,010 world units at this scale
    auto label = MakeLineLabel(line, parts);
    label->SetLayoutForTesting(scale, nullptr);
    // 100,010 exceeds the 100,000-unit line, so no stretch is left.
    CHECK(label->TrimCenterline() == nullptr);
  }
}

// The 100-unit line is shorter than the label. The stretch starts at (100 - l) / 2, before the
// origin on the line's extension, keeps the vertex at 60, and stops at the last vertex instead of
// running past it.
TEST_CASE("a label longer than its line reaches before its start and ends at its last vertex") {
  const auto line = Line({{0, 0}, {60, 0}, {100, 0}});
  auto label = MakeLineLabel(line);
  label->SetLayoutForTesting(10, nullptr);
  const double l = 10.0 * label->typographic_bounds().width;
  const std::vector<Point2D> stretch = Vertices(label->TrimCenterline());
  REQUIRE(stretch.size() == 3);
  CHECK(std::abs(stretch.front().x - (100 - l) / 2) <= 1);
  CHECK(stretch.front().y == 0);
  CHECK(stretch[1] == Point2D{60, 0});
  CHECK(stretch.back() == Point2D{100, 0});
}

TEST_CASE("the collision band runs along the centerline with half the text height each side") {
  auto label = MakeLineLabel(Line({{0, 0}, {100000, 0}}));
  label->SetLayoutForTesting(1, Line({{0, 0}, {1000, 0}, {1000, 500}}));
  const auto band = label->ComputeBounds(2);  // text size 12: 12 units each side
  const auto* polygon = dynamic_cast<const Polygon2D*>(band.get());
  REQUIRE(polygon != nullptr);
  // The band goes forward along one side and back along the other, each vertex offset 12 units
  // perpendicular to its own segment. (1000, -12) is on the first segment's side and (1012, 500)
  // on the second's, with the end cap between (1012, 500) and (988, 500).
  CHECK(polygon->points() ==
        std::vector<Point2D>{{0, -12}, {1000, -12}, {1012, 500}, {988, 500}, {1000, 12}, {0, 12}});
}

TEST_CASE("lines bending more than 30 degrees from their first segment are too curvy to tilt") {
  struct Case {
    const char* name;
    std::shared_ptr<KRVPolyline2D> line;
    bool too_curvy;
  };
  // Each later segment's bearing is compared with the first's. 130 is 40 from 90, so too curvy.
  // 355 and 5 are only 10 apart across north. 115 and 65 are each 25 from 90.
  for (const Case& c : {Case{"40 degrees apart", BearingLine({90, 130}), true},
                        Case{"20 then 40 from the first", BearingLine({90, 110, 130}), true},
                        Case{"355 and 5", BearingLine({355, 5}), false},
                        Case{"one segment", BearingLine({0}), false},
                        Case{"25 either way", BearingLine({90, 115, 65}), false}}) {
    CAPTURE(c.name);
    CHECK(GLLineLabel::IsTooCurvyToTilt(*c.line) == c.too_curvy);
  }
  // Two equal segments, east then north, give a direction of 45.
  CHECK(GLLineLabel::ComputeLineDirection(BearingLine({90, 0}).get()) == doctest::Approx(45));
}

TEST_CASE("reading direction and tilt follow the label's vector on screen") {
  // A unit screen vector with the given t = (1 - |y| / |v|) sign(x).
  auto with_t = [](double t, bool down = true) {
    const double y = 1 - std::fabs(t);
    const double x = std::sqrt(1 - y * y) * (t < 0 ? -1 : 1);
    return krvcore::math::Vector2f{static_cast<float>(x), static_cast<float>(down ? y : -y)};
  };
  struct Case {
    const char* name;
    krvcore::math::Vector2f v;
    bool flip_known, stored, too_curvy;
    bool flipped;
    double tilt;
  };
  // In these cases the last argument, 0.5, is the tilt at t ±1: horizontal gives ±0.5, t 0.9 gives
  // 0.45 and t 0.7 gives none. Once the flip is known it changes only when t passes ±0.001;
  // otherwise the stored flip is kept. A too-curvy line never tilts.
  for (const Case& c : {
           Case{"left to right", {100, 0}, false, false, false, false, 0.5},
           Case{"right to left", {-100, 0}, false, false, false, true, -0.5},
           Case{"vertical keeps flipped", {0, 100}, true, true, false, true, 0},
           Case{"vertical keeps unflipped", {0, -100}, true, false, false, false, 0},
           Case{"past +0.001 unflips", with_t(0.002), true, true, false, false, 0},
           Case{"past -0.001 flips", with_t(-0.002), true, false, false, true, 0},
           Case{"within the hysteresis stays", with_t(-0.0005), true, false, false, false, 0},
           Case{"t 0.9 tilts by 0.9 of the angle", with_t(0.9), false, false, false, false, 0.45},
           Case{"t 0.7 does not tilt", with_t(0.7), false, false, false, false, 0},
           Case{"too curvy does not tilt", {100, 0}, false, false, true, false, 0},
           Case{"ends that meet on screen", {0, 0}, true, true, false, false, 0},
       }) {
    CAPTURE(c.name);
    const GLLineLabel::Rotation r =
        GLLineLabel::RotationForScreenVector(c.v, true, c.flip_known, c.stored, c.too_curvy, 0.5);
    CHECK(r.flipped == c.flipped);
    CHECK(r.tilt == doctest::Approx(c.tilt).epsilon(1e-4));
  }
  // With the second argument false, a leftward vector neither flips nor tilts.
  const GLLineLabel::Rotation fixed =
      GLLineLabel::RotationForScreenVector({-100, 0}, false, false, false, false, 0.5);
  CHECK_FALSE(fixed.flipped);
  CHECK(fixed.tilt == 0);
}

// A camera at bearing 180 shows the eastward line running right to left, so the label flips. The
// baseline keeps one point per centerline vertex, relative to the label's centre, starting from
// the last vertex when flipped.
TEST_CASE("a line drawn right to left on screen is flipped and its baseline runs backwards") {
  const Point2D middle{1 << 29, 1 << 29};
  const auto line = Line({middle - Point2D{20000, 0}, middle + Point2D{20000, 0}});
  for (const double bearing : {0.0, 180.0}) {
    CAPTURE(bearing);
    auto label = MakeLineLabel(line);
    REQUIRE(label->UpdateCamera(MakeCamera(middle, 15, 0, bearing)));
    const bool flipped = bearing == 180;
    CHECK(label->flipped() == flipped);
    CHECK(label->flip_known());
    const auto baseline = label->ConstructTextBaseline();
    const auto& centerline = label->centerline()->vertices();
    REQUIRE(baseline.size() == centerline.size());
    const Point2D first = flipped ? centerline.back() : centerline.front();
    CHECK(baseline.front().x == static_cast<float>(first.x - label->LabelCenter().x));
    // Unflipped, the first point is the west end, left of the centre with negative x; flipped, it
    // is the east end.
    CHECK((baseline.front().x < 0) == !flipped);
  }
}

// While the camera's scale over the stored scale stays below kMaxPixelSizeRatio, the centerline
// and stored scale are kept. Reaching the ratio exactly relays the label at the camera's scale.
TEST_CASE("a pixel scale change under 1 % keeps the layout and exactly 1 % relays it") {
  const Point2D middle{1 << 29, 1 << 29};
  const auto line = Line({middle - Point2D{30000, 0}, middle + Point2D{30000, 0}});
  auto camera = MakeCamera(middle, 15);
  auto label = MakeLineLabel(line);
  REQUIRE(label->UpdateCamera(camera));
  const float scale = label->pixel_scale();
  // The stored scale for which the camera's scale is exactly 1.01 times it.
  float stored = scale / 1.01f;
  while (scale / stored < GLLineLabel::kMaxPixelSizeRatio) stored = std::nextafter(stored, 0.0f);
  while (scale / stored > GLLineLabel::kMaxPixelSizeRatio) stored = std::nextafter(stored, 1e9f);
  // The nextafter walks find the float whose ratio equals the limit exactly. just_under is then
  // the next float up, the nearest one whose ratio falls short.
  REQUIRE(scale / stored == GLLineLabel::kMaxPixelSizeRatio);
  float just_under = stored;
  while (scale / just_under >= GLLineLabel::kMaxPixelSizeRatio) {
    just_under = std::nextafter(just_under, 1e9f);
  }
  REQUIRE(scale / just_under < GLLineLabel::kMaxPixelSizeRatio);

  auto centerline = label->centerline();
  label->SetLayoutForTesting(just_under, centerline);
  REQUIRE(label->UpdateCamera(camera));
  // The same centerline pointer shows that no relayout happened.
  CHECK(label->centerline() == centerline);
  CHECK(label->pixel_scale() == just_under);

  label->SetLayoutForTesting(stored, centerline);
  REQUIRE(label->UpdateCamera(camera));
  // A new centerline object and the camera's scale show that a relayout happened.
  CHECK(label->centerline() != centerline);
  CHECK(label->pixel_scale() == scale);
}

// Zero-length segments from repeated vertices must leave the centerline, the band and the glyph
// positions unchanged, with a shift of 3 and for both middle and start anchors.
TEST_CASE("a road line with a repeated vertex lays out exactly as the line without it") {
  const Point2D o{1 << 29, 1 << 29};
  const auto plain =
      Line({o, o + Point2D{4000, 0}, o + Point2D{6000, 3000}, o + Point2D{12000, 3000}});
  const auto repeated =
      Line({o, o + Point2D{4000, 0}, o + Point2D{4000, 0}, o + Point2D{6000, 3000},
            o + Point2D{6000, 3000}, o + Point2D{12000, 3000}});
  auto camera = MakeCamera(o + Point2D{6000, 1500}, 15);
  LabelParts parts;
  parts.shift = 3;
  for (const int64_t anchor : {GLLineLabel::kAnchorMiddle, GLLineLabel::kAnchorStart}) {
    CAPTURE(anchor);
    parts.anchor = anchor;
    auto a = MakeLineLabel(plain, parts);
    auto b = MakeLineLabel(repeated, parts);
    REQUIRE(a->UpdateCamera(camera));
    REQUIRE(b->UpdateCamera(camera));
    CHECK(a->centerline()->vertices() == b->centerline()->vertices());
    const auto* pa = dynamic_cast<const Polygon2D*>(a->Bounds().at(0));
    const auto* pb = dynamic_cast<const Polygon2D*>(b->Bounds().at(0));
    REQUIRE(pa != nullptr);
    REQUIRE(pb != nullptr);
    CHECK(pa->points() == pb->points());
    const auto font = glyph_test::LabelFont("Tessly-Regular", 12);
    const auto text_line = krvcore::vector::text::CreateCTLine("Main Street", font, 0);
    REQUIRE(text_line);
    std::vector<krvcore::vector::text::GlyphPosition> ga, gb;
    krvcore::vector::text::LayoutCTLine(*text_line, a->ConstructTextBaseline(), 0, 0,
                                        a->pixel_scale(), &ga);
    krvcore::vector::text::LayoutCTLine(*text_line, b->ConstructTextBaseline(), 0, 0,
                                        b->pixel_scale(), &gb);
    REQUIRE(ga.size() == gb.size());
    for (size_t i = 0; i < ga.size(); ++i) {
      // A non-finite position from a zero-length segment would fail here and in the equality
      // checks below.
      CHECK(std::isfinite(gb[i].position.x));
      CHECK(ga[i].position.x == gb[i].position.x);
      CHECK(ga[i].position.y == gb[i].position.y);
    }
  }
}

TEST_CASE("the sideways shift moves the centerline to the right of the line's direction") {
  const Point2D o{1 << 29, 1 << 29};
  const auto east = Line({o, o + Point2D{40000, 0}});
  auto camera = MakeCamera(o + Point2D{20000, 0}, 15);
  LabelParts parts;
  parts.shift = 4;
  auto label = MakeLineLabel(east, parts);
  REQUIRE(label->UpdateCamera(camera));
  // The shift is in pixels: 4 × pixel_scale world units toward -y, which is to the right of an
  // eastward line when +y is north as in BearingLine.
  const float below = -4 * label->pixel_scale();
  for (const Point2D& p : label->centerline()->vertices()) {
    // One unit of tolerance covers truncating the shifted coordinate.
    CHECK(std::abs(p.y - o.y - static_cast<int32_t>(below)) <= 1);
  }
}

// Two equal points give a one-vertex centerline. Layout fails and leaves no centerline, and
// drawing then does nothing and creates no text group or GL texts.
TEST_CASE("a centerline of one vertex fails the layout") {
  auto label = MakeLineLabel(Line({{5, 5}, {5, 5}}));
  CHECK_FALSE(label->UpdateCamera(MakeCamera({5, 5}, 15)));
  CHECK(label->centerline() == nullptr);
  // Without a centerline there is nothing to draw, and nothing is made.
  CHECK_FALSE(label->PrepareToDraw(nullptr, MakeCamera({5, 5}, 15), true,
                                   krvcore::vector::GLLabel::kRenderingFlagsNone, nullptr));
  CHECK(label->text_group() == nullptr);
  CHECK(label->GetGLTexts() == nullptr);
}

}  // namespace gl_line_label_cases
