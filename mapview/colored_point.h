#pragma once

#include <cstdint>

namespace krvcore {
namespace vector {

// One symbol of the points layer: where it stands (degrees) and which of the twelve point
// sprites it shows (1 blank, 2 dot, 3 to 12 the letters "a" to "j"; other types draw nothing).
struct ColoredPoint {
  double latitude = 0;
  double longitude = 0;
  uint32_t type = 0;
};
static_assert(sizeof(ColoredPoint) == 24);

}  // namespace vector
}  // namespace krvcore
