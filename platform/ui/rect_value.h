#pragma once

#include <optional>

#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"

namespace platform {

// A rectangle in a Value, as [x, y, width, height], and back (none for anything else), as
// archives and notification user info carry them.
Value ValueWithRect(const Rect& rect);
std::optional<Rect> RectFromValue(const Value& value);

}  // namespace platform
