/*
 * Measures text for label layout through the platform's text layout: one line, wrapped text
 * clamped to a box, one-line shrink-to-fit, a font size search and multi-run text. The size search
 * shrinks a copy of the font one point at a time. It first shrinks until the wrapped text fits the
 * box height, then until each word fits the width.
 */
#include "base/stackshot/text_measuring.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/text/text_drawing.h"

namespace {

platform::Size Ceil(platform::Size size) { return {std::ceil(size.width), std::ceil(size.height)}; }

bool IsBreakingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font) {
  return platform::TextDrawing::measure(text, font);
}

platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font,
                                      platform::Size constrainedToSize,
                                      platform::LineBreakMode lineBreakMode, bool ceilResult) {
  platform::Size size = platform::TextLayout::measure(text, font, constrainedToSize, lineBreakMode);
  // The layout can report more than the box, as for a word longer than the width, so both
  // dimensions are clamped to the constraint.
  size.width = std::min(size.width, constrainedToSize.width);
  size.height = std::min(size.height, constrainedToSize.height);
  return ceilResult ? Ceil(size) : size;
}

platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font,
                                      platform::Size constrainedToSize, bool ceilResult) {
  return KRVx_tvcs_sizeWithFont(text, font, constrainedToSize,
                                platform::LineBreakMode::kWordWrapping, ceilResult);
}

platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font,
                                      double minFontSize, double* actualFontSize, double forWidth,
                                      platform::LineBreakMode /*lineBreakMode*/) {
  // Every mode ends a line that is too long at the width, so the size does not depend on it.
  return platform::TextLayout::measureLine(text, font, minFontSize, actualFontSize, forWidth);
}

double KRVx_tvcs_fontSizeWithFont(const std::string& text, const platform::TextFont& font,
                                  platform::Size constrainedToSize, double minimumFontSize) {
  if (constrainedToSize.height == 0) return 0;
  // Sizes of zero and below have no font to measure with, so shrinking stops there even when
  // the caller allows less.
  const double minimum = minimumFontSize > 0 ? minimumFontSize : 0;
  platform::TextFont current = font;
  double size = font.pointSize;
  // Steps one point down; false when the minimum is reached and the work is done.
  const auto shrink = [&] {
    size -= 1;
    // The negated test also ends the search on NaN. A size reaching the minimum stops without
    // being tried: font 20 with minimum 7.5 tries 19 down to 8, then 7 fails and 7.5 is returned.
    if (!(size > minimum)) return false;
    current.pointSize = size;
    return true;
  };

  // An unbounded height lets the wrapped text take all the lines it needs, so its true height can
  // be compared with the box.
  const platform::Size wide{constrainedToSize.width, FLT_MAX};
  double height = KRVx_tvcs_sizeWithFont(text, current, wide, false).height;
  // A zero height counts as fitting even against a negative box height.
  while (height > constrainedToSize.height && height != 0) {
    if (!shrink()) return minimum;
    height = KRVx_tvcs_sizeWithFont(text, current, wide, false).height;
  }

  size_t begin = 0;
  // The bound is inclusive so the piece after the last breaking character is measured. Each break
  // is skipped singly, so runs of spaces give empty words, which measure zero and never shrink.
  while (begin <= text.size()) {
    size_t end = begin;
    while (end < text.size() && !IsBreakingSpace(text[end])) ++end;
    const std::string word = text.substr(begin, end - begin);
    double width = KRVx_tvcs_sizeWithFont(word, current).width;
    while (width > constrainedToSize.width && width != 0) {
      if (!shrink()) return minimum;
      width = KRVx_tvcs_sizeWithFont(word, current).width;
    }
    begin = end + 1;
  }
  return size;
}

platform::Size KRVx_tvcs_sizeConstrainedToSize(const std::vector<platform::TextRun>& text,
                                               platform::Size size, bool ceilResult,
                                               const platform::TextFont& defaultFont) {
  std::vector<platform::TextRun> runs = text;
  const auto first =
      std::find_if(runs.begin(), runs.end(), [](const auto& run) { return !run.text.empty(); });
  if (first != runs.end() && first->lineBreakMode.has_value() &&
      *first->lineBreakMode != platform::LineBreakMode::kWordWrapping &&
      *first->lineBreakMode != platform::LineBreakMode::kCharWrapping) {
    for (platform::TextRun& run : runs) run.lineBreakMode = platform::LineBreakMode::kWordWrapping;
  }
  for (platform::TextRun& run : runs) {
    if (!run.font.has_value()) run.font = defaultFont;
  }
  const platform::Size measured = platform::TextLayout::measure(runs, size);
  return ceilResult ? Ceil(measured) : measured;
}
