#pragma once

#include <cstdint>

namespace krv_testing {

// One 8-bit channel of a packed pixel: the byte that starts `shift` bits up.
inline int Channel(uint32_t rgba, int shift) { return static_cast<int>((rgba >> shift) & 0xFF); }

}  // namespace krv_testing
