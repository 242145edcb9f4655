#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"

namespace platform {

// How a paragraph that is wider than its width is broken into lines. The wrapping modes make
// more lines; the others keep each paragraph on one line, clipped or truncated where drawn.
enum class LineBreakMode {
  kWordWrapping = 0,
  kCharWrapping,
  kClipping,
  kTruncatingHead,
  kTruncatingTail,
  kTruncatingMiddle,
};

// A stretch of UTF-8 text with its own attributes. A run without a font uses the default TextFont;
// a paragraph takes the line-break mode of the run its first character is in (word wrapping when
// that run has none).
struct TextRun {
  std::string text;
  std::optional<TextFont> font;
  std::optional<LineBreakMode> lineBreakMode;
  bool operator==(const TextRun&) const = default;
};

// One laid-out line: its characters (hanging spaces of a wrapped line left out, no newline),
// the width they show and the line's height.
struct TextLine {
  std::string text;
  double width = 0;
  double height = 0;
  // The line's stretch of each run it takes characters from, in order, each with its run's
  // font and mode (filled by the lines of runs only).
  std::vector<TextRun> runs;
};

// Multi-line text measured with the same shaping and faces that TextDrawing draws with. Word
// wrapping breaks lines where the Unicode line rules allow (after spaces and hyphens, between
// ideographs); character wrapping and a word too wide for the line break between the characters
// a reader sees, never inside one. Paragraphs end at "\n" (or CR LF); a line is as tall as the
// tallest font on it (ascent plus descent), and lines are stacked without extra leading. A line
// may hold text as the wrapping found it, malformed UTF-8 replaced.
class TextLayout {
 public:
  // The size of the laid-out text: the widest line (trailing spaces of a wrapped line hang and
  // do not count) and the height of the lines that fit wholly in maxHeight, the first line
  // always kept. A word wider than maxWidth is broken between characters. Empty text measures
  // zero.
  static Size measure(const std::vector<TextRun>& runs, Size maxSize);
  static Size measure(const std::string& text, const TextFont& font, Size maxSize,
                      LineBreakMode mode = LineBreakMode::kWordWrapping);
  // Every line of the text broken as measure breaks it, with no limit on the height.
  static std::vector<TextLine> lines(const std::string& text, const TextFont& font, double maxWidth,
                                     LineBreakMode mode);
  static std::vector<TextLine> lines(const std::vector<TextRun>& runs, double maxWidth);

  // The rectangle of the text laid out in lines from the origin (the first line's top at 0), at
  // most width wide and of any height: the truncating and clipping modes wrap at words here, as
  // they do for every line of a block but its last shown (TextBlock cuts that one). Each run of
  // attributed text keeps its font. Empty text has a zero rectangle.
  static Rect boundingRect(const std::string& text, const TextFont& font, double width,
                           LineBreakMode mode);
  static Rect boundingRect(const std::vector<TextRun>& runs, double width);

  // One line: the font is made smaller by whole points, down to minFontSize (but never below one
  // point), until the line fits in width; the width answered is at most width, the line being
  // truncated there when even the smallest size does not fit. actualFontSize receives the size
  // used.
  static Size measureLine(const std::string& text, const TextFont& font, double minFontSize,
                          double* actualFontSize, double width);
};

}  // namespace platform
