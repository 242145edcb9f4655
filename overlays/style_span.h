#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "overlays/path.h"
#include "platform/graphics/geometry.h"

// Start and end colours of a span, packed R, G, B, A from the low byte up.
struct GLColorPair {
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator==(const GLColorPair&) const = default;
};

// The colour lines take when none is given: the system blue.
inline constexpr platform::Color kDefaultPolylineColor{0, 0, 1, 1};

namespace krvsdk {

// The colour in red, green, blue and alpha. Platform colours are all stored that way (a grey
// made from a white value has it in all three channels), so this is the colour itself.
inline platform::Color RGBColorFromColor(const platform::Color& color) { return color; }

// Each component c becomes trunc(c * 255 + 0.5) kept to its low 8 bits, red in bits 0-7 up to
// alpha in bits 24-31 (bytes R, G, B, A in memory order).
uint32_t PackedGLColor(const platform::Color& color);

}  // namespace krvsdk

// An immutable stroke style: one colour, or a gradient from color to toColor over a span.
class KRVStrokeStyle {
 public:
  // The default colour, no end colour.
  KRVStrokeStyle() : KRVStrokeStyle(std::nullopt, std::nullopt) {}
  // No colour given means the default colour; no end colour means a solid style.
  KRVStrokeStyle(std::optional<platform::Color> color, std::optional<platform::Color> toColor);

  // The colour twice, so toColor is that colour too.
  static std::shared_ptr<KRVStrokeStyle> solidColor(std::optional<platform::Color> color) {
    return gradientFromColor(color, color);
  }
  static std::shared_ptr<KRVStrokeStyle> gradientFromColor(std::optional<platform::Color> color,
                                                           std::optional<platform::Color> toColor) {
    return std::make_shared<KRVStrokeStyle>(color, toColor);
  }

  const platform::Color& color() const { return color_; }
  const std::optional<platform::Color>& toColor() const { return to_color_; }
  // color and (toColor, or color again) packed for drawing.
  const GLColorPair& colorPair() const { return color_pair_; }
  bool isSolid() const { return !to_color_ || *to_color_ == color_; }

 private:
  platform::Color color_;
  std::optional<platform::Color> to_color_;
  GLColorPair color_pair_;
};

// A style applied to a number of path segments, counting fractions.
class KRVStyleSpan {
 public:
  // A default style over one segment.
  KRVStyleSpan() : KRVStyleSpan(std::make_shared<KRVStrokeStyle>(), 1) {}
  // Both stored as given.
  KRVStyleSpan(std::shared_ptr<const KRVStrokeStyle> style, double segments)
      : style_(std::move(style)), segments_(segments) {}
  static std::shared_ptr<KRVStyleSpan> spanWithStyle(std::shared_ptr<const KRVStrokeStyle> style,
                                                     double segments = 1) {
    return std::make_shared<KRVStyleSpan>(std::move(style), segments);
  }
  static std::shared_ptr<KRVStyleSpan> spanWithColor(std::optional<platform::Color> color,
                                                     double segments = 1) {
    return spanWithStyle(KRVStrokeStyle::solidColor(color), segments);
  }
  const std::shared_ptr<const KRVStrokeStyle>& style() const { return style_; }
  double segments() const { return segments_; }
  void setSegments(double segments) { segments_ = segments; }

 private:
  std::shared_ptr<const KRVStrokeStyle> style_;
  double segments_;
};

using KRVStyleSpanArray = std::vector<std::shared_ptr<KRVStyleSpan>>;

// Styles paired cyclically with lengths (in the path's length kind) along the path, starting
// the pattern at offset. nullptr where there is no pattern (no styles, no lengths, or lengths
// summing to 0 or less).
std::unique_ptr<KRVStyleSpanArray> KRVStyleSpans(
    const KRVPath* path, const std::vector<std::shared_ptr<const KRVStrokeStyle>>& styles,
    const std::vector<double>& lengths, KRVPathLengthKind kind);
std::unique_ptr<KRVStyleSpanArray> KRVStyleSpansOffset(
    const KRVPath* path, const std::vector<std::shared_ptr<const KRVStrokeStyle>>& styles,
    const std::vector<double>& lengths, KRVPathLengthKind kind, double offset);

namespace krvcore::vector {

// The colours of consecutive segments of a drawn line: the start and end colour of the span and
// how many segments of the line's points it covers.
struct ColorSpan {
  GLColorPair colors;
  int32_t count = 0;
  bool operator==(const ColorSpan&) const = default;
};

}  // namespace krvcore::vector
