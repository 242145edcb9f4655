/*
 * Packs colours into 32-bit GL words and builds style spans along a path. PackedGLColor converts a
 * colour to RGB and stores red in the low byte up to alpha in the high byte. KRVStrokeStyle keeps
 * the packed start and end colours, and the end falls back to the start. KRVStyleSpansOffset asks
 * KRVStyleSpanWalk for pairs of a style index and its segments and wraps each pair with its style;
 * KRVStyleSpans is the same call with offset 0.
 */
#include "overlays/style_span.h"

#include <cmath>

#include "model/geometry_functions.h"

namespace krvsdk {

namespace {

uint32_t PackedComponent(double c) {
  // Rounds half up: 0.5 gives trunc(128.0) = 128, and 1.0 gives 255.
  double value = std::trunc(c * 255 + 0.5);
  // NaN or infinite results pack as 0.
  if (!std::isfinite(value)) value = 0;
  // Only the low 8 bits are kept; taking them modulo 256 first keeps the integer conversion
  // defined for any finite value.
  return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(value, 256.0))) & 0xffu;
}

}  // namespace

uint32_t PackedGLColor(const platform::Color& color) {
  const platform::Color rgb = RGBColorFromColor(color);
  return PackedComponent(rgb.red) | PackedComponent(rgb.green) << 8 |
         PackedComponent(rgb.blue) << 16 | PackedComponent(rgb.alpha) << 24;
}

}  // namespace krvsdk

KRVStrokeStyle::KRVStrokeStyle(std::optional<platform::Color> color,
                               std::optional<platform::Color> toColor)
    : color_(color.value_or(kDefaultPolylineColor)), to_color_(toColor) {
  color_pair_.first = krvsdk::PackedGLColor(color_);
  // Without toColor both halves hold the same packed colour, so the stroke does not change colour
  // along its length.
  color_pair_.second = krvsdk::PackedGLColor(to_color_.value_or(color_));
}

std::unique_ptr<KRVStyleSpanArray> KRVStyleSpans(
    const KRVPath* path, const std::vector<std::shared_ptr<const KRVStrokeStyle>>& styles,
    const std::vector<double>& lengths, KRVPathLengthKind kind) {
  return KRVStyleSpansOffset(path, styles, lengths, kind, 0);
}

std::unique_ptr<KRVStyleSpanArray> KRVStyleSpansOffset(
    const KRVPath* path, const std::vector<std::shared_ptr<const KRVStrokeStyle>>& styles,
    const std::vector<double>& lengths, KRVPathLengthKind kind, double offset) {
  const auto walk = KRVStyleSpanWalk(path, styles.size(), lengths, kind, offset);
  // When the walk gives nothing, no span array is built and the result is null.
  if (!walk) return nullptr;
  auto spans = std::make_unique<KRVStyleSpanArray>();
  spans->reserve(walk->size());
  for (const auto& [style, segments] : *walk) {
    // Each walk entry names its style by index into styles, and the spans keep the walk's order.
    spans->push_back(KRVStyleSpan::spanWithStyle(styles[style], segments));
  }
  return spans;
}
