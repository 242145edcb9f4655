/*
 * Implements a drawing context that paints into a pixel bitmap through Cairo. The factories check
 * the size and row layout, create or wrap a Cairo image surface, and hand it to make, which takes
 * ownership and builds the cairo_t. Drawing calls copy the matching settings from state_ into
 * Cairo (prepare for fills, prepareStroke for strokes), draw, then call finishDrawing, which
 * flushes the surface and, for grey contexts, recomputes the luminance buffer from an RGB24 shadow
 * surface. saveGState and restoreGState keep state_ and Cairo's own save stack at the same depth,
 * and transparency layers record that depth so restores cannot reach below a layer's group. Images
 * reach Cairo through ImageSource, and resizable images are split into nine parts drawn with
 * drawImagePart.
 */
#include "platform/graphics/bitmap_context.h"

#include <cairo.h>

#include <algorithm>
#include <utility>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace platform {
namespace {

// One limit for both sides, so 32768 x 32768 is the largest bitmap any factory makes.
constexpr int kMaxSide = 1 << 15;

// Normal maps to OVER. Any value the switch does not list also falls through to OVER after it.
cairo_operator_t CairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::SourceIn:
      return CAIRO_OPERATOR_IN;
    case BlendMode::SourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationIn:
      return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::Color:
      return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Normal:
      break;
  }
  return CAIRO_OPERATOR_OVER;
}

// Both sides must be in 1..kMaxSide. A 0 x 10 or a 40000 x 1 request makes the factory return
// null.
bool SizeIsDrawable(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Butt, and any value the switch does not list, maps to Cairo's butt cap after the switch.
cairo_line_cap_t CairoCap(LineCap cap) {
  switch (cap) {
    case LineCap::Round:
      return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square:
      return CAIRO_LINE_CAP_SQUARE;
    case LineCap::Butt:
      break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

// Miter, and any value the switch does not list, maps to Cairo's miter join after the switch.
cairo_line_join_t CairoJoin(LineJoin join) {
  switch (join) {
    case LineJoin::Round:
      return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel:
      return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Miter:
      break;
  }
  return CAIRO_LINE_JOIN_MITER;
}

// Rec. 601 luma, exact for grey input (r = g = b gives that value back).
uint8_t Luminance(uint32_t word) {
  uint32_t r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
  // The word holds red in bits 16-23, green in 8-15 and blue in 0-7. Adding 500 before dividing by
  // 1000 rounds to the nearest value: pure red 255 gives (76245 + 500) / 1000 = 76.
  return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// Any rule other than EvenOdd fills with non-zero winding.
cairo_fill_rule_t CairoFillRule(FillRule rule) {
  return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

}  // namespace

// Releases the Cairo context before the surface it was created on. Caller memory from
// createWithMemory is not freed here, because the caller owns it.
BitmapContext::~BitmapContext() {
  if (cairo_) cairo_destroy(cairo_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Takes over the surface in every case: a surface that failed to create is destroyed here and null
// is returned. Grey contexts with no caller memory get a zeroed buffer of width x height bytes,
// with rows exactly width bytes long.
std::unique_ptr<BitmapContext> BitmapContext::make(cairo_surface_t* surface, int width, int height,
                                                   PixelFormat format, uint8_t* grayMemory,
                                                   size_t grayBytesPerRow, bool opaque) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  std::unique_ptr<BitmapContext> context(new BitmapContext());
  context->surface_ = surface;
  context->cairo_ = cairo_create(surface);
  context->width_ = width;
  context->height_ = height;
  context->format_ = format;
  context->opaque_ = opaque;
  if (format == PixelFormat::Gray8) {
    if (!grayMemory) {
      context->grayOwned_.assign(static_cast<size_t>(width) * height, 0);
      grayMemory = context->grayOwned_.data();
      grayBytesPerRow = static_cast<size_t>(width);
    }
    context->gray_ = grayMemory;
    context->bytesPerRow_ = grayBytesPerRow;
    // Runs only after gray_ and bytesPerRow_ are set, because it reads both. Drawing then starts
    // from the grey bytes already in memory, so caller-supplied grey memory keeps its contents.
    context->loadGrayIntoSurface();
  } else {
    // bytes() and makeImage step through rows by this stride, which may be wider than width * 4.
    context->bytesPerRow_ = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  }
  return context;
}

std::unique_ptr<BitmapContext> BitmapContext::createRGB(int width, int height, BitmapAlpha alpha) {
  if (!SizeIsDrawable(width, height)) return nullptr;
  // NoneSkip selects RGB24 and sets opaque_, which later makes clearRect paint black and makes
  // makeImage force full alpha.
  bool opaque = alpha == BitmapAlpha::NoneSkip;
  cairo_surface_t* surface =
      cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
  return make(surface, width, height, PixelFormat::ARGB32Premultiplied, nullptr, 0, opaque);
}

std::unique_ptr<BitmapContext> BitmapContext::createGray(int width, int height) {
  if (!SizeIsDrawable(width, height)) return nullptr;
  // A grey context draws on an RGB24 shadow surface. It is marked opaque, so clearing paints
  // black.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  return make(surface, width, height, PixelFormat::Gray8, nullptr, 0, true);
}

std::unique_ptr<BitmapContext> BitmapContext::createAlpha(int width, int height) {
  if (!SizeIsDrawable(width, height)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  return make(surface, width, height, PixelFormat::Alpha8, nullptr, 0, false);
}

std::unique_ptr<BitmapContext> BitmapContext::createWithMemory(uint8_t* memory, int width,
                                                               int height, size_t bytesPerRow,
                                                               PixelFormat format,
                                                               BitmapAlpha alpha) {
  // Drawing never picks palette entries, so indexed memory cannot be drawn into.
  if (!memory || !SizeIsDrawable(width, height) || format == PixelFormat::Indexed8) return nullptr;
  // Grey memory is never handed to Cairo. A separate RGB24 shadow is drawn on, and finishDrawing
  // writes luminance back into `memory` at its own bytesPerRow, which only has to cover width.
  if (format == PixelFormat::Gray8) {
    if (bytesPerRow < static_cast<size_t>(width)) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    return make(surface, width, height, format, memory, bytesPerRow, true);
  }
  // Alpha memory goes straight to Cairo. Rows must be at least width bytes, a multiple of 4 and
  // within int range: width 10 accepts 12 bytes per row but rejects 10.
  if (format == PixelFormat::Alpha8) {
    // Cairo draws A8 rows only at its own stride alignment.
    if (bytesPerRow < static_cast<size_t>(width) || bytesPerRow % 4 != 0 ||
        bytesPerRow > static_cast<size_t>(INT_MAX)) {
      return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        memory, CAIRO_FORMAT_A8, width, height, static_cast<int>(bytesPerRow));
    // Alpha contexts are never opaque, so clearRect clears them to transparent.
    return make(surface, width, height, format, nullptr, 0, false);
  }
  bool opaque = alpha == BitmapAlpha::NoneSkip;
  cairo_format_t cairoFormat = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  // Colour rows need at least width * 4 bytes (width 100 needs 400 or more), a multiple of 4, int
  // range for Cairo's stride, and 4-byte-aligned memory for whole-word pixels.
  if (bytesPerRow < static_cast<size_t>(width) * 4 || bytesPerRow % 4 != 0 ||
      bytesPerRow > static_cast<size_t>(INT_MAX) || reinterpret_cast<uintptr_t>(memory) % 4 != 0) {
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(memory, cairoFormat, width, height,
                                                                 static_cast<int>(bytesPerRow));
  return make(surface, width, height, format, nullptr, 0, opaque);
}

std::span<const uint8_t> BitmapContext::bytes() const {
  // The span covers bytesPerRow_ * height_ bytes, so any row padding is included.
  if (format_ == PixelFormat::Gray8) return {gray_, bytesPerRow_ * height_};
  return {cairo_image_surface_get_data(surface_), bytesPerRow_ * height_};
}

// Cairo's state is set at draw time from state_, not when the setters run. The fill colour's alpha
// is multiplied by the context alpha: a 0.5 fill under a 0.4 context alpha draws at 0.2.
void BitmapContext::prepare() {
  cairo_set_operator(cairo_, CairoOperator(state_.blendMode));
  cairo_set_antialias(cairo_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  const Color& c = state_.fillColor;
  cairo_set_source_rgba(cairo_, c.red, c.green, c.blue, c.alpha * state_.alpha);
}

// Paints the pattern over the whole clip, faded by the context's alpha.
void BitmapContext::paintSource(cairo_pattern_t* pattern) {
  // Callers set the operator and destroy the pattern afterwards. cairo_paint ignores any pending
  // path and covers the whole clip.
  cairo_set_source(cairo_, pattern);
  if (state_.alpha < 1) {
    cairo_paint_with_alpha(cairo_, state_.alpha);
  } else {
    cairo_paint(cairo_);
  }
}

// Same as prepare, but with the stroke colour plus width, cap, join and dash settings. setLineDash
// has already emptied any dash pattern Cairo would reject.
void BitmapContext::prepareStroke() {
  cairo_set_operator(cairo_, CairoOperator(state_.blendMode));
  cairo_set_antialias(cairo_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  const Color& c = state_.strokeColor;
  cairo_set_source_rgba(cairo_, c.red, c.green, c.blue, c.alpha * state_.alpha);
  cairo_set_line_width(cairo_, state_.lineWidth);
  cairo_set_line_cap(cairo_, CairoCap(state_.lineCap));
  cairo_set_line_join(cairo_, CairoJoin(state_.lineJoin));
  cairo_set_dash(cairo_, state_.dashes.data(), static_cast<int>(state_.dashes.size()),
                 state_.dashPhase);
}

void BitmapContext::setLineWidth(double width) {
  // NaN, infinite, zero and negative widths all become 0; for example, -2 gives 0.
  state_.lineWidth = std::isfinite(width) && width > 0 ? width : 0;
}

void BitmapContext::setLineDash(double phase, std::vector<double> lengths) {
  // Cairo puts the whole context into a lasting error state for a pattern it cannot use, so
  // such a pattern is dropped here and the lines stay solid.
  bool usable = std::isfinite(phase);
  // Examples: {0, 0} has no length above 0 and is cleared; {4, NaN} is unusable and cleared; {5,
  // 0} is kept as it is.
  bool anyLength = false;
  for (double length : lengths) {
    if (!std::isfinite(length) || length < 0) usable = false;
    if (length > 0) anyLength = true;
  }
  if (!usable || !anyLength) lengths.clear();
  state_.dashes = std::move(lengths);
  // The phase is reset to 0 whenever the pattern ends up empty.
  state_.dashPhase = state_.dashes.empty() ? 0 : phase;
}

void BitmapContext::setAlpha(double alpha) {
  // NaN becomes 1, 1.5 becomes 1 and -0.2 becomes 0.
  state_.alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
}

void BitmapContext::saveGState() {
  // Each Cairo save is paired with a copy of state_, so restoreGState pops both stacks together.
  cairo_save(cairo_);
  savedStates_.push_back(state_);
}

void BitmapContext::restoreGState() {
  // Inside a layer, only saves made after the layer began can be popped. If the layer began with 2
  // saves and 3 are open, one restore works and the next is ignored, so restores stay inside the
  // layer's group.
  size_t floor = openLayers_.empty() ? 0 : openLayers_.back().saveDepth;
  if (savedStates_.size() <= floor) return;
  cairo_restore(cairo_);
  state_ = savedStates_.back();
  savedStates_.pop_back();
}

AffineTransform BitmapContext::transform() const {
  cairo_matrix_t m;
  cairo_get_matrix(cairo_, &m);
  // Cairo's xx, yx, xy, yy, x0, y0 correspond to a, b, c, d, tx, ty, since both map x to xx*x +
  // xy*y + x0.
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void BitmapContext::translate(double tx, double ty) { cairo_translate(cairo_, tx, ty); }

void BitmapContext::scale(double sx, double sy) {
  // A singular matrix puts Cairo into a permanent error state; drawing with it would show
  // nothing anyway, so a zero scale is refused.
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return;
  cairo_scale(cairo_, sx, sy);
}

void BitmapContext::concat(const AffineTransform& t) {
  // The initializer follows Cairo's field order xx, yx, xy, yy, x0, y0.
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  // As with scale: a singular transform would break the context for good.
  cairo_matrix_t inverse = m;
  // The inverse is computed on a copy only to test the transform and is then discarded. A
  // transform Cairo cannot invert leaves the current matrix as it was.
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  cairo_transform(cairo_, &m);
}

void BitmapContext::clipToRect(const Rect& rect) {
  // Any pending path is discarded first, so the clip is exactly the rectangle. The rectangle is in
  // user space and goes through the current transform.
  cairo_new_path(cairo_);
  cairo_rectangle(cairo_, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
  cairo_clip(cairo_);
}

void BitmapContext::clipToPath(FillRule rule) {
  cairo_set_fill_rule(cairo_, CairoFillRule(rule));
  // The clip edge is smoothed by the same setting as fills. The fill rule stays set on Cairo
  // afterwards, but every fill sets its own rule.
  cairo_set_antialias(cairo_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_clip(cairo_);
}

void BitmapContext::beginTransparencyLayer() {
  // Records state_ and the save depth before the group. Inside the layer, alpha and blending are
  // reset so the begin-time alpha is applied only once, at the end. With alpha 0.5, two
  // overlapping opaque fills inside come out as a single 0.5 shape, with no darker overlap.
  openLayers_.push_back({state_, savedStates_.size()});
  cairo_push_group(cairo_);
  state_.alpha = 1;
  state_.blendMode = BlendMode::Normal;
}

void BitmapContext::endTransparencyLayer() {
  if (openLayers_.empty()) return;
  OpenLayer layer = openLayers_.back();
  openLayers_.pop_back();
  // Saves left open inside the layer are closed with it.
  while (savedStates_.size() > layer.saveDepth) {
    cairo_restore(cairo_);
    savedStates_.pop_back();
  }
  // Popping the group returns the layer's contents as a pattern.
  cairo_pattern_t* group = cairo_pop_group(cairo_);
  // Brings back the begin-time alpha and blend mode, which are then used to composite the layer.
  state_ = layer.state;
  // The save and restore keep the operator change from outliving this composite.
  cairo_save(cairo_);
  cairo_set_operator(cairo_, CairoOperator(state_.blendMode));
  paintSource(group);
  cairo_restore(cairo_);
  cairo_pattern_destroy(group);
  // Grey contexts need their luminance buffer refreshed after the composite.
  finishDrawing();
}

void BitmapContext::addRect(const Rect& rect) {
  cairo_rectangle(cairo_, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
}

void BitmapContext::drawLinearGradient(const Point& start, const Point& end,
                                       const std::vector<GradientStop>& stops, bool extend) {
  // An empty stop list draws nothing and does not flush. Locations are clamped: -0.3 becomes 0 and
  // 1.4 becomes 1.
  if (stops.empty()) return;
  cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  for (const GradientStop& stop : stops) {
    const Color& c = stop.color;
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), c.red, c.green,
                                      c.blue, c.alpha);
  }
  // PAD continues the end colours beyond the line. NONE leaves those areas transparent.
  cairo_pattern_set_extend(pattern, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_save(cairo_);
  // The pending path is discarded; the gradient covers the whole clip, faded by the context alpha
  // in paintSource.
  cairo_new_path(cairo_);
  cairo_set_operator(cairo_, CairoOperator(state_.blendMode));
  paintSource(pattern);
  cairo_restore(cairo_);
  cairo_pattern_destroy(pattern);
  finishDrawing();
}

void BitmapContext::finishDrawing() {
  // The flush makes Cairo's writes visible to code reading the memory directly. A grey context
  // recomputes every pixel on each call, so each drawing call costs a full pass over the bitmap.
  cairo_surface_flush(surface_);
  if (format_ != PixelFormat::Gray8) return;
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_));
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = data + stride * y;
    uint8_t* out = gray_ + bytesPerRow_ * y;
    for (int x = 0; x < width_; ++x) {
      uint32_t word;
      std::memcpy(&word, row + x * 4, 4);
      out[x] = Luminance(word);
    }
  }
}

void BitmapContext::loadGrayIntoSurface() {
  cairo_surface_flush(surface_);
  uint8_t* data = cairo_image_surface_get_data(surface_);
  size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_));
  for (int y = 0; y < height_; ++y) {
    const uint8_t* in = gray_ + bytesPerRow_ * y;
    uint8_t* row = data + stride * y;
    for (int x = 0; x < width_; ++x) {
      uint32_t v = in[x];
      // Each grey byte v becomes the opaque word with red, green and blue all equal to v.
      // Luminance gives v back, so loading and then finishing leaves the grey buffer unchanged.
      uint32_t word = 0xFF000000u | v << 16 | v << 8 | v;
      std::memcpy(row + x * 4, &word, 4);
    }
  }
  // Tells Cairo the pixels were changed outside it.
  cairo_surface_mark_dirty(surface_);
}

void BitmapContext::fillRect(const Rect& rect) {
  prepare();
  // The rectangle is appended to any path already being built, so pending subpaths are filled
  // along with it.
  cairo_rectangle(cairo_, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
  cairo_fill(cairo_);
  finishDrawing();
}

void BitmapContext::clearRect(const Rect& rect) {
  // Ignores the context alpha and blend mode. The save and restore keep the operator from carrying
  // over to later calls.
  cairo_save(cairo_);
  // Clearing an opaque bitmap leaves black, as the alpha is not kept.
  cairo_set_operator(cairo_, opaque_ ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_CLEAR);
  cairo_set_source_rgba(cairo_, 0, 0, 0, 1);
  cairo_rectangle(cairo_, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
  cairo_fill(cairo_);
  cairo_restore(cairo_);
  finishDrawing();
}

void BitmapContext::fillRoundedRect(const Rect& rect, double radius) {
  prepare();
  // The radius is clamped to between 0 and half the shorter side: a 100 x 40 rectangle with radius
  // 30 gets 20. A NaN radius comes out of min and max as 0.
  double r = std::max(0.0, std::min(radius, std::min(rect.size.width, rect.size.height) / 2));
  double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  // A new subpath keeps the first arc from being joined to an earlier point. The four arcs go
  // clockwise on screen from the top-right corner, and with r = 0 each shrinks to its corner
  // point.
  cairo_new_sub_path(cairo_);
  cairo_arc(cairo_, x1 - r, y0 + r, r, -M_PI / 2, 0);
  cairo_arc(cairo_, x1 - r, y1 - r, r, 0, M_PI / 2);
  cairo_arc(cairo_, x0 + r, y1 - r, r, M_PI / 2, M_PI);
  cairo_arc(cairo_, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cairo_);
  cairo_fill(cairo_);
  finishDrawing();
}

void BitmapContext::moveTo(double x, double y) { cairo_move_to(cairo_, x, y); }
void BitmapContext::lineTo(double x, double y) { cairo_line_to(cairo_, x, y); }
void BitmapContext::closePath() { cairo_close_path(cairo_); }

void BitmapContext::fillPath(FillRule rule) {
  prepare();
  cairo_set_fill_rule(cairo_, CairoFillRule(rule));
  cairo_fill(cairo_);
  finishDrawing();
}

void BitmapContext::strokePath() {
  prepareStroke();
  cairo_stroke(cairo_);
  finishDrawing();
}

void BitmapContext::strokeRect(const Rect& rect) {
  // Unlike fillRect, the pending path is discarded first, so only the rectangle is stroked.
  cairo_new_path(cairo_);
  addRect(rect);
  strokePath();
}

void BitmapContext::addArc(const Point& center, double radius, double startAngle, double endAngle,
                           bool clockwise) {
  // Negative, NaN (its comparison is false) and infinite radii add nothing. With y running down,
  // cairo_arc's increasing angles turn clockwise on screen.
  if (!(radius >= 0) || !std::isfinite(radius)) return;
  if (clockwise) {
    cairo_arc(cairo_, center.x, center.y, radius, startAngle, endAngle);
  } else {
    cairo_arc_negative(cairo_, center.x, center.y, radius, startAngle, endAngle);
  }
}

void BitmapContext::addEllipseInRect(const Rect& rect) {
  // Zero, negative or NaN sizes add nothing, because scaling by half of them would make the
  // transform singular.
  if (!(rect.size.width > 0 && rect.size.height > 0)) return;
  cairo_save(cairo_);
  // The unit circle is moved to the centre and stretched to the half-sizes: rectangle (10, 20, 40,
  // 10) gives centre (30, 25) with radii 20 and 5.
  cairo_translate(cairo_, rect.minX() + rect.size.width / 2, rect.minY() + rect.size.height / 2);
  cairo_scale(cairo_, rect.size.width / 2, rect.size.height / 2);
  cairo_new_sub_path(cairo_);
  cairo_arc(cairo_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cairo_);
  // The path is kept in device space, so restoring the transform leaves the ellipse in place.
  cairo_restore(cairo_);
}

void BitmapContext::drawText(std::string_view text, const TextFont& font, const Point& origin) {
  // Empty text returns before prepare, so nothing is set or flushed.
  if (text.empty()) return;
  prepare();
  TextDrawing::drawLine(cairo_, text, font, origin);
  finishDrawing();
}

void BitmapContext::drawImagePart(const Image& image, const Rect& source, const Rect& rect) {
  // Worked example: source (2.5, 0, 5, 4) in a 6 x 4 image drawn into (0, 0, 10, 8) gives pixels
  // 2..6 by 0..4 and scales of 2 and 2, so the target becomes (-1, 0, 8, 8).
  if (!(source.size.width > 0 && source.size.height > 0)) return;
  // Whole pixels only: a copy of the part drawn on its own keeps the filtering from pulling in
  // the pixels beside it (which would bleed across the seams of a stretched image).
  const int x0 = static_cast<int>(std::floor(std::max(0.0, source.minX())));
  const int y0 = static_cast<int>(std::floor(std::max(0.0, source.minY())));
  const int x1 = static_cast<int>(std::ceil(std::min<double>(image.pixelWidth(), source.maxX())));
  const int y1 = static_cast<int>(std::ceil(std::min<double>(image.pixelHeight(), source.maxY())));
  // A source lying entirely outside the image leaves no pixels, and nothing is drawn.
  if (x1 <= x0 || y1 <= y0) return;
  std::shared_ptr<Image> part = image.cropped(x0, y0, x1 - x0, y1 - y0);
  // The destination shrinks with the part where the part was cut to the image.
  const double sx = rect.size.width / source.size.width;
  const double sy = rect.size.height / source.size.height;
  drawImage(*part, Rect(rect.minX() + (x0 - source.minX()) * sx,
                        rect.minY() + (y0 - source.minY()) * sy, (x1 - x0) * sx, (y1 - y0) * sy));
}

void BitmapContext::drawImage(const Image& image, const Rect& rect) {
  if (image.isResizable()) {
    drawResizableImage(image, rect);
  } else {
    drawWholeImage(image, rect);
  }
}

void BitmapContext::drawResizableImage(const Image& image, const Rect& rect) {
  const EdgeInsets& caps = image.capInsets();
  const double scale = image.scale();
  const double w = image.pixelWidth(), h = image.pixelHeight();
  // Caps in pixels, cut to the image (each pair shares the image when it asks for more).
  auto cut = [](double lead, double trail, double length, double* outLead, double* outTrail) {
    // Example: a 30-pixel side with caps of 20 and 20 keeps 20 for the leading cap and 10 for the
    // trailing one.
    lead = std::min(lead, length);
    trail = std::min(trail, length - lead);
    *outLead = lead;
    *outTrail = trail;
  };
  double left, right, top, bottom;
  // Caps are in points, so they are rounded to whole pixels at the image's scale: a 5-point cap at
  // scale 2 becomes 10 pixels.
  cut(std::round(caps.left * scale), std::round(caps.right * scale), w, &left, &right);
  cut(std::round(caps.top * scale), std::round(caps.bottom * scale), h, &top, &bottom);
  // Caps keep their size in points, shrinking in proportion when the rectangle is too small.
  auto fit = [](double lead, double trail, double length) {
    const double sum = lead + trail;
    // Example: caps of 5 points each in a rectangle 8 points wide give a factor of 0.8, so each
    // cap is 4 points wide and the middle is empty.
    return sum > length && sum > 0 ? length / sum : 1.0;
  };
  // The magnitude is used so that rectangles with negative sizes still fit their caps.
  const double fx = fit(left / scale, right / scale, std::fabs(rect.size.width));
  const double fy = fit(top / scale, bottom / scale, std::fabs(rect.size.height));
  // Caps that meet leave no middle to stretch: the pixel line where they meet stretches, as a
  // centre-capped image (each cap half the image) is meant to.
  const auto middle = [](double lead, double trail, double length) {
    // Example: a 30-pixel side with caps of 15 and 15 has no middle, so start = clamp(14, 0, 29)
    // and pixel 14..15 is stretched. Sides under 1 pixel keep the plain split.
    if (length - trail > lead || length < 1) return std::pair{lead, length - trail};
    const double start = std::clamp(lead - 1, 0.0, length - 1);
    return std::pair{start, start + 1};
  };
  const auto [middleLeft, middleRight] = middle(left, right, w);
  const auto [middleTop, middleBottom] = middle(top, bottom, h);
  const double sourceX[][2] = {{0, left}, {middleLeft, middleRight}, {w - right, w}};
  const double sourceY[][2] = {{0, top}, {middleTop, middleBottom}, {h - bottom, h}};
  const double targetX[] = {rect.minX(), rect.minX() + left / scale * fx,
                            rect.maxX() - right / scale * fx, rect.maxX()};
  const double targetY[] = {rect.minY(), rect.minY() + top / scale * fy,
                            rect.maxY() - bottom / scale * fy, rect.maxY()};
  // Each of the nine cells goes through drawImagePart, which skips empty sources, so zero-width
  // caps or middles draw nothing.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const Rect source(sourceX[column][0], sourceY[row][0],
                        sourceX[column][1] - sourceX[column][0], sourceY[row][1] - sourceY[row][0]);
      const Rect target(targetX[column], targetY[row], targetX[column + 1] - targetX[column],
                        targetY[row + 1] - targetY[row]);
      drawImagePart(image, source, target);
    }
  }
}

namespace {

// An image's pixels as a Cairo source surface, alive as long as this object.
class ImageSource {
 public:
  explicit ImageSource(const Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    uint8_t* pixels;
    const cairo_format_t format = image.isOpaque() ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // Any format other than premultiplied ARGB32 is rebuilt as packed opaque words. The top three
    // bytes of rgbaAt become the red, green and blue bytes of each word.
    if (image.format() != PixelFormat::ARGB32Premultiplied) {
      // Grey and indexed pixels are opaque colours: their words carry full alpha.
      converted_.resize(static_cast<size_t>(w) * h * 4);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint32_t word = 0xFF000000u | image.rgbaAt(x, y) >> 8;
          std::memcpy(&converted_[(static_cast<size_t>(y) * w + x) * 4], &word, 4);
        }
      }
      pixels = converted_.data();
    } else {
      // Cairo only reads a source surface, so the image's shared pixels stay unchanged.
      pixels = const_cast<uint8_t*>(image.bytes().data());
    }
    // Rows are read at exactly w * 4 bytes. For RGB24, Cairo ignores the top byte of each word.
    surface_ = cairo_image_surface_create_for_data(pixels, format, w, h, w * 4);
  }
  // The surface is destroyed in the destructor body, before converted_, which it may point into,
  // is freed.
  ~ImageSource() { cairo_surface_destroy(surface_); }
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;
  cairo_surface_t* surface() const { return surface_; }

 private:
  std::vector<uint8_t> converted_;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace

void BitmapContext::drawWholeImage(const Image& image, const Rect& rect) {
  int w = image.pixelWidth(), h = image.pixelHeight();
  // Returning here avoids dividing by a zero image side below and scaling by zero. Negative
  // rectangle sizes still pass.
  if (w == 0 || h == 0 || rect.size.width == 0 || rect.size.height == 0) return;
  const ImageSource imageSource(image);
  cairo_surface_t* source = imageSource.surface();
  // prepare sets the operator and antialiasing. The fill colour it sets as source is replaced by
  // the image pattern in paintSource.
  prepare();
  cairo_save(cairo_);
  cairo_rectangle(cairo_, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
  // The clip confines drawing to the rectangle. Without it, PAD would smear the edge pixels over
  // the whole clip; with it, PAD only keeps filtered edges from fading.
  cairo_clip(cairo_);
  cairo_translate(cairo_, rect.minX(), rect.minY());
  if (image.orientation() == ImageOrientation::UpMirrored) {
    // Mirrored left to right within the rectangle.
    cairo_translate(cairo_, rect.size.width, 0);
    cairo_scale(cairo_, -1, 1);
  }
  // Maps image pixels onto the rectangle: a 200 x 100 image drawn into 50 x 50 scales by 0.25 and
  // 0.5.
  cairo_scale(cairo_, rect.size.width / w, rect.size.height / h);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // With antialiasing off, pixels are sampled by nearest neighbour.
  cairo_pattern_set_filter(pattern, state_.antialias ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  paintSource(pattern);
  cairo_pattern_destroy(pattern);
  cairo_restore(cairo_);
  finishDrawing();
}

void BitmapContext::drawWithTiledImage(const Image& tile, void (*draw)(cairo_t*)) {
  // A zero-size tile discards the path and returns without drawing or flushing.
  if (tile.pixelWidth() == 0 || tile.pixelHeight() == 0) {
    cairo_new_path(cairo_);
    return;
  }
  const ImageSource imageSource(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(imageSource.surface());
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  // Pattern space is pixels of the tile; user space is points, so one tile spans its size.
  cairo_matrix_t matrix;
  // Example: at scale 2, a tile 40 pixels wide repeats every 20 user-space units.
  cairo_matrix_init_scale(&matrix, tile.scale(), tile.scale());
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_set_source(cairo_, pattern);
  // The pattern replaces the colour set by prepare or prepareStroke, so the context alpha is
  // applied here instead: the shape is drawn into a group, which is then painted at that alpha.
  if (state_.alpha < 1) {
    // The path becomes a clip painted with the context's alpha.
    cairo_push_group(cairo_);
    cairo_set_source(cairo_, pattern);
    draw(cairo_);
    cairo_pop_group_to_source(cairo_);
    cairo_paint_with_alpha(cairo_, state_.alpha);
  } else {
    draw(cairo_);
  }
  // imageSource lives until the end of the function, past the drawing that reads its surface.
  cairo_pattern_destroy(pattern);
  finishDrawing();
}

void BitmapContext::fillPathWithPattern(const Image& tile) {
  prepare();
  // Pattern fills always use non-zero winding.
  cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_WINDING);
  drawWithTiledImage(tile, [](cairo_t* cr) { cairo_fill(cr); });
}

void BitmapContext::strokePathWithPattern(const Image& tile) {
  prepareStroke();
  drawWithTiledImage(tile, [](cairo_t* cr) { cairo_stroke(cr); });
}

void BitmapContext::copyAlphaMask(const uint8_t* coverage, int width, int rows,
                                  size_t bytesPerRow, int x, int y) {
  // Does nothing unless this is an alpha context and the coverage covers at least width bytes per
  // row.
  if (format_ != PixelFormat::Alpha8 || !coverage || width <= 0 || rows <= 0 ||
      bytesPerRow < static_cast<size_t>(width)) {
    return;
  }
  // Cairo reads A8 sources only at its own row alignment.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  if (stride <= 0) return;
  // The rows are copied into a zero-initialised buffer at Cairo's A8 stride, leaving any padding
  // bytes at 0.
  std::vector<uint8_t> rowsCopy(static_cast<size_t>(stride) * rows, 0);
  for (int row = 0; row < rows; ++row) {
    std::memcpy(&rowsCopy[static_cast<size_t>(row) * stride], coverage + bytesPerRow * row,
                static_cast<size_t>(width));
  }
  cairo_surface_t* source = cairo_image_surface_create_for_data(rowsCopy.data(), CAIRO_FORMAT_A8,
                                                                width, rows, stride);
  cairo_save(cairo_);
  // The clip is reset and the matrix set to identity, so placement is in device pixels whatever
  // transform and clip are in force. The restore brings both back.
  cairo_reset_clip(cairo_);
  cairo_identity_matrix(cairo_);
  cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cairo_, x, y, width, rows);
  // SOURCE replaces what is underneath rather than blending. Without this clip it would also wipe
  // everything outside the coverage with the source's transparent surroundings.
  cairo_clip(cairo_);
  cairo_set_source_surface(cairo_, source, x, y);
  cairo_paint(cairo_);
  cairo_restore(cairo_);
  cairo_surface_destroy(source);
  // Only alpha contexts get here, and they need just the flush.
  cairo_surface_flush(surface_);
}

// Copies rows without padding: width bytes per row for alpha and grey, width * 4 for colour. The
// grey branch reads gray_ without a flush, because finishDrawing has already brought it up to
// date.
std::shared_ptr<Image> BitmapContext::makeImage(double scale, ImageOrientation orientation) const {
  std::vector<uint8_t> pixels;
  if (format_ == PixelFormat::Alpha8) {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    pixels.reserve(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = data + bytesPerRow_ * y;
      pixels.insert(pixels.end(), row, row + width_);
    }
  } else if (format_ == PixelFormat::Gray8) {
    pixels.reserve(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = gray_ + bytesPerRow_ * y;
      pixels.insert(pixels.end(), row, row + width_);
    }
  } else {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    pixels.resize(static_cast<size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y) {
      std::memcpy(&pixels[static_cast<size_t>(y) * width_ * 4], data + bytesPerRow_ * y,
                  static_cast<size_t>(width_) * 4);
    }
    if (opaque_) {
      // RGB24 leaves the top byte undefined; the snapshot says opaque explicitly.
      for (size_t i = 0; i < pixels.size(); i += 4) {
        uint32_t word;
        std::memcpy(&word, &pixels[i], 4);
        word |= 0xFF000000u;
        std::memcpy(&pixels[i], &word, 4);
      }
    }
  }
  return Image::withPixels(width_, height_, format_, std::move(pixels), scale, opaque_,
                           orientation);
}

}  // namespace platform
