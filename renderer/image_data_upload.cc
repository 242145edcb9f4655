/*
 * Checks and performs level-0 uploads to the bound GL_TEXTURE_2D. Each upload first checks the
 * shape, and the byte count against the rows it needs. It then clears pending GL errors and sets
 * the unpack alignment for the row size. Only then does it call GL under a GLDriverLock and read
 * glGetError to decide the result.
 */
#include "renderer/image_data_upload.h"

#include "base/internal_report.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/image_data.h"

namespace krvcore {
namespace renderer {

namespace {

// Errors left by earlier calls would otherwise be blamed on this upload.
void DrainErrors() {
  // At most 16 reads, so a context that keeps reporting errors cannot hold the loop.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

bool CheckUpload(const char* call) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  // Only the first error is reported; the rest are cleared so the next upload starts clean.
  DrainErrors();
  KRV_REPORT_ERROR_INTERNAL("%s failed with GL error 0x%04x", call, error);
  return false;
}

// Bytes of one tightly packed row, or 0 when the format and type are unknown or the size is
// not positive.
size_t RowBytes(int32_t width, uint32_t format, uint32_t type) {
  if (width <= 0) return 0;
  return static_cast<size_t>(width) * TexelSizeWithFormatType(format, type);
}

void SetUnpackAlignment(size_t row_bytes) {
  // Rows are tightly packed, so 4 fits only multiples of 4: a 3-texel RGB row of 9 bytes would be
  // read as 12 under alignment 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, row_bytes % 4 == 0 ? 4 : 1);
}

}  // namespace

bool UploadTextureImage(uint32_t internal_format, int32_t width, int32_t height, uint32_t format,
                        uint32_t type, const uint8_t* pixels, size_t available) {
  const size_t row_bytes = RowBytes(width, format, type);
  if (row_bytes == 0 || height <= 0) {
    KRV_REPORT_ERROR_INTERNAL("Invalid texture image %dx%d format %u type %u", width, height,
                              format, type);
    return false;
  }
  // Null pixels only define storage and skip the byte check; the division avoids overflowing
  // row_bytes × height.
  if (pixels != nullptr && available / row_bytes < static_cast<size_t>(height)) {
    KRV_REPORT_ERROR_INTERNAL("Texture image %dx%d needs more than its %zu bytes", width, height,
                              available);
    return false;
  }
  DrainErrors();
  SetUnpackAlignment(row_bytes);
  {
    platform::GLDriverLock lock;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format,
                 type, pixels);
  }
  return CheckUpload("glTexImage2D");
}

bool UploadTextureSubImage(int32_t width, int32_t height, int32_t first_row, int32_t count,
                           uint32_t format, uint32_t type, const uint8_t* pixels,
                           size_t available) {
  const size_t row_bytes = RowBytes(width, format, type);
  if (row_bytes == 0 || pixels == nullptr || first_row < 0 || count <= 0 ||
      first_row > height - count) {
    KRV_REPORT_ERROR_INTERNAL("Invalid texture rows %d+%d of a %dx%d image", first_row, count,
                              width, height);
    return false;
  }
  const size_t end_row = static_cast<size_t>(first_row) + static_cast<size_t>(count);
  if (available / row_bytes < end_row) {
    KRV_REPORT_ERROR_INTERNAL("Texture rows %d+%d need more than the image's %zu bytes", first_row,
                              count, available);
    return false;
  }
  DrainErrors();
  SetUnpackAlignment(row_bytes);
  {
    platform::GLDriverLock lock;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, width, count, format, type,
                    pixels + static_cast<size_t>(first_row) * row_bytes);
  }
  return CheckUpload("glTexSubImage2D");
}

}  // namespace renderer
}  // namespace krvcore
