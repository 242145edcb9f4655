/*
 * Draws and caches stretchable background images for the rows of a grouped table. Each mix of
 * first row, last row, highlighting and divider gets its own small bitmap holding a shadow, a
 * one-point border, a fill or gradient and an optional divider, made resizable by cap insets.
 * tableViewWillDisplayCell works out a row's position, and prepareCell gives the cell normal and
 * selected image views tagged with that position. A cell whose background already carries the tag
 * is left alone.
 */
#include "platform/ui/grouped_table_cell_background.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/bitmap_context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view.h"

namespace platform {
namespace {

// A pattern paints its tiles; a colour paints itself.
void FillWith(BitmapContext& context, const ColorObject& color) {
  // A pattern colour with a tile fills with its tiles. Any other colour uses its RGBA components,
  // falling back to transparent black when it has none.
  if (const auto& tile = color.patternImage(); color.model() == ColorModel::Pattern && tile) {
    context.fillPathWithPattern(*tile);
    return;
  }
  context.setFillColor(color.rgbaComponents().value_or(Color{0, 0, 0, 0}));
  context.fillPath();
}

void StrokeWith(BitmapContext& context, const ColorObject& color) {
  if (const auto& tile = color.patternImage(); color.model() == ColorModel::Pattern && tile) {
    context.strokePathWithPattern(*tile);
    return;
  }
  context.setStrokeColor(color.rgbaComponents().value_or(Color{0, 0, 0, 0}));
  context.strokePath();
}

// The rectangle with the top corners rounded by rt and the bottom ones by rb.
void AddCardShape(BitmapContext& context, const Rect& rect, double rt, double rb) {
  constexpr double pi = std::numbers::pi;
  const double l = rect.minX(), t = rect.minY(), r = rect.maxX(), b = rect.maxY();
  // Each corner's arc spans a quarter turn around a centre inset by that corner's radius. A zero
  // radius skips the arc, so the lines meet at a square corner.
  context.moveTo(l, t + rt);
  if (rt > 0) context.addArc({l + rt, t + rt}, rt, pi, 1.5 * pi, true);
  context.lineTo(r - rt, t);
  if (rt > 0) context.addArc({r - rt, t + rt}, rt, 1.5 * pi, 2 * pi, true);
  context.lineTo(r, b - rb);
  if (rb > 0) context.addArc({r - rb, b - rb}, rb, 0, 0.5 * pi, true);
  context.lineTo(l + rb, b);
  if (rb > 0) context.addArc({l + rb, b - rb}, rb, 0.5 * pi, pi, true);
  context.closePath();
}

Rect Grown(const Rect& rect, double by) {
  // Moves every side outward by `by`, so the size grows by twice that. A negative value shrinks
  // the rectangle.
  return {rect.minX() - by, rect.minY() - by, rect.size.width + 2 * by, rect.size.height + 2 * by};
}

}  // namespace

GroupedTableCellBackground::GroupedTableCellBackground() = default;

void GroupedTableCellBackground::_applyDividerPathToContext(BitmapContext& context,
                                                            const Rect& rect) const {
  // Sitting half a point below the rectangle's bottom, a one-point stroke exactly covers the point
  // row just beneath it.
  const double y = rect.maxY() + 0.5;
  context.moveTo(rect.minX(), y);
  context.lineTo(rect.maxX(), y);
}

Value GroupedTableCellBackground::cacheKeyForFirst(bool first, bool last, bool highlighted,
                                                   bool drawDivider) const {
  // One bit per flag, so there are 16 keys. A first and last row, highlighted, without a divider
  // gets 1 | 2 | 4 = 7.
  return Value(int(first) | int(last) << 1 | int(highlighted) << 2 | int(drawDivider) << 3);
}

int64_t GroupedTableCellBackground::backgroundTagForFirst(bool first, bool last,
                                                          bool drawDivider) const {
  // Highlighting is left out because the normal and selected views share a tag. Tags run from 1 to
  // 8; a last row without a divider gets 0 + 2 + 0 + 1 = 3.
  return int64_t(first) + 2 * int64_t(last) + 4 * int64_t(drawDivider) + 1;
}

GroupedTableCellBackground::ImagePtr GroupedTableCellBackground::backgroundImageForFirst(
    bool first, bool last, bool highlighted, bool drawDivider) {
  Value key = cacheKeyForFirst(first, last, highlighted, drawDivider);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  // A null result from a failed draw is cached too, so that combination is not drawn again.
  ImagePtr image = drawImage(first, last, highlighted, drawDivider);
  cache_.emplace(std::move(key), image);
  return image;
}

// The image is the smallest row of the shape: caps that hold the corners, border, shadow and
// the divider's ends, and a middle of one point that stretches to the row's size.
GroupedTableCellBackground::ImagePtr GroupedTableCellBackground::drawImage(
    bool first, bool last, bool highlighted, bool drawDivider) const {
  // Negative widths and radii count as zero.
  const double shadow = std::max(0.0, shadowWidth_);
  const double radius = std::max(0.0, borderRadius_);
  const double side = shadow + 1;
  // Only first and last rows get margins at their outer ends, so middle rows meet with no gap.
  const double top = first ? side : 0, bottom = last ? side : 0;
  // With shadow 2 and radius 6 on a single row, side is 3, capTop 3 + 6 + 1 = 10, capBottom 3 + 6
  // + 2 = 11, and the height is 22.
  const double capTop = top + std::ceil(radius) + 1;
  const double capBottom = bottom + std::ceil(radius) + 2;
  const Size size{2 * kHorizontalCap + 1, capTop + capBottom + 1};
  const double scale = std::max(1.0, Screen::mainScreen()->scale());
  auto context = BitmapContext::createRGB(int(std::ceil(size.width * scale)),
                                          int(std::ceil(size.height * scale)));
  if (!context) return nullptr;
  context->scale(scale, scale);

  const Rect inner(side, top, size.width - 2 * side, size.height - top - bottom);
  const double rt = first ? radius : 0, rb = last ? radius : 0;
  // The shadow is the border's shape dropped by the shadow width. It is painted first, so the
  // border and fill cover it except below the card.
  if (shadow > 0) {
    Rect fallen = Grown(inner, 1);
    fallen.origin.y += shadow;
    AddCardShape(*context, fallen, rt, rb);
    FillWith(*context, shadowColor_);
  }
  // The border is the shape grown by one point. Filling the inner shape over it leaves a one-point
  // ring.
  AddCardShape(*context, Grown(inner, 1), rt, rb);
  FillWith(*context, borderColor_);
  AddCardShape(*context, inner, rt, rb);
  if (highlighted && !highlightedGradient_.empty()) {
    std::vector<GradientStop> stops;
    const size_t count = highlightedGradient_.size();
    // Gradient stops are spread evenly from 0 to 1, so three colours sit at 0, 0.5 and 1. A single
    // colour sits at 0.
    for (size_t i = 0; i < count; ++i) {
      stops.push_back({count > 1 ? double(i) / double(count - 1) : 0.0,
                       highlightedGradient_[i].rgbaComponents().value_or(Color{0, 0, 0, 0})});
    }
    // Saving the state keeps the clip to the card shape from reaching the divider drawn
    // afterwards.
    context->saveGState();
    context->clipToPath();
    context->drawLinearGradient({0, inner.minY()}, {0, inner.maxY()}, stops);
    context->restoreGState();
  } else {
    FillWith(*context, innerBackgroundColor_);
  }
  if (drawDivider) {
    // The divider takes the inside's last point row.
    const Rect rowInside(inner.minX(), inner.minY(), inner.size.width, inner.size.height - 1);
    _applyDividerPathToContext(*context, rowInside);
    context->setLineWidth(1);
    StrokeWith(*context, dividerColor_);
  }
  return context->makeImage(scale)->resizableWithCapInsets(
      {capTop, kHorizontalCap, capBottom, kHorizontalCap});
}

void GroupedTableCellBackground::prepareCell(TableViewCell& cell, bool first, bool last,
                                             bool drawDivider) {
  const int64_t tag = backgroundTagForFirst(first, last, drawDivider);
  // The tag is checked so a reused cell that already shows the right kind of background keeps its
  // views.
  if (cell.backgroundView() && cell.backgroundView()->tag() == tag) return;
  auto normal = ImageView::create();
  normal->setImage(backgroundImageForFirst(first, last, false, drawDivider));
  normal->setTag(tag);
  auto selected = ImageView::create();
  selected->setImage(backgroundImageForFirst(first, last, true, drawDivider));
  selected->setTag(tag);
  cell.setBackgroundView(std::move(normal));
  cell.setSelectedBackgroundView(std::move(selected));
}

void GroupedTableCellBackground::tableViewWillDisplayCell(TableView& table, TableViewCell& cell,
                                                          size_t row) {
  const size_t count = table.numberOfRows();
  // With three rows, rows 0 and 1 get dividers and row 2 is last with none. With an empty table,
  // row 0 counts as both first and last.
  const bool last = row + 1 >= count;
  prepareCell(cell, row == 0, last, !last);
}

}  // namespace platform
