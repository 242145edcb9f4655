#pragma once

#include <cstdint>
#include <optional>

namespace krvcore {
namespace vector {

// A size in atlas pixels from a computed value (an image size times a scale, a margin from an
// outline width that came with a style), truncated toward zero. Values that are not finite,
// negative, or beyond the GL texture limit give nothing: they can never be placed in an atlas,
// and converting them to an integer would be undefined.
std::optional<int32_t> AtlasPixelSize(double value);

}  // namespace vector
}  // namespace krvcore
