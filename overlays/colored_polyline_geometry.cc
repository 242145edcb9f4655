/*
 * Reduces, clips and flattens polylines that carry colour spans, where each span covers a count of
 * consecutive segments and fades from its first colour to its second along the line's length.
 * Cumulative distances drive every colour blend through LerpBytes. A geometry is simplified span
 * by span, at a tolerance that may be doubled until the point count fits, or cut to a rectangle
 * with its spans recomputed per piece. Either result is then turned into per-point colour pairs
 * with extra end points.
 */
#include "overlays/colored_polyline_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/clipper_2d.h"
#include "model/polyline_span_2d.h"

namespace krvcore::vector {

namespace {

bool IsSolid(const ColorSpan& span) { return span.colors.first == span.colors.second; }

math::Vector2f ToFloat(const model::Point2D& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

float DistanceSquared(const model::Point2D& a, const model::Point2D& b) {
  const float dx = static_cast<float>(static_cast<int64_t>(a.x) - b.x);
  const float dy = static_cast<float>(static_cast<int64_t>(a.y) - b.y);
  return dx * dx + dy * dy;
}

// The spans with counts that stay within the points (a span list longer than the line is cut
// short, empty spans are dropped).
std::vector<ColorSpan> FittedSpans(const std::vector<ColorSpan>& spans, size_t pointCount) {
  std::vector<ColorSpan> fitted;
  // A line of n points has n - 1 segments. E.g. with 5 points, counts {3, 3, 2} fit as {3, 1} and
  // the third span is dropped.
  int64_t left = pointCount > 0 ? static_cast<int64_t>(pointCount) - 1 : 0;
  for (const ColorSpan& span : spans) {
    const int64_t count = std::min<int64_t>(std::max(span.count, 0), left);
    if (count <= 0) continue;
    fitted.push_back({span.colors, static_cast<int32_t>(count)});
    left -= count;
  }
  return fitted;
}

// Reduces points [first, last] by chord distance and appends the kept ones, the last excluded.
void ReduceSpan(const std::vector<model::Point2D>& p, size_t first, size_t last, float tolerance,
                std::vector<size_t>* kept) {
  const float tolerance2 = tolerance * tolerance;
  // An explicit stack stands in for recursion. The right half is pushed before the left, so halves
  // pop in order and the kept indices come out ascending.
  std::vector<std::pair<size_t, size_t>> stack{{first, last}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    // Adjacent points have nothing between them to test, so only the start is kept; the end
    // belongs to the next range.
    if (b <= a + 1) {
      kept->push_back(a);
      continue;
    }
    const float chordX = static_cast<float>(static_cast<int64_t>(p[b].x) - p[a].x);
    const float chordY = static_cast<float>(static_cast<int64_t>(p[b].y) - p[a].y);
    const float dd = std::sqrt(chordX * chordX + chordY * chordY);
    // A chord of half a unit or less gives no usable direction, so such ranges go straight to the
    // end-distance test below.
    if (dd > 0.5f) {
      size_t farthest = a + 1;
      float most = -1;
      for (size_t i = a + 1; i < b; ++i) {
        const float x = static_cast<float>(static_cast<int64_t>(p[i].x) - p[a].x);
        const float y = static_cast<float>(static_cast<int64_t>(p[i].y) - p[a].y);
        const float cross = std::fabs(chordX * y - chordY * x);
        if (cross > most) {
          most = cross;
          farthest = i;
        }
      }
      // most / dd is the farthest point's distance from the chord's line.
      if (most / dd > tolerance) {
        stack.emplace_back(farthest, b);
        stack.emplace_back(a, farthest);
        continue;
      }
    }
    // The perpendicular test misses points that run back beyond the chord's ends (reversals
    // and loops): keep the point that lies farthest from both ends.
    const float t2 = dd * dd + tolerance2;
    float best = 0;
    size_t candidate = a;
    for (size_t i = a + 1; i < b; ++i) {
      const float da = DistanceSquared(p[i], p[a]);
      const float db = DistanceSquared(p[i], p[b]);
      if (da > best && db > best && (da > t2 || db > t2)) {
        candidate = i;
        best = std::max(da, db);
      }
    }
    if (best > tolerance2) {
      stack.emplace_back(candidate, b);
      stack.emplace_back(a, candidate);
      continue;
    }
    // No point lies beyond the tolerance, so the whole range collapses to its start.
    kept->push_back(a);
  }
}

}  // namespace

// Cumulative length at each point, starting at 0. It is summed in double, and each value is stored
// as a float.
std::vector<float> ColoredPolylineDistances(const std::vector<model::Point2D>& points) {
  std::vector<float> distances;
  distances.reserve(points.size());
  double sum = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) sum += points[i - 1].distanceToPoint(points[i]);
    distances.push_back(static_cast<float>(sum));
  }
  return distances;
}

// Blends each of the four bytes by t / total, with t clamped to the ends. w is b's weight in
// 256ths. The 0x00FF00FF masks blend two bytes per multiply, each in its own 16-bit lane, and 0x80
// per lane rounds.
uint32_t LerpBytes(uint32_t a, uint32_t b, float t, float total) {
  if (a == b || t <= 0) return a;
  if (t >= total) return b;
  // E.g. t 1 and total 2 give w 128, and bytes 0x00 and 0xFF blend to (255 * 128 + 128) >> 8 =
  // 128.
  const auto w = static_cast<uint32_t>(t / total * 256 + 0.5f);
  // The high bytes are shifted down for the multiply. The product's 256 scale puts each result
  // byte back in place, so only a mask is needed.
  const uint32_t high =
      (((b >> 8) & 0x00FF00FFu) * w + ((a >> 8) & 0x00FF00FFu) * (256 - w) + 0x00800080u) &
      0xFF00FF00u;
  const uint32_t low =
      ((((b & 0x00FF00FFu) * w + (a & 0x00FF00FFu) * (256 - w) + 0x00800080u) >> 8) &
       0x00FF00FFu);
  return high | low;
}

// Merges into the previous span only when both are solid and of the same colour, so a gradient
// never absorbs a neighbour.
void PushSpan(const ColorSpan& span, std::vector<ColorSpan>* spans) {
  if (!spans->empty() && IsSolid(spans->back()) && IsSolid(span) &&
      spans->back().colors.first == span.colors.first) {
    spans->back().count += span.count;
    return;
  }
  spans->push_back(span);
}

ColoredPolylineGeometry Simplify(const ColoredPolylineGeometry& line, float tolerance) {
  ColoredPolylineGeometry out;
  const auto& p = line.points;
  const auto& d = line.distances;
  // Fewer than two points, or not one distance per point, gives an empty geometry.
  if (p.size() < 2 || d.size() != p.size()) return out;

  // Colour runs too short to see join averaged solid runs.
  std::vector<ColorSpan> runs;
  // pendingCount and pendingLength gather short spans not yet placed. average is their colour,
  // each weighted by its length and taken at its midpoint.
  int32_t pendingCount = 0;
  float pendingLength = 0;
  uint32_t average = 0;
  size_t v = 0;
  for (const ColorSpan& s : FittedSpans(line.spans, p.size())) {
    const float len = d[v + s.count] - d[v];
    // A span at least twice the tolerance long stays, and short spans gathered before it join its
    // count and take its colours. E.g. at tolerance 1, blue and green spans of one segment and
    // length 0.5 each, then a yellow span of one segment, give one yellow span of 3 segments.
    if (len >= 2 * tolerance) {
      PushSpan({s.colors, s.count + pendingCount}, &runs);
      pendingCount = 0;
      pendingLength = 0;
    } else if (pendingCount == 0 && !runs.empty() && IsSolid(runs.back()) && IsSolid(s) &&
               runs.back().colors.first == s.colors.first) {
      PushSpan(s, &runs);
    } else {
      pendingCount += s.count;
      const float total = pendingLength + len;
      const uint32_t middle = LerpBytes(s.colors.first, s.colors.second, 0.5f, 1.0f);
      // The new span weighs len / total against what was gathered. With nothing gathered yet, its
      // weight is 1 and the average is its midpoint.
      average = LerpBytes(average, middle, len, total);
      pendingLength = total;
      if (pendingLength >= 2 * tolerance) {
        PushSpan({{average, average}, pendingCount}, &runs);
        pendingCount = 0;
        pendingLength = 0;
      }
    }
    v += s.count;
  }
  // A line shorter than twice the tolerance never fills a run, so it simplifies to nothing.
  if (runs.empty()) return out;
  // Short spans left at the end join the last run, so every fitted segment stays covered.
  runs.back().count += pendingCount;

  // Points, span by span, so that every span boundary survives.
  size_t first = 0;
  std::vector<size_t> kept;
  for (const ColorSpan& run : runs) {
    const size_t last = first + static_cast<size_t>(run.count);
    kept.clear();
    ReduceSpan(p, first, last, tolerance, &kept);
    for (size_t i : kept) {
      out.points.push_back(p[i]);
      out.distances.push_back(d[i]);
    }
    // A span's count is its kept points, since each kept point but the range's end starts one
    // segment.
    out.spans.push_back({run.colors, static_cast<int32_t>(kept.size())});
    first = last;
  }
  // ReduceSpan leaves out each range's end, so the line's last point is added once here. Points
  // past the spans' total count are dropped.
  out.points.push_back(p[first]);
  out.distances.push_back(d[first]);
  return out;
}

ColoredPolylineGeometry SimplifyWithinIndexLimit(const ColoredPolylineGeometry& line,
                                                 float tolerance, float* minimumTolerance) {
  // The tolerance never starts below *minimumTolerance. Each doubling raises that value, so later
  // calls passing it start from the raised tolerance.
  float t = std::max(*minimumTolerance, tolerance);
  ColoredPolylineGeometry result = Simplify(line, t);
  // After kColoredPolylineMaxDoublings doublings, the result is returned even if it still has too
  // many points.
  for (int doublings = 0;
       result.points.size() >= kColoredPolylineMaxPoints && doublings < kColoredPolylineMaxDoublings;
       ++doublings) {
    t *= 2;
    *minimumTolerance = t;
    result = Simplify(line, t);
  }
  return result;
}

// Writes one entry per point with the colour arriving from behind and the colour leaving ahead.
// Inside a span both are the blend there. At a span start they are the previous span's end colour
// and the new span's start, so hard steps survive. cin comes before the first point and cout after
// the last.
void ColorPoints(const ColoredPolylineGeometry& line, uint32_t cin, uint32_t cout,
                 std::vector<ColorPairPoint>* output) {
  const auto& p = line.points;
  const auto& d = line.distances;
  const size_t n = p.size();
  if (n == 0) return;
  uint32_t c = cin;
  int32_t remaining = 0;
  size_t k = 0;
  uint32_t s0 = c, s1 = c;
  float length = 0, along = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (remaining > 0) {
      output->push_back({c, c, ToFloat(p[i])});
    } else {
      int32_t count = static_cast<int32_t>(n - 1 - i);
      if (k < line.spans.size()) {
        s0 = line.spans[k].colors.first;
        s1 = line.spans[k].colors.second;
        // A span counts at least 1 and at most the segments left. Once the spans are used up, the
        // rest of the line carries the last colour solid.
        count = std::clamp<int32_t>(line.spans[k].count, 1, count);
        ++k;
      } else {
        s0 = s1 = c;  // no span left: the last colour carries on
      }
      length = d[i + static_cast<size_t>(count)] - d[i];
      output->push_back({c, s0, ToFloat(p[i])});
      along = 0;
      remaining = count;
    }
    along += d[i + 1] - d[i];
    // c is the span's colour at this segment's end, blended by the distance walked within the
    // span. A span of zero length keeps its start colour.
    c = LerpBytes(s0, s1, along, length);
    --remaining;
  }
  output->push_back({c, cout, ToFloat(p[n - 1])});
}

std::vector<ColorPairPoint> ColoredPolylineEntries(const ColoredPolylineGeometry& line) {
  std::vector<ColorPairPoint> entries;
  const auto& p = line.points;
  const size_t n = p.size();
  // A line is closed when its first and last points coincide, and a closed line needs three
  // points. Both forms add three entries of colour 0 around the points, so n points give n + 3
  // entries.
  if (n < 2 || line.spans.empty()) return entries;
  const bool closed = p.front() == p.back();
  if (closed && n < 3) return entries;
  entries.reserve(n + 3);
  const math::Vector2f first = ToFloat(p[0]);
  const math::Vector2f last = ToFloat(p[n - 1]);
  const math::Vector2f beforeLast = ToFloat(p[n - 2]);
  if (!closed) {
    const math::Vector2f second = ToFloat(p[1]);
    // For an open line, one point is mirrored before the start and two lie past the end, one and
    // two steps of the last segment beyond it. The end colours have their top byte cleared.
    entries.push_back({0, 0, {2 * first.x - second.x, 2 * first.y - second.y}});
    ColorPoints(line, line.spans.front().colors.first & 0x00FFFFFFu,
                line.spans.back().colors.second & 0x00FFFFFFu, &entries);
    const math::Vector2f step{last.x - beforeLast.x, last.y - beforeLast.y};
    entries.push_back({0, 0, {last.x + step.x, last.y + step.y}});
    entries.push_back({0, 0, {last.x + 2 * step.x, last.y + 2 * step.y}});
  } else {
    // For a closed line, p[n - 2] before and p[1], p[2] after wrap around the shared end point.
    // The colours across the seam are the last span's end and the first span's start.
    entries.push_back({0, 0, beforeLast});
    ColorPoints(line, line.spans.back().colors.second, line.spans.front().colors.first, &entries);
    entries.push_back({0, 0, ToFloat(p[1])});
    entries.push_back({0, 0, ToFloat(p[2])});
  }
  return entries;
}

// Each piece gets its own distances from 0 and new spans whose colours are read from the unclipped
// line. E.g. a piece entering a red-to-blue span over distances 0 to 10 at distance 5 starts at
// the halfway blend.
void ClipColoredPolyline(const ColoredPolylineGeometry& line, const model::Rectangle2D& rectangle,
                         std::vector<ColoredPolylineGeometry>* pieces) {
  const auto& p = line.points;
  const auto& d = line.distances;
  const size_t n = p.size();
  if (n < 2 || d.size() != n) return;
  const std::vector<ColorSpan> spans = FittedSpans(line.spans, n);
  if (spans.empty()) return;
  // The span of every input segment and each span's first and last vertex.
  std::vector<size_t> spanOfSegment(n - 1, spans.size() - 1);
  std::vector<std::pair<size_t, size_t>> spanVertices;
  size_t v = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    const size_t end = v + static_cast<size_t>(spans[k].count);
    for (size_t s = v; s < end; ++s) spanOfSegment[s] = k;
    spanVertices.emplace_back(v, end);
    v = end;
  }
  if (v < n - 1) spanVertices.back().second = n - 1;
  const auto colorAt = [&](size_t k, float distance) {
    const auto [a, b] = spanVertices[k];
    return LerpBytes(spans[k].colors.first, spans[k].colors.second, distance - d[a], d[b] - d[a]);
  };

  const model::Clipper2D clipper;
  const model::Clipper2D::ClipResult clipped =
      clipper.ClipPolylineInternal(rectangle, model::PolylineSpan2D(p), nullptr);
  for (size_t piece = 0; piece < clipped.polylines.size(); ++piece) {
    const model::Polyline2D& points = clipped.polylines[piece];
    const std::vector<int>& indices = clipped.indices[piece];
    const size_t m = points.size();
    // Pieces with fewer than two points, or without an index per point, are skipped.
    if (m < 2 || indices.size() != m) continue;
    ColoredPolylineGeometry out;
    out.points.assign(points.begin(), points.end());
    out.distances = ColoredPolylineDistances(out.points);
    // Each piece point's distance along the unclipped line: a cut point lies on the segment
    // that starts at its recorded vertex.
    std::vector<float> along(m);
    std::vector<size_t> segment(m);
    for (size_t j = 0; j < m; ++j) {
      const size_t index = std::min(static_cast<size_t>(std::max(indices[j], 0)), n - 1);
      along[j] = d[index] + (points[j] == p[index] ? 0.0f : p[index].distanceToPoint(points[j]));
      // The line's last vertex maps to the last segment, since no segment starts there.
      segment[j] = std::min(index, n - 2);
    }
    size_t current = spans.size();
    for (size_t j = 0; j + 1 < m; ++j) {
      const size_t k = spanOfSegment[segment[j]];
      // A new span opens where the piece moves into another input span. It keeps that span's end
      // colour, which is reached where the piece leaves the span.
      if (k != current) {
        out.spans.push_back({{colorAt(k, along[j]), spans[k].colors.second}, 0});
        current = k;
      }
      ++out.spans.back().count;
    }
    // Only the last span can end partway through its input span, at the piece's end, so its end
    // colour is read there.
    out.spans.back().colors.second = colorAt(current, along[m - 1]);
    pieces->push_back(std::move(out));
  }
}

}  // namespace krvcore::vector
