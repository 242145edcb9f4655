#pragma once

#include <memory>
#include <string_view>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/text/text_drawing.h"

// A text badge: the text centred on a rounded rectangle of the fill colour (corner radius 8
// points). The badge is the text's size plus 4 points each way, at least 16 x 16 points, drawn at
// the main screen's scale. Null for empty text.
std::shared_ptr<platform::Image> KRVBadgedImage(std::string_view text,
                                                const platform::TextFont& font,
                                                const platform::Color& textColor,
                                                const platform::Color& fillColor);
