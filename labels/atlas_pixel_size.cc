/*
 * Checks a computed double before truncating it to an int32 atlas pixel size.
 */
#include "labels/atlas_pixel_size.h"

#include <cmath>

#include "renderer/gl_state.h"

namespace krvcore {
namespace vector {

std::optional<int32_t> AtlasPixelSize(double value) {
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  // Values just below the maximum plus one still truncate to the maximum texture size.
  if (value >= static_cast<double>(renderer::GLState::GetMaxTextureSize()) + 1) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace vector
}  // namespace krvcore
