#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/graphics/geometry.h"

namespace platform {

inline constexpr const char kShapeLayerStrokeStartKey[] = "strokeStart";
inline constexpr const char kShapeLayerStrokeEndKey[] = "strokeEnd";
inline constexpr const char kShapeLayerLineWidthKey[] = "lineWidth";
inline constexpr const char kShapeLayerStrokeColorKey[] = "strokeColor";
inline constexpr const char kShapeLayerFillColorKey[] = "fillColor";

// A path of straight lines and circular arcs, in the order drawn.
class ShapePath {
 public:
  struct Segment {
    bool arc = false;
    Point from, to;             // lines
    Point center;               // arcs
    double radius = 0, startAngle = 0, endAngle = 0;
    bool clockwise = true;      // with y down, clockwise on the screen
  };

  void moveTo(const Point& point);
  void lineTo(const Point& point);
  // An arc from one angle to the other (radians from the x axis towards y), joined to the
  // current point by a line when there is one.
  void addArc(const Point& center, double radius, double startAngle, double endAngle,
              bool clockwise);
  const std::vector<Segment>& segments() const { return segments_; }
  bool isEmpty() const { return segments_.empty(); }
  double length() const;
  // The part of the path from one length along it to another.
  ShapePath trimmed(double from, double to) const;

 private:
  std::vector<Segment> segments_;
  std::optional<Point> current_;
};

// A layer that strokes and fills a path. The stroke runs over the part of the path from
// strokeStart to strokeEnd (fractions of its length, 0 and 1 by default); both, the line width
// and the colours animate. No fill colour and a black stroke of width 1 by default.
class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

  ShapeLayer() = default;
  ShapeLayer(const ShapeLayer& other, PresentationCopy);
  std::shared_ptr<Layer> makePresentationCopy() const override;

  Value defaultValueForKey(const std::string& key) const override;
  std::shared_ptr<Animation> actionForKey(const std::string& key) override;
  void drawInContext(BitmapContext& context) const override;

  // The implicit animation of a shape's own key on `layer`: from its presented value over the
  // transaction's duration and timing, as a view-less layer animates a changed value.
  static std::shared_ptr<Animation> implicitAnimation(Layer& layer, const std::string& key);

  const ShapePath& path() const { return path_; }
  void setPath(ShapePath path) { path_ = std::move(path); }
  double strokeStart() const;
  void setStrokeStart(double value);
  double strokeEnd() const;
  void setStrokeEnd(double value);
  double lineWidth() const;
  void setLineWidth(double width);
  std::optional<Color> strokeColor() const;
  void setStrokeColor(std::optional<Color> color);
  std::optional<Color> fillColor() const;
  void setFillColor(std::optional<Color> color);

 private:
  ShapePath path_;
};

}  // namespace platform
