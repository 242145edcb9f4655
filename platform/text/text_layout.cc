#include "platform/text/text_layout.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/text/font_face.h"
#include "platform/text/line_breaker.h"
#include "platform/text/text_result_cache.h"
#include "platform/text/text_shaper.h"

namespace platform {
namespace text_layout_detail {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// One character a reader sees (a grapheme cluster) with what line breaking needs to know.
struct Glyph {
  double advance = 0;
  double height = 0;
  bool space = false;
  bool newline = false;
  // ICU allows a line to start here.
  bool breakBefore = false;
  LineBreakMode mode = LineBreakMode::kWordWrapping;
  // Where the character lies in the runs' texts joined together.
  size_t byteBegin = 0;
  size_t byteEnd = 0;
};

// The characters of the runs, each run shaped as a whole with its own face, so that a
// character's advance is the shaped advance of its glyphs (kerning with the next included) and a
// line measures what TextDrawing draws. `joined` receives the runs' texts, sanitised, end to end.
std::vector<Glyph> MeasureGlyphs(const std::vector<TextRun>& runs, std::string* joined) {
  std::vector<Glyph> glyphs;
  for (const TextRun& run : runs) {
    if (run.text.empty()) continue;
    const size_t offset = joined->size();
    const std::string text = SanitizeUTF8(run.text);
    joined->append(text);
    const std::optional<FontFace> face = FontFace::forFont(run.font.value_or(TextFont{}));
    const double height = face ? face->lineHeight() : 0;
    // Advances gathered by the byte their glyph's cluster starts at.
    std::vector<double> advances(text.size(), 0);
    if (face) {
      for (const ShapedGlyph& shaped : TextShaper::shape(text, *face).glyphs) {
        if (shaped.cluster < advances.size()) advances[shaped.cluster] += shaped.xAdvance;
      }
    }
    const LineBreakMode mode = run.lineBreakMode.value_or(LineBreakMode::kWordWrapping);
    const std::vector<size_t> boundaries = LineBreaker::characterBoundaries(text);
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
      const size_t begin = boundaries[i], end = boundaries[i + 1];
      const std::string_view character = std::string_view(text).substr(begin, end - begin);
      Glyph glyph;
      glyph.byteBegin = offset + begin;
      glyph.byteEnd = offset + end;
      glyph.height = height;
      glyph.mode = mode;
      glyph.newline = character == "\n" || character == "\r\n";
      glyph.space = character == " " || character == "\t";
      if (!glyph.newline) {
        for (size_t b = begin; b < end; ++b) glyph.advance += advances[b];
      }
      glyphs.push_back(glyph);
    }
  }
  // Break opportunities come from the whole text, as a word may run across runs.
  size_t next = 0;
  for (size_t at : LineBreaker::lineBreaks(*joined)) {
    while (next < glyphs.size() && glyphs[next].byteBegin < at) ++next;
    if (next < glyphs.size() && glyphs[next].byteBegin == at) glyphs[next].breakBefore = true;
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
      if (byWord && glyph.breakBefore && i > start) {
        breakAt = i;
        breakVisible = visible;
        breakVisibleEnd = visibleEnd;
      }
      if (glyph.space) {
        // Spaces hang past the end of a wrapped line.
        width += glyph.advance;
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


// What a run's characters are measured from: its text, the file and size of the face that sets
// it (none when no face does) and the mode it breaks with.
struct RunKey {
  std::string text;
  FontFile file;
  double pointSize = 0;
  LineBreakMode mode = LineBreakMode::kWordWrapping;
  bool operator==(const RunKey&) const = default;
};

struct RunsKeyHash {
  size_t operator()(const std::vector<RunKey>& key) const {
    size_t seed = key.size();
    for (const RunKey& run : key) {
      HashCombine(seed, run.text);
      HashCombine(seed, run.file.path);
      HashCombine(seed, run.file.index);
      HashCombine(seed, run.pointSize);
      HashCombine(seed, static_cast<int>(run.mode));
    }
    return seed;
  }
};

struct MeasuredRuns {
  std::vector<Glyph> glyphs;
  std::string joined;
};

// The runs' characters, measured once for every width they are then broken at: a label is
// measured for its height, laid out and drawn with the same text.
std::shared_ptr<const MeasuredRuns> Measure(const std::vector<TextRun>& runs) {
  static auto* cache =
      new TextResultCache<std::vector<RunKey>, MeasuredRuns, RunsKeyHash>(512);
  const auto measure = [&] {
    MeasuredRuns measured;
    measured.glyphs = MeasureGlyphs(runs, &measured.joined);
    return measured;
  };
  size_t bytes = 0;
  for (const TextRun& run : runs) bytes += run.text.size();
  if (bytes > kKeptTextBytes) return std::make_shared<const MeasuredRuns>(measure());
  std::vector<RunKey> key;
  key.reserve(runs.size());
  for (const TextRun& run : runs) {
    if (run.text.empty()) continue;
    const std::optional<FontFace> face = FontFace::forFont(run.font.value_or(TextFont{}));
    key.push_back(RunKey{run.text, face ? face->file() : FontFile{},
                         face ? face->pointSize() : 0,
                         run.lineBreakMode.value_or(LineBreakMode::kWordWrapping)});
  }
  return cache->find(key, measure);
}

}  // namespace text_layout_detail

std::vector<TextLine> TextLayout::lines(const std::string& text, const TextFont& font,
                                        double maxWidth, LineBreakMode mode) {
  std::vector<TextLine> result = lines({TextRun{text, font, mode}}, maxWidth);
  for (TextLine& line : result) line.runs.clear();
  return result;
}

std::vector<TextLine> TextLayout::lines(const std::vector<TextRun>& runs, double maxWidth) {
  const auto measured = text_layout_detail::Measure(runs);
  const std::vector<text_layout_detail::Glyph>& glyphs = measured->glyphs;
  const std::string& joined = measured->joined;
  // Where each run's (sanitised) text starts in the joined text, as MeasureGlyphs lays them.
  struct Span {
    size_t begin, end;
    const TextRun* run;
  };
  std::vector<Span> spans;
  size_t offset = 0;
  for (const TextRun& run : runs) {
    if (run.text.empty()) continue;
    const size_t length = SanitizeUTF8(run.text).size();
    spans.push_back({offset, offset + length, &run});
    offset += length;
  }
  std::vector<TextLine> result;
  for (const text_layout_detail::Line& line : text_layout_detail::BreakLines(glyphs, maxWidth)) {
    TextLine out;
    out.width = line.width;
    out.height = line.height;
    if (line.end > line.begin) {
      const size_t from = glyphs[line.begin].byteBegin;
      const size_t to = glyphs[line.end - 1].byteEnd;
      out.text = joined.substr(from, to - from);
      for (const Span& span : spans) {
        const size_t begin = std::max(from, span.begin), end = std::min(to, span.end);
        if (begin >= end) continue;
        out.runs.push_back(
            TextRun{joined.substr(begin, end - begin), span.run->font, span.run->lineBreakMode});
      }
    }
    result.push_back(std::move(out));
  }
  return result;
}

Size TextLayout::measure(const std::vector<TextRun>& runs, Size maxSize) {
  const std::vector<text_layout_detail::Line> lines =
      text_layout_detail::BreakLines(text_layout_detail::Measure(runs)->glyphs, maxSize.width);
  Size size;
  for (const text_layout_detail::Line& line : lines) {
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

namespace {

// The mode a run wraps with when measured for its bounding rectangle.
LineBreakMode WrappingMode(std::optional<LineBreakMode> mode) {
  return mode == LineBreakMode::kCharWrapping ? LineBreakMode::kCharWrapping
                                              : LineBreakMode::kWordWrapping;
}

}  // namespace

Rect TextLayout::boundingRect(const std::string& text, const TextFont& font, double width,
                              LineBreakMode mode) {
  return boundingRect({TextRun{text, font, mode}}, width);
}

Rect TextLayout::boundingRect(const std::vector<TextRun>& runs, double width) {
  std::vector<TextRun> wrapping = runs;
  for (TextRun& run : wrapping) run.lineBreakMode = WrappingMode(run.lineBreakMode);
  const Size size = measure(wrapping, {width, std::numeric_limits<double>::infinity()});
  return {0, 0, size.width, size.height};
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
