#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/shape_path.h"

namespace platform {

inline constexpr const char kShapeLayerStrokeStartKey[] = "strokeStart";
inline constexpr const char kShapeLayerStrokeEndKey[] = "strokeEnd";
inline constexpr const char kShapeLayerLineWidthKey[] = "lineWidth";
inline constexpr const char kShapeLayerStrokeColorKey[] = "strokeColor";
inline constexpr const char kShapeLayerFillColorKey[] = "fillColor";
// "non-zero" (the default) or "even-odd": how the path's fill decides its inside.
inline constexpr const char kShapeLayerFillRuleKey[] = "fillRule";
inline constexpr const char kShapeLayerFillRuleNonZero[] = "non-zero";
inline constexpr const char kShapeLayerFillRuleEvenOdd[] = "even-odd";

// A layer that fills and strokes a path, in its bounds space; like any shape it may reach past
// the bounds, which do not cut it. The fill takes the fill rule; the stroke runs over the part
// of the path from strokeStart to strokeEnd (fractions of its length, 0 and 1 by default); both,
// the line width and the colours animate. No fill colour and a black stroke of width 1 by
// default.
class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

  ShapeLayer() = default;
  ShapeLayer(const ShapeLayer& other, PresentationCopy);
  std::shared_ptr<Layer> makePresentationCopy() const override;

  Value defaultValueForKey(const std::string& key) const override;
  std::shared_ptr<Animation> actionForKey(const std::string& key) override;
  void drawInContext(BitmapContext& context) const override;
  bool drawsInContext() const override;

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
  FillRule fillRule() const;
  void setFillRule(FillRule rule);

  bool clipsDrawingToBounds() const override { return false; }

 private:
  ShapePath path_;
};

}  // namespace platform
