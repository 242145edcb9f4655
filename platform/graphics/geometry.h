#pragma once

#include <cmath>

namespace platform {

// Plain drawing geometry in points or pixels (doubles), as the bitmap contexts and images use it.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  Rect() = default;
  Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  bool operator==(const Rect&) const = default;
};

// The part two rectangles share; the zero rectangle when they share no area.
inline Rect RectIntersection(const Rect& a, const Rect& b) {
  const double x0 = std::fmax(a.minX(), b.minX());
  const double y0 = std::fmax(a.minY(), b.minY());
  const double x1 = std::fmin(a.maxX(), b.maxX());
  const double y1 = std::fmin(a.maxY(), b.maxY());
  if (!(x1 > x0) || !(y1 > y0)) return {};
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Distances inward from the edges of a rectangle (negative values reach outward).
struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// The rectangle shrunk by the insets; a size that would turn negative becomes 0.
inline Rect InsetRect(const Rect& rect, const EdgeInsets& insets) {
  return Rect(rect.origin.x + insets.left, rect.origin.y + insets.top,
              std::fmax(0.0, rect.size.width - insets.left - insets.right),
              std::fmax(0.0, rect.size.height - insets.top - insets.bottom));
}

// Colour with straight (not premultiplied) components in 0..1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  static Color white(double white, double alpha = 1) { return {white, white, white, alpha}; }
  bool operator==(const Color&) const = default;
};

}  // namespace platform
