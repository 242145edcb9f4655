#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/geometry.h"

// A path kept as its steps so that it can be drawn into more than one context (the shape and
// its blurred shadow). Its tangent arcs follow the "arc to point" rule of the original drawing
// model, which Cairo lacks: from the current point towards a corner, a circle of the radius
// touching both the line to the corner and the line from the corner on towards a second point;
// a line runs to where the circle touches the first line, the arc to where it touches the
// second. A radius of 0, or collinear points, give a line to the corner.
class KRVx_VNTPath {
 public:
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void arcTo(double cornerX, double cornerY, double towardX, double towardY, double radius);
  void closePath();
  bool empty() const { return steps_.empty(); }

  // Adds the steps to the context's current path.
  void addTo(platform::BitmapContext& context) const;

 private:
  struct Step {
    enum Kind { kMove, kLine, kArc, kClose } kind;
    double x = 0, y = 0;            // end point (move and line), centre (arc)
    double radius = 0;
    double start = 0, end = 0;      // arc angles
    bool clockwise = false;
  };
  std::vector<Step> steps_;
  platform::Point current_;
  platform::Point subpathStart_;
};

// Fills the path in the fill colour with a blurred shadow beneath it: the shadow is the path's
// coverage blurred to about `blur` points, offset by the offset in points (y down, so a positive
// y falls below the shape), painted in the shadow colour. The context's transform maps points to
// pixels by `scale`.
void KRVx_VNTFillPathWithShadow(platform::BitmapContext& context, const KRVx_VNTPath& path,
                                double scale, const platform::Color& fill,
                                const platform::Size& offset, double blur,
                                const platform::Color& shadowColor);
