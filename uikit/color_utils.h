#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "uikit/color_group.h"

namespace platform {
class Image;
}

// 0.299 R + 0.587 G + 0.114 B; 1 for a colour without RGB components.
double KRVx_zov_perceivedLuminance(const ColorRef& color);
// Whether light text and content belong on the colour (perceived luminance below 0.55).
bool KRVx_zov_requiresLightContent(const ColorRef& color);
// Channel by channel from the first colour (percent 0) to the second (1); a pattern reads as
// transparent black.
ColorRef KRVx_zov_interpolateFromColor(const ColorRef& from, const ColorRef& to, double percent);

// The average colour of the image's pixels inside the rectangle (in pixels), premultiplication
// undone; none when the rectangle holds no pixel of the image.
std::optional<ColorRef> KRVx_VNTAverageColorOfOpaqueImage(const platform::Image& image,
                                                          const platform::Rect& rect);
