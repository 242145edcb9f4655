/*
 * Builds, measures, trims, draws and serialises a path kept as a flat list of segments, each a
 * straight line or a circular arc. moveTo only records a pending start; the next appended segment
 * carries startsSubpath and sets the subpath's start, and closePath appends a closing line back to
 * it. A rounded rectangle with a positive radius always yields nine segments, and toValue writes
 * each segment as the same 13 numbers. So paths of one shape can be blended number by number and
 * rebuilt by fromValue. addTo replays the segments into a bitmap context.
 */
#include "platform/graphics/shape_path.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/bitmap_context.h"

namespace platform {
namespace {

// The sweep is measured in the direction of travel and raised above zero by whole turns. For
// example, clockwise from 3π/2 to 0 is -3π/2 plus 2π, which is π/2.
double SweepOf(const ShapePath::Segment& s) {
  double sweep = s.clockwise ? s.endAngle - s.startAngle : s.startAngle - s.endAngle;
  if (sweep < 0) sweep += 2 * M_PI * std::ceil(-sweep / (2 * M_PI));
  return sweep;
}

double LengthOf(const ShapePath::Segment& s) {
  if (s.arc) return s.radius * SweepOf(s);
  return std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
}

Point ArcPoint(const ShapePath::Segment& s, double angle) {
  return {s.center.x + s.radius * std::cos(angle), s.center.y + s.radius * std::sin(angle)};
}

// The numbers of a segment in its value, in this order.
constexpr size_t kSegmentFields = 13;

}  // namespace

// An arc's end points come from its centre, radius and angles, never from its from and to fields.
Point ShapePath::Segment::start() const { return arc ? ArcPoint(*this, startAngle) : from; }
Point ShapePath::Segment::end() const { return arc ? ArcPoint(*this, endAngle) : to; }

ShapePath ShapePath::rect(const Rect& r) {
  ShapePath path;
  path.addRect(r);
  return path;
}

ShapePath ShapePath::roundedRect(const Rect& r, double radius) {
  ShapePath path;
  path.addRoundedRect(r, radius);
  return path;
}

void ShapePath::addRect(const Rect& r) {
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  closePath();
}

void ShapePath::addRoundedRect(const Rect& r, double radius) {
  // The radius is capped at half the shorter side, so a 10 x 4 rectangle with radius 5 gets radius
  // 2 and its vertical sides shrink to nothing. A radius of zero or less draws a plain rectangle.
  radius = std::min({radius, r.size.width / 2, r.size.height / 2});
  if (!(radius > 0)) {
    addRect(r);
    return;
  }
  // Always the same steps, even where a side shrinks to nothing, so that two rounded
  // rectangles blend segment by segment.
  auto corner = [&](double cx, double cy, double from) {
    Segment arc;
    arc.arc = true;
    arc.center = {cx, cy};
    arc.radius = radius;
    arc.startAngle = from;
    arc.endAngle = from + M_PI / 2;
    arc.clockwise = true;
    append(arc);
    current_ = arc.end();
  };
  moveTo({r.minX() + radius, r.minY()});
  lineTo({r.maxX() - radius, r.minY()});
  // The angle -π/2 is the top point of the corner circle; with y running down, turning clockwise
  // toward 0 reaches the right side.
  corner(r.maxX() - radius, r.minY() + radius, -M_PI / 2);
  lineTo({r.maxX(), r.maxY() - radius});
  corner(r.maxX() - radius, r.maxY() - radius, 0);
  lineTo({r.minX() + radius, r.maxY()});
  corner(r.minX() + radius, r.maxY() - radius, M_PI / 2);
  lineTo({r.minX(), r.minY() + radius});
  corner(r.minX() + radius, r.minY() + radius, M_PI);
  closePath();
}

void ShapePath::addPath(const ShapePath& other) {
  if (other.segments_.empty()) return;
  // The other path's first segment always starts a new subpath here, so it is never joined to this
  // path's pen. Afterwards the pen state is copied from the other path.
  pendingMove_ = true;
  for (const Segment& segment : other.segments_) {
    if (segment.startsSubpath) pendingMove_ = true;
    append(segment);
  }
  current_ = other.current_;
  subpathStart_ = other.subpathStart_;
  pendingMove_ = other.pendingMove_;
}

void ShapePath::append(Segment segment) {
  // A segment starts a subpath exactly when a move or a close came before it, and the subpath
  // start is then taken from the segment's own start.
  segment.startsSubpath = pendingMove_;
  if (pendingMove_) subpathStart_ = segment.start();
  pendingMove_ = false;
  segments_.push_back(segment);
}

void ShapePath::moveTo(const Point& point) {
  current_ = point;
  subpathStart_ = point;
  pendingMove_ = true;
}

void ShapePath::lineTo(const Point& point) {
  // With no current point, a lineTo only starts a subpath at that point and adds no segment.
  if (!current_) {
    moveTo(point);
    return;
  }
  Segment line;
  line.from = *current_;
  line.to = point;
  append(line);
  current_ = point;
}

void ShapePath::addArc(const Point& center, double radius, double startAngle, double endAngle,
                       bool clockwise) {
  Segment arc;
  arc.arc = true;
  arc.center = center;
  arc.radius = radius;
  arc.startAngle = startAngle;
  arc.endAngle = endAngle;
  arc.clockwise = clockwise;
  const Point start = arc.start();
  // A joining line from the pen to the arc's start is added only when the two differ.
  if (current_ && (current_->x != start.x || current_->y != start.y)) lineTo(start);
  append(arc);
  current_ = arc.end();
}

void ShapePath::closePath() {
  // There is nothing to close right after a move or a close, or before any point, so a second
  // closePath in a row adds nothing.
  if (pendingMove_ || !current_ || !subpathStart_) return;
  Segment line;
  line.from = *current_;
  line.to = *subpathStart_;
  line.closes = true;
  append(line);
  current_ = subpathStart_;
  pendingMove_ = true;
}

double ShapePath::length() const {
  double total = 0;
  for (const Segment& s : segments_) total += LengthOf(s);
  return total;
}

// Keeps the parts of segments between arc lengths from and to, measured along the whole path. For
// example, a 10-long line from (0, 0) to (10, 0) trimmed to 2..5 gives t0 = 0.2 and t1 = 0.5, and
// the line (2, 0) to (5, 0). Zero-length segments are dropped, pieces keep startsSubpath from
// their source, and only the result's segments are filled in.
ShapePath ShapePath::trimmed(double from, double to) const {
  ShapePath part;
  double at = 0;
  for (const Segment& s : segments_) {
    const double length = LengthOf(s);
    const double a = std::max(from, at), b = std::min(to, at + length);
    if (b > a && length > 0) {
      const double t0 = (a - at) / length, t1 = (b - at) / length;
      Segment piece = s;
      // Only a whole closing line still closes its subpath.
      piece.closes = s.closes && t0 == 0 && t1 == 1;
      if (s.arc) {
        // The sweep is signed, so the angles move the way the arc runs; a counter-clockwise arc's
        // angles decrease.
        const double sweep = SweepOf(s) * (s.clockwise ? 1 : -1);
        piece.startAngle = s.startAngle + sweep * t0;
        piece.endAngle = s.startAngle + sweep * t1;
      } else {
        piece.from = {s.from.x + (s.to.x - s.from.x) * t0, s.from.y + (s.to.y - s.from.y) * t0};
        piece.to = {s.from.x + (s.to.x - s.from.x) * t1, s.from.y + (s.to.y - s.from.y) * t1};
      }
      part.segments_.push_back(piece);
    }
    at += length;
  }
  return part;
}

Rect ShapePath::boundingBox() const {
  // An empty path gives a default rect.
  if (segments_.empty()) return {};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  auto add = [&](const Point& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  };
  for (const Segment& s : segments_) {
    add(s.start());
    add(s.end());
    if (!s.arc) continue;
    // The arc's extreme points lie at the quarter turns it passes.
    const double sweep = SweepOf(s);
    for (int quarter = 0; quarter < 4; ++quarter) {
      const double angle = quarter * M_PI / 2;
      // along is how far the arc travels from its start to reach the quarter angle, kept in 0..2π;
      // the angle lies on the arc when along is at most the sweep. For example, clockwise from
      // -π/2 with sweep π/2, angle 0 is π/2 along and is included, while π/2 is π along and is
      // not.
      double along = s.clockwise ? angle - s.startAngle : s.startAngle - angle;
      along = std::fmod(along, 2 * M_PI);
      if (along < 0) along += 2 * M_PI;
      if (along <= sweep) add(ArcPoint(s, angle));
    }
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

void ShapePath::addTo(BitmapContext& context) const {
  std::optional<Point> at;
  for (const Segment& s : segments_) {
    const Point start = s.start();
    // A move is issued at each subpath start and wherever the pen would otherwise jump by more
    // than 1e-9, as between pieces left by trimmed. A closing line becomes closePath so the
    // context joins the subpath's ends.
    if (s.startsSubpath || !at || std::hypot(start.x - at->x, start.y - at->y) > 1e-9) {
      context.moveTo(start.x, start.y);
    }
    if (s.arc) {
      context.addArc(s.center, s.radius, s.startAngle, s.endAngle, s.clockwise);
    } else if (s.closes) {
      context.closePath();
    } else {
      context.lineTo(s.to.x, s.to.y);
    }
    at = s.end();
  }
}

// Every segment, line or arc, writes all 13 numbers in the order fromValue reads them, with each
// flag as 0 or 1, so paths of the same shape line up field by field.
Value ShapePath::toValue() const {
  Value::Array segments;
  segments.reserve(segments_.size());
  for (const Segment& s : segments_) {
    segments.push_back(Value(Value::Array{
        Value(s.arc ? 1.0 : 0.0), Value(s.from.x), Value(s.from.y), Value(s.to.x), Value(s.to.y),
        Value(s.center.x), Value(s.center.y), Value(s.radius), Value(s.startAngle),
        Value(s.endAngle), Value(s.clockwise ? 1.0 : 0.0), Value(s.startsSubpath ? 1.0 : 0.0),
        Value(s.closes ? 1.0 : 0.0)}));
  }
  return Value(std::move(segments));
}

// Gives null when the value is not an array or any entry does not hold exactly 13 numbers.
// Afterwards the pen is at the last segment's end, a move is pending when that segment closes, and
// the subpath start is the start of the last segment flagged as starting one.
std::optional<ShapePath> ShapePath::fromValue(const Value& value) {
  const Value::Array* segments = value.asArray();
  if (!segments) return std::nullopt;
  ShapePath path;
  for (const Value& entry : *segments) {
    const Value::Array* f = entry.asArray();
    if (!f || f->size() != kSegmentFields) return std::nullopt;
    auto n = [&](size_t i) { return (*f)[i].doubleValue(); };
    // Flags blended half-way between two paths read as the nearer one.
    Segment s;
    s.arc = n(0) >= 0.5;
    s.from = {n(1), n(2)};
    s.to = {n(3), n(4)};
    s.center = {n(5), n(6)};
    s.radius = n(7);
    s.startAngle = n(8);
    s.endAngle = n(9);
    s.clockwise = n(10) >= 0.5;
    s.startsSubpath = n(11) >= 0.5;
    s.closes = n(12) >= 0.5;
    path.segments_.push_back(s);
  }
  if (!path.segments_.empty()) {
    path.current_ = path.segments_.back().end();
    path.pendingMove_ = path.segments_.back().closes;
    for (const Segment& s : path.segments_) {
      if (s.startsSubpath) path.subpathStart_ = s.start();
    }
  }
  return path;
}

}  // namespace platform
