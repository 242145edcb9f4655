#include "platform/text/text_layout.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// One character of the text with what line breaking needs to know about it.
struct Glyph {
  double advance = 0;
  double height = 0;
  bool space = false;
  bool newline = false;
  LineBreakMode mode = LineBreakMode::kWordWrapping;
  // Where the character lies in the runs' texts joined together.
  size_t byteBegin = 0;
  size_t byteEnd = 0;
};

// Measures characters font by font. Cairo's toy text interface neither kerns nor shapes, so a
// line's advance is the sum of its characters' advances, the same as TextDrawing::measure.
class GlyphMeasurer {
 public:
  GlyphMeasurer()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
        cr_(cairo_create(surface_)) {}
  ~GlyphMeasurer() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  GlyphMeasurer(const GlyphMeasurer&) = delete;
  GlyphMeasurer& operator=(const GlyphMeasurer&) = delete;

  // Selects the font; its line height is answered.
  double select(const TextFont& font) {
    fontIndex_ = kNone;
    for (size_t i = 0; i < fonts_.size(); ++i) {
      if (fonts_[i] == font) fontIndex_ = i;
    }
    if (fontIndex_ == kNone) {
      fontIndex_ = fonts_.size();
      fonts_.push_back(font);
    }
    cairo_select_font_face(cr_, font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, font.pointSize);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    return ok() ? extents.ascent + extents.descent : 0;
  }

  // The advance of one character, given as valid UTF-8, in the selected font.
  double advance(uint32_t codePoint, const std::string& utf8) {
    const uint64_t key = (static_cast<uint64_t>(fontIndex_) << 32) | codePoint;
    if (auto found = advances_.find(key); found != advances_.end()) return found->second;
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, utf8.c_str(), &extents);
    const double advance = ok() ? extents.x_advance : 0;
    advances_.emplace(key, advance);
    return advance;
  }

 private:
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  std::vector<TextFont> fonts_;
  size_t fontIndex_ = kNone;
  std::unordered_map<uint64_t, double> advances_;
};

// Decodes the UTF-8 character at text[*at] and moves past it. Malformed bytes become U+FFFD one
// byte at a time: Cairo refuses invalid UTF-8 outright, which would lose the whole measurement.
uint32_t NextCodePoint(const std::string& text, size_t* at, std::string* utf8) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(*at);
  size_t length = 0;
  uint32_t codePoint = 0;
  if (lead < 0x80) {
    length = 1;
    codePoint = lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    codePoint = lead & 0x07;
  }
  bool valid = length > 0 && *at + length <= text.size();
  for (size_t i = 1; valid && i < length; ++i) {
    const uint8_t next = byte(*at + i);
    valid = (next & 0xC0) == 0x80;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed too.
  if (valid) {
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = codePoint >= smallest[length] && codePoint <= 0x10FFFF &&
            !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
  }
  if (!valid) {
    *at += 1;
    *utf8 = "\xEF\xBF\xBD";
    return 0xFFFD;
  }
  utf8->assign(text, *at, length);
  *at += length;
  return codePoint;
}

std::vector<Glyph> MeasureGlyphs(const std::vector<TextRun>& runs) {
  GlyphMeasurer measurer;
  std::vector<Glyph> glyphs;
  std::string utf8;
  size_t runOffset = 0;
  for (const TextRun& run : runs) {
    const size_t offset = runOffset;
    runOffset += run.text.size();
    if (run.text.empty()) continue;
    const double height = measurer.select(run.font.value_or(TextFont{}));
    const LineBreakMode mode = run.lineBreakMode.value_or(LineBreakMode::kWordWrapping);
    for (size_t at = 0; at < run.text.size();) {
      const size_t begin = at;
      const uint32_t codePoint = NextCodePoint(run.text, &at, &utf8);
      Glyph glyph;
      glyph.byteBegin = offset + begin;
      glyph.byteEnd = offset + at;
      glyph.height = height;
      glyph.mode = mode;
      glyph.newline = codePoint == '\n';
      glyph.space = codePoint == ' ' || codePoint == '\t';
      if (!glyph.newline) glyph.advance = measurer.advance(codePoint, utf8);
      glyphs.push_back(glyph);
    }
  }
  return glyphs;
}

struct Line {
  double width = 0;
  double height = 0;
  // The glyphs shown, [begin, end): hanging spaces at the end of a wrapped line are left out.
  size_t begin = 0;
  size_t end = 0;
};

// Breaks the paragraph glyphs[begin, end) into lines no wider than maxWidth where its mode
// allows.
void BreakParagraph(const std::vector<Glyph>& glyphs, size_t begin, size_t end, double maxWidth,
                    std::vector<Line>* lines) {
  const LineBreakMode mode = glyphs[begin].mode;
  const bool wraps = mode == LineBreakMode::kWordWrapping || mode == LineBreakMode::kCharWrapping;
  const bool byWord = mode == LineBreakMode::kWordWrapping;
  size_t start = begin;
  while (start < end) {
    double width = 0;
    double visible = 0;
    size_t breakAt = kNone;
    double breakVisible = 0;
    size_t next = end;
    double lineVisible = 0;
    size_t i = start;
    size_t visibleEnd = start;
    size_t breakVisibleEnd = start;
    for (; i < end; ++i) {
      const Glyph& glyph = glyphs[i];
      if (glyph.space) {
        // Spaces hang past the end of a wrapped line, and a word may start after them.
        width += glyph.advance;
        if (byWord) {
          breakAt = i + 1;
          breakVisible = visible;
          breakVisibleEnd = visibleEnd;
        }
        continue;
      }
      if (wraps && i > start && width + glyph.advance > maxWidth) break;
      width += glyph.advance;
      visible = width;
      visibleEnd = i + 1;
    }
    size_t shownEnd = visibleEnd;
    if (i == end) {
      lineVisible = wraps ? visible : width;
      if (!wraps) shownEnd = end;
    } else if (breakAt != kNone) {
      next = breakAt;
      lineVisible = breakVisible;
      shownEnd = breakVisibleEnd;
    } else {
      // A word wider than the line: break it between characters.
      next = i;
      lineVisible = visible;
    }
    Line line;
    line.begin = start;
    line.end = shownEnd;
    line.width = lineVisible;
    // A truncated line is cut to the width; a clipped one keeps its own.
    if (!wraps && mode != LineBreakMode::kClipping) {
      line.width = std::min(line.width, std::max(0.0, maxWidth));
    }
    for (size_t k = start; k < next; ++k) line.height = std::max(line.height, glyphs[k].height);
    lines->push_back(line);
    start = next;
  }
}

std::vector<Line> BreakLines(const std::vector<Glyph>& glyphs, double maxWidth) {
  std::vector<Line> lines;
  size_t begin = 0;
  while (begin < glyphs.size()) {
    size_t end = begin;
    while (end < glyphs.size() && !glyphs[end].newline) ++end;
    if (end > begin) {
      BreakParagraph(glyphs, begin, end, maxWidth, &lines);
    } else {
      // An empty paragraph is as tall as the newline that makes it.
      lines.push_back({0, glyphs[end].height, end, end});
    }
    // A newline at the very end starts no further line.
    begin = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<TextLine> TextLayout::lines(const std::string& text, const TextFont& font,
                                        double maxWidth, LineBreakMode mode) {
  const std::vector<Glyph> glyphs = MeasureGlyphs({TextRun{text, font, mode}});
  std::vector<TextLine> result;
  for (const Line& line : BreakLines(glyphs, maxWidth)) {
    TextLine out;
    out.width = line.width;
    out.height = line.height;
    if (line.end > line.begin) {
      const size_t from = glyphs[line.begin].byteBegin;
      out.text = text.substr(from, glyphs[line.end - 1].byteEnd - from);
    }
    result.push_back(std::move(out));
  }
  return result;
}

Size TextLayout::measure(const std::vector<TextRun>& runs, Size maxSize) {
  const std::vector<Line> lines = BreakLines(MeasureGlyphs(runs), maxSize.width);
  Size size;
  for (const Line& line : lines) {
    if (size.height > 0 && size.height + line.height > maxSize.height) break;
    size.width = std::max(size.width, line.width);
    size.height += line.height;
  }
  return size;
}

Size TextLayout::measure(const std::string& text, const TextFont& font, Size maxSize,
                         LineBreakMode mode) {
  return measure({TextRun{text, font, mode}}, maxSize);
}

Size TextLayout::measureLine(const std::string& text, const TextFont& font, double minFontSize,
                             double* actualFontSize, double width) {
  // Below a point the font is unreadable, and at zero Cairo has no font at all.
  const double smallest = std::min(font.pointSize, std::max(minFontSize, 1.0));
  TextFont current = font;
  Size size = TextDrawing::measure(text, current);
  while (size.width > width && current.pointSize > smallest) {
    current.pointSize = std::max(current.pointSize - 1, smallest);
    size = TextDrawing::measure(text, current);
  }
  if (actualFontSize != nullptr) *actualFontSize = current.pointSize;
  if (size.width > width) size.width = std::max(0.0, width);
  return size;
}

}  // namespace platform
