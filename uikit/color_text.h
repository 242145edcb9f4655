#pragma once

#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/label.h"
#include "uikit/color_group.h"

// Text colours for a font: large text (as the typography counts it) needs contrast 3.0 only.

// White or black at the alpha (possibly raised) on the background, for text in the font.
std::optional<ColorRef> KRVx_VNTTextColorOnColor(const ColorRef& background, double textAlpha,
                                                 const platform::TextFont& font);
// The same at the body-text opacity.
std::optional<ColorRef> KRVx_VNTBodyTextColorOnColor(const ColorRef& background,
                                                     const platform::TextFont& font);
// Body text on the average colour of the image's region (in pixels); none when the region holds
// no pixel of the image.
std::optional<ColorRef> KRVx_VNTBodyTextColorOnBackgroundImage(const platform::Image& image,
                                                               const platform::Rect& region,
                                                               const platform::TextFont& font);
// Body text on the tone of the group; none for a tone the group lacks.
std::optional<ColorRef> KRVx_VNTBodyTextColorOnTone(const KRVx_VNTColorGroup& group, int64_t tone,
                                                    const platform::TextFont& font);
// Light (caption-opacity) text on the tone of the group.
std::optional<ColorRef> KRVx_VNTLightBodyTextColorOnTone(const KRVx_VNTColorGroup& group,
                                                         int64_t tone,
                                                         const platform::TextFont& font);

// Gives the label the legible text colour for the background at its current text alpha; a
// background on which no choice reaches the contrast leaves the label with clear text.
void KRVx_vnt_setAccessibleTextColorForBackgroundColor(platform::Label& label,
                                                       const ColorRef& background);
