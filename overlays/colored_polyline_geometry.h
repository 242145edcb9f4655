#pragma once

#include <cstdint>
#include <vector>

#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "overlays/style_span.h"
#include "vector/colored_polyline_data.h"

namespace krvcore::vector {

// The geometry behind a drawn public polyline: its points relative to the line's origin, the
// distance along the line at each point (world units) and its colour spans. Free functions so
// that each step can be checked on its own.
struct ColoredPolylineGeometry {
  std::vector<model::Point2D> points;
  std::vector<float> distances;
  std::vector<ColorSpan> spans;
};

// Running distances from the first point, summed in double precision.
std::vector<float> ColoredPolylineDistances(const std::vector<model::Point2D>& points);

// Per-channel blend of two packed colours by t / total, rounded; a at t <= 0, b at t >= total.
uint32_t LerpBytes(uint32_t a, uint32_t b, float t, float total);

// Appends the span, merged into the last one when both are solid of the same colour.
void PushSpan(const ColorSpan& span, std::vector<ColorSpan>* spans);

// Simplifies to the tolerance (world units): colour runs shorter than twice the tolerance are
// merged into length-weighted averaged solid runs, then every span's points are reduced by
// chord distance, keeping turns that run back past a chord's ends. Empty when the whole line is
// shorter than twice the tolerance.
ColoredPolylineGeometry Simplify(const ColoredPolylineGeometry& line, float tolerance);

// Vertex indices are 16 bits wide: lines are kept below this many points.
inline constexpr size_t kColoredPolylineMaxPoints = 0x4000;
inline constexpr int kColoredPolylineMaxDoublings = 30;

// Simplify at max(tolerance, *minimumTolerance), doubling the tolerance (at most 30 times) while
// the result has too many points; each doubling is remembered in *minimumTolerance.
ColoredPolylineGeometry SimplifyWithinIndexLimit(const ColoredPolylineGeometry& line,
                                                 float tolerance, float* minimumTolerance);

// The (colour in, colour out) points of the line: cin arrives at the first point, cout leaves
// the last; gradients are interpolated by distance.
void ColorPoints(const ColoredPolylineGeometry& line, uint32_t cin, uint32_t cout,
                 std::vector<ColorPairPoint>* output);

// The point list for the coloured line builder, with its phantom neighbours: an open line fades
// to transparent caps, a closed one (first point equal to the last) joins its colours across
// the closing point. Empty when the line cannot be drawn: fewer than two points, or a closed
// line of fewer than three (its wrap-around neighbours do not exist).
std::vector<ColorPairPoint> ColoredPolylineEntries(const ColoredPolylineGeometry& line);

// Clips the line to the rectangle (same coordinates as its points); each piece restarts its
// distances at 0 and carries spans whose colours are those of the unclipped line at the cut
// points, so a clipped gradient draws the same as the whole one.
void ClipColoredPolyline(const ColoredPolylineGeometry& line, const model::Rectangle2D& rectangle,
                         std::vector<ColoredPolylineGeometry>* pieces);

}  // namespace krvcore::vector
