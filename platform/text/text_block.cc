#include "platform/text/text_block.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/text.h"
#include "platform/graphics/bitmap_context.h"

namespace platform {
namespace {

bool IsTruncating(LineBreakMode mode) {
  return mode == LineBreakMode::kTruncatingHead || mode == LineBreakMode::kTruncatingTail ||
         mode == LineBreakMode::kTruncatingMiddle;
}

bool IsWrapping(LineBreakMode mode) {
  return mode == LineBreakMode::kWordWrapping || mode == LineBreakMode::kCharWrapping;
}

// Byte offsets of the character boundaries of valid UTF-8, both ends included.
std::vector<size_t> Boundaries(const std::string& text) {
  std::vector<size_t> at{0};
  for (size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) at.push_back(i);
  }
  if (!text.empty()) at.push_back(text.size());
  return at;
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
  const std::vector<size_t> at = Boundaries(text);
  const size_t characters = at.empty() ? 0 : at.size() - 1;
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
  double total = 0;
  for (const TextLine& line : lines) total += line.height;
  double y = rect.minY() + (centerVertically ? (rect.size.height - total) / 2 : 0);
  context.saveGState();
  context.setFillColor(style.color);
  for (const TextLine& line : lines) {
    const double free = std::max(0.0, rect.size.width - line.width);
    double x = rect.minX();
    if (style.alignment == TextAlignment::kCenter) x += free / 2;
    if (style.alignment == TextAlignment::kRight) x += free;
    context.drawText(line.text, style.font, {x, y});
    y += line.height;
  }
  context.restoreGState();
}

}  // namespace platform
