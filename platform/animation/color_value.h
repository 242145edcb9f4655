#pragma once

#include <optional>

#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"

namespace platform {

// A colour as layers keep it among their animatable values: red, green, blue and alpha in an
// array, so that it interpolates channel by channel; no colour is the null value.
Value ColorValue(const std::optional<Color>& color);

}  // namespace platform
