/*
 * Builds immutable polyline draw styles through one factory per draw mode. Each style carries a
 * width, a colour object, a texture colour mode, a texture state, a nested style list with sizes,
 * a draw mode and a relative priority. isEqual compares styles by value but texture states by
 * identity. hash folds the same fields into a 64-bit value that is computed once and cached in an
 * atomic, with 0 meaning not yet computed. combinesWith decides, per draw mode, whether two styles
 * may be drawn together.
 */
#include "overlays/polyline_draw_style.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// trunc(value) as a wrapping 64-bit term; values outside the integer range count as 0.
uint64_t TruncatedTerm(double value) {
  const double t = std::trunc(value);
  // ±9.2e18 keeps the value inside the int64_t range, so the cast is defined; NaN fails both tests
  // and gives 0.
  if (!(t > -9.2e18 && t < 9.2e18)) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(t));
}

// Negative values wrap, so -1 adds 2^64 − 1.
uint64_t SignExtended(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

bool ColorsEqualOrBothNone(const KRVColorRef& a, const KRVColorRef& b) {
  // Two missing colours are equal and one missing is not; otherwise the colour values are
  // compared, not the objects.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool StyleListsEqual(const std::vector<KRVPolylineDrawStyle::Ptr>& a,
                     const std::vector<KRVPolylineDrawStyle::Ptr>& b) {
  // The lists must have the same length. Members match when they are the same pointer (both null
  // included) or are equal by value.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x == y || (x && y && x->isEqual(*y));
  });
}

}  // namespace

KRVPolylineDrawStyle::KRVPolylineDrawStyle(double strokeWidth, KRVColorRef strokeColor,
                                           int32_t textureStrokeColor, TextureStatePtr textureState,
                                           std::vector<Ptr> styleList,
                                           std::vector<int64_t> sizeList, int32_t drawMode,
                                           int32_t relativeDrawPriority)
    : strokeWidth_(strokeWidth),
      strokeColor_(std::move(strokeColor)),
      textureStrokeColor_(textureStrokeColor),
      textureState_(std::move(textureState)),
      styleList_(std::move(styleList)),
      sizeList_(std::move(sizeList)),
      drawMode_(drawMode),
      relativeDrawPriority_(relativeDrawPriority) {}

KRVPolylineDrawStyle::Ptr KRVPolylineDrawStyle::styleWithStrokeWidth(
    double strokeWidth, int32_t textureStrokeColor, bool dim, int32_t relativeDrawPriority) {
  return std::make_shared<const KRVPolylineDrawStyle>(
      strokeWidth, nullptr, textureStrokeColor, nullptr, std::vector<Ptr>{},
      std::vector<int64_t>{}, dim ? kKRVPolylineDrawModeDimmedRoute : kKRVPolylineDrawModeRoute,
      relativeDrawPriority);
}

KRVPolylineDrawStyle::Ptr KRVPolylineDrawStyle::styleWithStrokeWidth(
    double strokeWidth, KRVColorRef strokeColor, int32_t relativeDrawPriority) {
  return std::make_shared<const KRVPolylineDrawStyle>(
      strokeWidth, std::move(strokeColor), kKRVTextureStrokeColorDefault, nullptr,
      std::vector<Ptr>{}, std::vector<int64_t>{}, kKRVPolylineDrawModeSolid, relativeDrawPriority);
}

KRVPolylineDrawStyle::Ptr KRVPolylineDrawStyle::styleWithStrokeWidth(
    double strokeWidth, TextureStatePtr textureState, int32_t relativeDrawPriority) {
  return std::make_shared<const KRVPolylineDrawStyle>(
      strokeWidth, nullptr, kKRVTextureStrokeColorDefault, std::move(textureState),
      std::vector<Ptr>{}, std::vector<int64_t>{}, kKRVPolylineDrawModeStamped,
      relativeDrawPriority);
}

KRVPolylineDrawStyle::Ptr KRVPolylineDrawStyle::styleWithStyleList(std::vector<Ptr> styleList,
                                                                   std::vector<int64_t> sizeList) {
  // The width is the largest of the non-null members; with none, it stays at the lowest double.
  // The relative priority is always 0.
  double width = std::numeric_limits<double>::lowest();
  for (const auto& style : styleList) {
    if (style) width = std::max(width, style->strokeWidth());
  }
  return std::make_shared<const KRVPolylineDrawStyle>(
      width, nullptr, kKRVTextureStrokeColorDefault, nullptr, std::move(styleList),
      std::move(sizeList), kKRVPolylineDrawModeStyled, 0);
}

KRVPolylineDrawStyle::Ptr KRVPolylineDrawStyle::styleWithStrokeWidthTextureTint(
    double strokeWidth, KRVColorRef tint, int32_t relativeDrawPriority) {
  return std::make_shared<const KRVPolylineDrawStyle>(
      strokeWidth, std::move(tint), kKRVTextureStrokeColorTint, nullptr, std::vector<Ptr>{},
      std::vector<int64_t>{}, kKRVPolylineDrawModeTinted, relativeDrawPriority);
}

bool KRVPolylineDrawStyle::isEqual(const KRVPolylineDrawStyle& other) const {
  // Texture state is compared by pointer identity and colours by value, so two styles with equal
  // but separate colour objects are equal.
  if (this == &other) return true;
  return strokeWidth_ == other.strokeWidth_ && textureStrokeColor_ == other.textureStrokeColor_ &&
         textureState_.get() == other.textureState_.get() && drawMode_ == other.drawMode_ &&
         relativeDrawPriority_ == other.relativeDrawPriority_ &&
         ColorsEqualOrBothNone(strokeColor_, other.strokeColor_) &&
         StyleListsEqual(styleList_, other.styleList_) && sizeList_ == other.sizeList_;
}

uint64_t KRVPolylineDrawStyle::hash() const {
  // A style whose fields fold to 0 is recomputed on each call. Threads that race compute and store
  // the same value, so relaxed loads and stores are used.
  uint64_t h = hash_.load(std::memory_order_relaxed);
  if (h != 0) return h;
  // h becomes 17·h + term in wrapping unsigned arithmetic, starting from the draw mode.
  auto add = [&h](uint64_t term) { h = 17 * h + term; };
  h = SignExtended(drawMode_);
  // Widths count to a tenth and colour components to 1/255. For example, width 2.55 adds 25 and
  // alpha 0.3 adds trunc(76.5) = 76, so values that differ by less than a step can hash alike.
  add(TruncatedTerm(strokeWidth_ * 10));
  add(SignExtended(textureStrokeColor_));
  // The texture state's address, matching isEqual's identity test.
  add(reinterpret_cast<uintptr_t>(textureState_.get()));
  add(SignExtended(relativeDrawPriority_));
  add(styleList_.size());
  add(sizeList_.size());
  const platform::Color c = strokeColor_ ? *strokeColor_ : platform::Color{0, 0, 0, 0};
  for (double component : {c.red, c.green, c.blue, c.alpha}) add(TruncatedTerm(component * 255));
  // Nested styles add their own cached hashes; a null one adds 0.
  for (const auto& style : styleList_) add(style ? style->hash() : 0);
  // A number hashes as its integer value.
  for (int64_t size : sizeList_) add(static_cast<uint64_t>(size));
  hash_.store(h, std::memory_order_relaxed);
  return h;
}

bool KRVPolylineDrawStyle::combinesWith(const KRVPolylineDrawStyle& other) const {
  // Widths within 0.01 count as the same. A route or dimmed route combines only with a normal
  // route of the same priority. Solid and tinted styles need the same mode, a close width and the
  // same colour object; this compares the references, not the values, which is why a polygon keeps
  // its colour objects. Stamped styles ignore width but need the same priority and the same
  // texture state object; the styled mode and any other mode return false.
  const bool closeWidths = std::abs(strokeWidth_ - other.strokeWidth_) < 0.01;
  switch (drawMode_) {
    case kKRVPolylineDrawModeRoute:
    case kKRVPolylineDrawModeDimmedRoute:
      return other.drawMode_ == kKRVPolylineDrawModeRoute &&
             relativeDrawPriority_ == other.relativeDrawPriority_ && closeWidths;
    case kKRVPolylineDrawModeSolid:
    case kKRVPolylineDrawModeTinted:
      return other.drawMode_ == drawMode_ && strokeColor_ == other.strokeColor_ && closeWidths;
    case kKRVPolylineDrawModeStamped:
      return other.drawMode_ == kKRVPolylineDrawModeStamped &&
             relativeDrawPriority_ == other.relativeDrawPriority_ &&
             textureState_.get() == other.textureState_.get();
    default:
      return false;
  }
}
