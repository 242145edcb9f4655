#pragma once

#include <cstddef>
#include <cstdint>

namespace krvcore {
namespace renderer {

// The GL calls every image data shares. Rows are tightly packed (width × texel size bytes), so
// the unpack alignment is set for each upload: GL's default of 4 would read rows of RGB, 565,
// luminance or luminance-alpha images with an odd width skewed and past the buffer's end. Each
// answers false, with a report, when the arguments do not describe the bytes or GL reports an
// error after the call.

// glTexImage2D of level 0 of the bound GL_TEXTURE_2D; pixels may be null (storage only), else
// it holds at least available bytes.
bool UploadTextureImage(uint32_t internal_format, int32_t width, int32_t height, uint32_t format,
                        uint32_t type, const uint8_t* pixels, size_t available);

// glTexSubImage2D of count full rows from first_row; pixels is the whole image (available
// bytes), and the rows are taken from their offset in it.
bool UploadTextureSubImage(int32_t width, int32_t height, int32_t first_row, int32_t count,
                           uint32_t format, uint32_t type, const uint8_t* pixels, size_t available);

}  // namespace renderer
}  // namespace krvcore
