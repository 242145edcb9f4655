#pragma once

#include <cstdint>

namespace krvcore {
namespace vector {

// Where the arrow of a callout image sits; six positions, 0 to 5. Any other value is reported
// as unexpected where it is read.
using CalloutArrowPosition = int32_t;
inline constexpr CalloutArrowPosition kCalloutArrowPositionCount = 6;

}  // namespace vector
}  // namespace krvcore
