#include "platform/text/text_block.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/text.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/text/line_breaker.h"

namespace platform {
namespace {

bool IsTruncating(LineBreakMode mode) {
  return mode == LineBreakMode::kTruncatingHead || mode == LineBreakMode::kTruncatingTail ||
         mode == LineBreakMode::kTruncatingMiddle;
}

bool IsWrapping(LineBreakMode mode) {
  return mode == LineBreakMode::kWordWrapping || mode == LineBreakMode::kCharWrapping;
}

std::string TrimTrailingSpaces(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::string TrimLeadingSpaces(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return text.substr(start);
}

}  // namespace

std::string TextBlock::truncate(const std::string& line, const TextFont& font, double width,
                                LineBreakMode mode, bool force) {
  const std::string text = SanitizeUTF8(line);
  if (!force && TextDrawing::measure(text, font).width <= width) return text;
  // Cut only between characters a reader sees, never inside one.
  const std::vector<size_t> at = LineBreaker::characterBoundaries(text);
  const size_t characters = at.size() - 1;
  // The text kept with `kept` characters around the ellipsis.
  auto candidate = [&](size_t kept) {
    switch (mode) {
      case LineBreakMode::kTruncatingHead:
        return kEllipsis + TrimLeadingSpaces(text.substr(at[characters - kept]));
      case LineBreakMode::kTruncatingMiddle: {
        const size_t head = (kept + 1) / 2, tail = kept - head;
        return TrimTrailingSpaces(text.substr(0, at[head])) + kEllipsis +
               TrimLeadingSpaces(text.substr(at[characters - tail]));
      }
      default:
        return TrimTrailingSpaces(text.substr(0, at[kept])) + kEllipsis;
    }
  };
  if (characters == 0) return kEllipsis;
  // The width only grows with the characters kept, so the most that fit are found by halving.
  size_t low = 0, high = force ? characters : characters - 1;
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (TextDrawing::measure(candidate(middle), font).width <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return candidate(low);
}

std::vector<TextLine> TextBlock::layout(const std::string& text, const TextStyle& style,
                                        Size maxSize) {
  const LineBreakMode mode = style.lineBreakMode;
  // One line of a truncating or clipping mode is one paragraph; more lines wrap at words.
  const LineBreakMode breaking =
      IsWrapping(mode) || style.numberOfLines == 1 ? mode : LineBreakMode::kWordWrapping;
  std::vector<TextLine> all = TextLayout::lines(text, style.font, maxSize.width, breaking);
  const size_t limit = style.numberOfLines > 0 ? static_cast<size_t>(style.numberOfLines)
                                               : std::numeric_limits<size_t>::max();
  std::vector<TextLine> shown;
  double height = 0;
  for (const TextLine& line : all) {
    if (shown.size() == limit) break;
    if (!shown.empty() && height + line.height > maxSize.height) break;
    height += line.height;
    shown.push_back(line);
  }
  if (shown.empty() || !IsTruncating(mode)) return shown;
  TextLine& last = shown.back();
  const bool cut = shown.size() < all.size();
  std::string rest = last.text;
  // Text that follows the last line shown runs on into it, so the ellipsis stands for it; the
  // head and middle modes make sense only on a line of their own, so a cut block ends in a tail
  // ellipsis.
  if (cut) rest += " " + all[shown.size()].text;
  const LineBreakMode truncation = cut ? LineBreakMode::kTruncatingTail : mode;
  last.text = truncate(rest, style.font, std::max(0.0, maxSize.width), truncation, cut);
  last.width = TextDrawing::measure(last.text, style.font).width;
  return shown;
}

Size TextBlock::measure(const std::string& text, const TextStyle& style, Size maxSize) {
  Size size;
  for (const TextLine& line : layout(text, style, maxSize)) {
    size.width = std::max(size.width, line.width);
    size.height += line.height;
  }
  return size;
}

void TextBlock::draw(BitmapContext& context, const std::string& text, const TextStyle& style,
                     const Rect& rect, bool centerVertically) {
  const std::vector<TextLine> lines = layout(text, style, rect.size);
  context.saveGState();
  Rect box = rect;
  const AffineTransform transform = context.transform();
  if (transform.a * transform.d - transform.b * transform.c < 0) {
    // User space runs up the bitmap: the block is set in the same space with y turned back
    // down, where the rectangle's top edge (its largest y) becomes the smallest.
    context.scale(1, -1);
    box = Rect(rect.minX(), -rect.maxY(), rect.size.width, rect.size.height);
  }
  // A clipped line is cut at the rectangle's edges rather than drawn past them.
  if (style.lineBreakMode == LineBreakMode::kClipping) context.clipToRect(box);
  double total = 0;
  for (const TextLine& line : lines) total += line.height;
  double y = box.minY() + (centerVertically ? (box.size.height - total) / 2 : 0);
  context.setFillColor(style.color);
  for (const TextLine& line : lines) {
    const double free = std::max(0.0, box.size.width - line.width);
    double x = box.minX();
    if (style.alignment == TextAlignment::kCenter) x += free / 2;
    if (style.alignment == TextAlignment::kRight) x += free;
    context.drawText(line.text, style.font, {x, y});
    y += line.height;
  }
  context.restoreGState();
}

}  // namespace platform
