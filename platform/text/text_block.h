#pragma once

#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"
#include "platform/text/text_layout.h"

namespace platform {

class BitmapContext;

// Where each line of a block of text sits across its rectangle.
enum class TextAlignment { kLeft = 0, kCenter, kRight };

// How a block of text (a label, a text layer) is set.
struct TextStyle {
  TextFont font;
  Color color{0, 0, 0, 1};
  TextAlignment alignment = TextAlignment::kLeft;
  LineBreakMode lineBreakMode = LineBreakMode::kTruncatingTail;
  // The most lines shown; 0 shows as many as fit.
  int numberOfLines = 1;
  bool operator==(const TextStyle&) const = default;
};

// Lays out, measures and draws a block of text with a line limit and truncation. The wrapping
// modes break lines at words or characters; the truncating and clipping modes keep each
// paragraph on one line when one line is asked for, and otherwise wrap at words and cut only
// the last line shown. A truncated line ends (tail), starts (head) or is split (middle) by an
// ellipsis, "…", so that it fits the width.
class TextBlock {
 public:
  static constexpr const char kEllipsis[] = "\u2026";

  // The lines shown in a rectangle of maxSize: at most numberOfLines, and only those wholly
  // within maxSize.height (the first is always kept).
  static std::vector<TextLine> layout(const std::string& text, const TextStyle& style,
                                      Size maxSize);
  // The size of those lines: the widest and the sum of their heights.
  static Size measure(const std::string& text, const TextStyle& style, Size maxSize);
  // Draws the lines laid out for the rectangle's size in the style's colour, from the top of
  // the rectangle or centred in its height; the clipping mode cuts them at the rectangle. In a
  // context whose user space runs up the bitmap the top is the rectangle's edge nearer the top
  // of the bitmap, and the lines are upright there too.
  static void draw(BitmapContext& context, const std::string& text, const TextStyle& style,
                   const Rect& rect, bool centerVertically);

  // The same for text of runs: each run keeps its font (a run without one takes the style's)
  // and the style's line-break mode and line limit rule them all. Each line's stretches of the
  // runs (TextLine::runs) sit on one baseline. A truncated line is cut at its tail whatever the
  // truncating mode, the ellipsis in the font of the stretch it ends.
  static std::vector<TextLine> layout(const std::vector<TextRun>& runs, const TextStyle& style,
                                      Size maxSize);
  static Size measure(const std::vector<TextRun>& runs, const TextStyle& style, Size maxSize);
  static void draw(BitmapContext& context, const std::vector<TextRun>& runs,
                   const TextStyle& style, const Rect& rect, bool centerVertically);

  // One line cut with an ellipsis to fit the width, as the truncating mode says; with `force`
  // the ellipsis is added even when the line fits (text follows that is not shown). The
  // ellipsis alone is answered when nothing else fits.
  static std::string truncate(const std::string& line, const TextFont& font, double width,
                              LineBreakMode mode, bool force = false);
};

}  // namespace platform
