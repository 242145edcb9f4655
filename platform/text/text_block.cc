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

// One line of a truncating or clipping mode is one paragraph; more lines wrap at words.
LineBreakMode BreakingMode(const TextStyle& style) {
  const LineBreakMode mode = style.lineBreakMode;
  return IsWrapping(mode) || style.numberOfLines == 1 ? mode : LineBreakMode::kWordWrapping;
}

// The lines within the line limit that fit wholly in the height, the first always kept.
std::vector<TextLine> LinesShown(const std::vector<TextLine>& all, const TextStyle& style,
                                 Size maxSize) {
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
  return shown;
}

// The widest line and the lines' heights together.
Size SizeOfLines(const std::vector<TextLine>& lines) {
  Size size;
  for (const TextLine& line : lines) {
    size.width = std::max(size.width, line.width);
    size.height += line.height;
  }
  return size;
}

double RunWidth(const TextRun& run) { return TextDrawing::measure(run.text, *run.font).width; }

// How far the font's glyphs rise above its baseline.
double Ascent(const TextFont& font) {
  return TextDrawing::measure("", font).height + TextDrawing::descender(font);
}

// The line's stretches cut at the tail with an ellipsis so that they fit the width; with
// `force` the ellipsis comes even when they fit. The ellipsis goes into the first stretch after
// which it would no longer fit.
void TruncateRunsAtTail(TextLine& line, double width, bool force) {
  double used = 0;
  for (size_t i = 0; i < line.runs.size(); ++i) {
    TextRun& run = line.runs[i];
    const bool last = i + 1 == line.runs.size();
    const double runWidth = RunWidth(run);
    const double ellipsis = TextDrawing::measure(TextBlock::kEllipsis, *run.font).width;
    if (last ? (!force && used + runWidth <= width) : used + runWidth + ellipsis <= width) {
      used += runWidth;
      continue;
    }
    run.text = TextBlock::truncate(run.text, *run.font, std::max(0.0, width - used),
                                   LineBreakMode::kTruncatingTail, force || !last);
    line.runs.resize(i + 1);
    break;
  }
  line.text.clear();
  line.width = 0;
  for (const TextRun& run : line.runs) {
    line.text += run.text;
    line.width += RunWidth(run);
  }
}

// Sets the block's lines in the rectangle, each drawn by drawLine from the top-left corner
// where it starts; the context's fill colour is the style's.
template <typename DrawLine>
void DrawLines(BitmapContext& context, const std::vector<TextLine>& lines, const TextStyle& style,
               const Rect& rect, bool centerVertically, const DrawLine& drawLine) {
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
    drawLine(line, Point{x, y});
    y += line.height;
  }
  context.restoreGState();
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
  std::vector<TextLine> all =
      TextLayout::lines(text, style.font, maxSize.width, BreakingMode(style));
  std::vector<TextLine> shown = LinesShown(all, style, maxSize);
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
  return SizeOfLines(layout(text, style, maxSize));
}

void TextBlock::draw(BitmapContext& context, const std::string& text, const TextStyle& style,
                     const Rect& rect, bool centerVertically) {
  DrawLines(context, layout(text, style, rect.size), style, rect, centerVertically,
            [&](const TextLine& line, Point origin) {
              context.drawText(line.text, style.font, origin);
            });
}

std::vector<TextLine> TextBlock::layout(const std::vector<TextRun>& runs, const TextStyle& style,
                                        Size maxSize) {
  const LineBreakMode breaking = BreakingMode(style);
  std::vector<TextRun> set;
  for (const TextRun& run : runs) {
    set.push_back(TextRun{run.text, run.font.value_or(style.font), breaking});
  }
  const std::vector<TextLine> all = TextLayout::lines(set, maxSize.width);
  std::vector<TextLine> shown = LinesShown(all, style, maxSize);
  if (shown.empty() || !IsTruncating(style.lineBreakMode)) return shown;
  const bool cut = shown.size() < all.size();
  TextLine& last = shown.back();
  if (cut) {
    // Text that follows runs on into the last line shown, so the ellipsis stands for it.
    const TextLine& next = all[shown.size()];
    if (!next.runs.empty()) last.runs.push_back(TextRun{" ", next.runs.front().font, breaking});
    last.runs.insert(last.runs.end(), next.runs.begin(), next.runs.end());
  }
  TruncateRunsAtTail(last, std::max(0.0, maxSize.width), cut);
  return shown;
}

Size TextBlock::measure(const std::vector<TextRun>& runs, const TextStyle& style, Size maxSize) {
  return SizeOfLines(layout(runs, style, maxSize));
}

void TextBlock::draw(BitmapContext& context, const std::vector<TextRun>& runs,
                     const TextStyle& style, const Rect& rect, bool centerVertically) {
  DrawLines(context, layout(runs, style, rect.size), style, rect, centerVertically,
            [&](const TextLine& line, Point origin) {
              double ascent = 0;
              for (const TextRun& run : line.runs) ascent = std::max(ascent, Ascent(*run.font));
              // Every stretch on the line's baseline, each in its own font.
              for (const TextRun& run : line.runs) {
                context.drawText(run.text, *run.font,
                                 {origin.x, origin.y + ascent - Ascent(*run.font)});
                origin.x += RunWidth(run);
              }
            });
}

}  // namespace platform
