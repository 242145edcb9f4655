#pragma once

#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/text/text_layout.h"

// Text sizes for laying out the interface layer's labels, measured with the fonts that draw them.

// The size of the text on one line in the font.
platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font);

// The size of the text laid out in the constraint with the line-break mode, each dimension
// limited to the constraint's; with ceilResult both are then rounded up to whole points.
platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font,
                                      platform::Size constrainedToSize,
                                      platform::LineBreakMode lineBreakMode, bool ceilResult);
// The same with word wrapping.
platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font,
                                      platform::Size constrainedToSize, bool ceilResult);

// One line no wider than forWidth, the font made smaller down to minFontSize when the text does
// not fit; actualFontSize (optional) receives the size used.
platform::Size KRVx_tvcs_sizeWithFont(const std::string& text, const platform::TextFont& font,
                                      double minFontSize, double* actualFontSize, double forWidth,
                                      platform::LineBreakMode lineBreakMode);

// The largest point size, at most the font's own, at which the wrapped text fits the constraint
// and each of its words fits the width on its own; minimumFontSize when none does. A constraint
// height of 0 gives 0.
double KRVx_tvcs_fontSizeWithFont(const std::string& text, const platform::TextFont& font,
                                  platform::Size constrainedToSize, double minimumFontSize);

// The size of a text of runs laid out in the constraint. Runs without a font use defaultFont; a
// text whose first paragraph neither word- nor character-wraps is word-wrapped throughout. With
// ceilResult the size is rounded up to whole points. An empty text measures zero.
platform::Size KRVx_tvcs_sizeConstrainedToSize(const std::vector<platform::TextRun>& text,
                                               platform::Size size, bool ceilResult,
                                               const platform::TextFont& defaultFont);
