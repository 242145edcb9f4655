#pragma once

#include <optional>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"

namespace platform {

class BitmapContext;

// How a path's inside is decided where it crosses itself or holds another outline: by the
// winding count (non-zero) or by the parity of crossings (even-odd, so an outline inside
// another cuts a hole).
enum class FillRule { NonZero, EvenOdd };

// A path of straight lines and circular arcs, in the order drawn, in one or more subpaths.
class ShapePath {
 public:
  struct Segment {
    bool arc = false;
    Point from, to;             // lines
    Point center;               // arcs
    double radius = 0, startAngle = 0, endAngle = 0;
    bool clockwise = true;      // with y down, clockwise on the screen
    // The segment begins a new subpath (it follows a moveTo) rather than continuing the last.
    bool startsSubpath = false;
    // The line back to its subpath's start that closes it.
    bool closes = false;

    Point start() const;
    Point end() const;
    bool operator==(const Segment&) const = default;
  };

  // A closed rectangle, clockwise on the screen from its top-left corner.
  static ShapePath rect(const Rect& rect);
  // A closed rectangle with circular corners of the radius, held to half the shorter side; a
  // radius of 0 or less gives the plain rectangle.
  static ShapePath roundedRect(const Rect& rect, double radius);
  // Appends the rectangle or rounded rectangle as a subpath of its own.
  void addRect(const Rect& rect);
  void addRoundedRect(const Rect& rect, double radius);
  // Appends the other path's subpaths as they are; the first starts a subpath of its own.
  void addPath(const ShapePath& other);

  void moveTo(const Point& point);
  void lineTo(const Point& point);
  // An arc from one angle to the other (radians from the x axis towards y), joined to the
  // current point by a line when there is one.
  void addArc(const Point& center, double radius, double startAngle, double endAngle,
              bool clockwise);
  // A line back to the start of the current subpath; the next segment starts a new subpath
  // from there. Nothing without an open subpath.
  void closePath();
  const std::vector<Segment>& segments() const { return segments_; }
  bool isEmpty() const { return segments_.empty(); }
  double length() const;
  // The part of the path from one length along it to another.
  ShapePath trimmed(double from, double to) const;
  // The smallest rectangle holding every segment (arcs by their extreme points); a zero
  // rectangle for an empty path.
  Rect boundingBox() const;

  // Adds the path to the context's current path.
  void addTo(BitmapContext& context) const;

  // The path as a value that animations interpolate: an array with one array of numbers a
  // segment, so two paths of the same steps blend point by point. fromValue answers nothing for
  // a value that is not such an array.
  Value toValue() const;
  static std::optional<ShapePath> fromValue(const Value& value);

  bool operator==(const ShapePath& other) const { return segments_ == other.segments_; }

 private:
  void append(Segment segment);

  std::vector<Segment> segments_;
  std::optional<Point> current_;
  std::optional<Point> subpathStart_;
  bool pendingMove_ = true;
};

}  // namespace platform
