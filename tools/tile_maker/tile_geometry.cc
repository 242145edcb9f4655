/*
 * Maps longitude and latitude into a tile's Web Mercator frame and works on shapes there. Rings
 * are clipped by four Sutherland-Hodgman stages, one per side, and lines are clipped with
 * Liang-Barsky one segment at a time. Both kinds of shape can be thinned by an iterative
 * Douglas-Peucker. TileFrame::Bounds uses LatitudeOfRow, the inverse of Project's y, to give the
 * longitude/latitude box of a tile, and SignedArea2 sums a ring's shoelace terms.
 */
#include "tools/tile_maker/tile_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tile_maker {
namespace {

constexpr double kMaxLatitude = 85.05112878;

// Inverse Mercator for a tile row: row 0 gives atan(sinh π), about 85.05°, and row 2^(zoom - 1),
// the middle row, gives 0°.
double LatitudeOfRow(double row, int zoom) {
  const double n = std::numbers::pi * (1 - 2 * row / std::ldexp(1.0, zoom));
  return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}

// One stage of the pipeline: keep the side of an axis-aligned line where inside() holds.
template <typename Inside, typename Cross>
void ClipStage(std::vector<LocalPoint>* points, Inside inside, Cross cross) {
  std::vector<LocalPoint> out;
  const size_t n = points->size();
  // For each edge a → b, with the last edge wrapping to the first, a is emitted if it is kept, and
  // the crossing point is emitted if the edge changes side; an empty input stays empty.
  for (size_t i = 0; i < n; ++i) {
    const LocalPoint& a = (*points)[i];
    const LocalPoint& b = (*points)[(i + 1) % n];
    const bool ain = inside(a);
    const bool bin = inside(b);
    if (ain) out.push_back(a);
    if (ain != bin) out.push_back(cross(a, b));
  }
  *points = std::move(out);
}

LocalPoint CrossX(const LocalPoint& a, const LocalPoint& b, double x) {
  // Called only when the two ends lie on opposite sides of x, so b.x differs from a.x and the
  // divisor is never zero.
  const double t = (x - a.x) / (b.x - a.x);
  return {x, a.y + t * (b.y - a.y)};
}

LocalPoint CrossY(const LocalPoint& a, const LocalPoint& b, double y) {
  const double t = (y - a.y) / (b.y - a.y);
  return {a.x + t * (b.x - a.x), y};
}

double DistanceToSegment(const LocalPoint& p, const LocalPoint& a, const LocalPoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // A zero-length segment measures the distance to a; otherwise t is p's projection onto the
  // segment, clamped to the segment's ends.
  double t = length2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void SimplifyRange(const std::vector<LocalPoint>& line, size_t first, size_t last,
                   double tolerance, std::vector<bool>* keep) {
  // An explicit stack: a long coast would recurse thousands deep.
  std::vector<std::pair<size_t, size_t>> stack = {{first, last}};
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    double farthest = -1;
    size_t index = from;
    for (size_t i = from + 1; i < to; ++i) {
      const double d = DistanceToSegment(line[i], line[from], line[to]);
      if (d > farthest) {
        farthest = d;
        index = i;
      }
    }
    // Only a point beyond the tolerance splits the range; a range with no interior points leaves
    // farthest at -1 and ends there.
    if (farthest > tolerance) {
      (*keep)[index] = true;
      stack.push_back({from, index});
      stack.push_back({index, to});
    }
  }
}

}  // namespace

LocalPoint TileFrame::Project(const LngLat& position) const {
  const double scale = std::ldexp(1.0, zoom);
  // Clamping keeps tan and 1/cos finite near the poles.
  const double lat = std::clamp(position.lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
  const double worldX = (position.lng + 180) / 360;
  // log(tan + sec) is the Mercator y. At zoom 0, (0, 0) gives the world point (0.5, 0.5), which is
  // (2048, 2048) in the tile.
  const double worldY = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
  return {(worldX * scale - x) * kTileExtent, (worldY * scale - y) * kTileExtent};
}

void TileFrame::Bounds(double margin, double* west, double* south, double* east,
                       double* north) const {
  // The rows are clamped to [0, 2^zoom] so that the margin never runs past the poles; longitudes
  // are left unclamped.
  const double scale = std::ldexp(1.0, zoom);
  *west = (x - margin) / scale * 360 - 180;
  *east = (x + 1 + margin) / scale * 360 - 180;
  *north = LatitudeOfRow(std::max(0.0, y - margin), zoom);
  *south = LatitudeOfRow(std::min(scale, y + 1 + margin), zoom);
}

ClippedRing ClipRing(const std::vector<LocalPoint>& ring, double min, double max) {
  std::vector<LocalPoint> points = ring;
  // Dropping the closing point keeps a zero-length edge out of the stages.
  if (points.size() > 1 && points.front() == points.back()) points.pop_back();
  ClipStage(&points, [min](const LocalPoint& p) { return p.x >= min; },
            [min](const LocalPoint& a, const LocalPoint& b) { return CrossX(a, b, min); });
  ClipStage(&points, [max](const LocalPoint& p) { return p.x <= max; },
            [max](const LocalPoint& a, const LocalPoint& b) { return CrossX(a, b, max); });
  ClipStage(&points, [min](const LocalPoint& p) { return p.y >= min; },
            [min](const LocalPoint& a, const LocalPoint& b) { return CrossY(a, b, min); });
  ClipStage(&points, [max](const LocalPoint& p) { return p.y <= max; },
            [max](const LocalPoint& a, const LocalPoint& b) { return CrossY(a, b, max); });
  ClippedRing out;
  for (const LocalPoint& p : points) {
    // The stages can emit the same point twice in a row, for example when a vertex lies on a side;
    // such repeats are merged.
    if (out.points.empty() || !(out.points.back() == p)) out.points.push_back(p);
  }
  while (out.points.size() > 1 && out.points.front() == out.points.back()) out.points.pop_back();
  if (out.points.size() < 3) return {};
  const size_t n = out.points.size();
  out.on_boundary.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const LocalPoint& a = out.points[i];
    const LocalPoint& b = out.points[(i + 1) % n];
    // An edge is a cut edge when it lies along a side. In the square 1000..5000 clipped to 4096,
    // (4096, 1000) → (4096, 2000) is the only such edge.
    out.on_boundary[i] = (a.x == b.x && (a.x == min || a.x == max)) ||
                         (a.y == b.y && (a.y == min || a.y == max));
  }
  return out;
}

std::vector<std::vector<LocalPoint>> ClipLine(const std::vector<LocalPoint>& line, double min,
                                              double max) {
  // Liang-Barsky per segment; consecutive inside pieces join into one line.
  std::vector<std::vector<LocalPoint>> pieces;
  std::vector<LocalPoint> current;
  auto flush = [&] {
    if (current.size() >= 2) pieces.push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const LocalPoint a = line[i];
    const LocalPoint b = line[i + 1];
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // Each pair p[k], q[k] is one side. p < 0 means the segment enters through that side, which
    // raises t0; p > 0 means it leaves, which lowers t1. For (-100, 100) → (100, 100), the side x
    // = 0 gives t0 = 100 / 200 = 0.5, so the piece starts at (0, 100).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - min, max - a.x, a.y - min, max - a.y};
    bool visible = true;
    for (int k = 0; k < 4 && visible; ++k) {
      // The segment is parallel to this side, so it is visible only if it lies on the inner side.
      if (p[k] == 0) {
        if (q[k] < 0) visible = false;
      } else {
        const double r = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) visible = false;
      }
    }
    if (!visible) {
      flush();
      continue;
    }
    const LocalPoint start{a.x + t0 * dx, a.y + t0 * dy};
    const LocalPoint end{a.x + t1 * dx, a.y + t1 * dy};
    // A piece continues only when this segment starts exactly where the previous kept part ended.
    if (current.empty() || !(current.back() == start)) {
      flush();
      current.push_back(start);
    }
    current.push_back(end);
    // t1 < 1 means the segment leaves the square, so the piece ends here.
    if (t1 < 1) flush();
  }
  flush();
  return pieces;
}

std::vector<LocalPoint> Simplify(const std::vector<LocalPoint>& line, double tolerance) {
  if (line.size() < 3) return line;
  std::vector<bool> keep(line.size(), false);
  keep.front() = keep.back() = true;
  // In a closed ring the chord from first to last is a single point. Splitting at the point
  // farthest from it gives two real chords to measure against.
  if (line.front() == line.back()) {
    // A closed ring: split at its farthest point so that both halves keep their shape.
    size_t farthest = 1;
    double best = -1;
    for (size_t i = 1; i + 1 < line.size(); ++i) {
      const double d = std::hypot(line[i].x - line[0].x, line[i].y - line[0].y);
      if (d > best) {
        best = d;
        farthest = i;
      }
    }
    keep[farthest] = true;
    SimplifyRange(line, 0, farthest, tolerance, &keep);
    SimplifyRange(line, farthest, line.size() - 1, tolerance, &keep);
  } else {
    SimplifyRange(line, 0, line.size() - 1, tolerance, &keep);
  }
  std::vector<LocalPoint> out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (keep[i]) out.push_back(line[i]);
  }
  return out;
}

double SignedArea2(const std::vector<LocalPoint>& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const LocalPoint& a = ring[i];
    const LocalPoint& b = ring[(i + 1) % ring.size()];
    // Shoelace term. A repeated closing point adds a zero term, so a ring gives the same sum with
    // or without it.
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

}  // namespace tile_maker
