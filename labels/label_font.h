#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/text_drawing.h"
#include "vector/label_font_type.h"

namespace krvcore {
namespace vector {

// The style variants of a label font type; the type itself when it has no such variant.
int32_t GetItalicLabelFontType(int32_t type);
int32_t GetBoldLabelFontType(int32_t type);
int32_t GetLightLabelFontType(int32_t type);
int32_t GetMediumLabelFontType(int32_t type);

// The type's bundle font at that size; nothing for a type without a font or a font that is
// not registered (the core resources register the label fonts on first use).
std::optional<platform::TextFont> CreateCTFontForLabelFont(int32_t type, float size);

}  // namespace vector
}  // namespace krvcore
