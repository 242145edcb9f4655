#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "overlays/path.h"

// Start and end colours of a span, packed R, G, B, A from the low byte up.
struct GLColorPair {
  uint32_t first = 0;
  uint32_t second = 0;
};

// An immutable stroke style: a solid colour or a gradient over a span. Colours are given packed
// (R in bits 0-7 up to A in bits 24-31).
class KRVStrokeStyle {
 public:
  static std::shared_ptr<KRVStrokeStyle> solidColor(uint32_t color) {
    return gradientFromColor(color, color);
  }
  static std::shared_ptr<KRVStrokeStyle> gradientFromColor(uint32_t color, uint32_t toColor) {
    return std::make_shared<KRVStrokeStyle>(GLColorPair{color, toColor});
  }
  explicit KRVStrokeStyle(GLColorPair colors) : color_pair_(colors) {}
  const GLColorPair& colorPair() const { return color_pair_; }
  bool isSolid() const { return color_pair_.first == color_pair_.second; }

 private:
  GLColorPair color_pair_;
};

// A style applied to a number of path segments, counting fractions.
class KRVStyleSpan {
 public:
  KRVStyleSpan(std::shared_ptr<const KRVStrokeStyle> style, double segments)
      : style_(std::move(style)), segments_(segments) {}
  static std::shared_ptr<KRVStyleSpan> spanWithStyle(std::shared_ptr<const KRVStrokeStyle> style,
                                                     double segments = 1) {
    return std::make_shared<KRVStyleSpan>(std::move(style), segments);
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
