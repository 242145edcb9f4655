#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

// The image in one colour: the colour wherever the image is opaque, its alpha kept. The result
// has the image's size in points at the screen's scale and is not opaque. Without a colour the
// image itself comes back; null when the drawing context cannot be made.
std::shared_ptr<platform::Image> KRVTintedImage(const std::shared_ptr<platform::Image>& image,
                                                const std::optional<platform::Color>& color);
