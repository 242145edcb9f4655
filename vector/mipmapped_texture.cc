/*
 * Builds a single-channel alpha texture with a mip chain from bundle images, one image per level.
 * LoadAlphaPlane turns a resource name into a byte plane, and DownscaleAlphaPlane box-filters a
 * plane to half size. LoadMipmappedAlphaTexture uploads one plane per level name in order, halving
 * the previous level when a name cannot be loaded. It binds and configures the texture on unit 0
 * of the current GLState and changes the global unpack alignment while it uploads.
 */
#include "vector/mipmapped_texture.h"

#include "base/internal_report.h"
#include "platform/foundation/file_util.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "platform/graphics/image_codec.h"
#include "renderer/gl_checks.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace vector {

std::optional<AlphaPlane> LoadAlphaPlane(const renderer::ResourceFinder& finder,
                                         const std::string& name, const std::string& extension) {
  const std::optional<std::string> path = finder.PathForResourceName(name, extension);
  if (!path.has_value()) return std::nullopt;
  const std::optional<platform::Data> bytes = platform::FileUtil::readRegularFile(
      *path, nullptr, platform::FileUtil::kDefaultMaxReadBytes, /*followLinks=*/true);
  if (!bytes.has_value()) return std::nullopt;
  const std::shared_ptr<platform::Image> image = platform::DecodeImage(*bytes);
  if (image == nullptr) return std::nullopt;
  AlphaPlane plane;
  plane.width = image->pixelWidth();
  plane.height = image->pixelHeight();
  plane.alpha.resize(static_cast<size_t>(plane.width) * plane.height);
  for (int32_t y = 0; y < plane.height; ++y) {
    for (int32_t x = 0; x < plane.width; ++x) {
      // Only the low 8 bits of each rgbaAt word are kept, one byte per texel.
      plane.alpha[static_cast<size_t>(y) * plane.width + x] =
          static_cast<uint8_t>(image->rgbaAt(x, y) & 0xFF);
    }
  }
  return plane;
}

AlphaPlane DownscaleAlphaPlane(const AlphaPlane& plane) {
  AlphaPlane half;
  half.width = plane.width > 1 ? plane.width / 2 : 1;
  half.height = plane.height > 1 ? plane.height / 2 : 1;
  half.alpha.resize(static_cast<size_t>(half.width) * half.height);
  // The step is 2 for sizes above 1 and 1 for a size of 1. For width 5, half is 2 and fx is 2, so
  // columns 0 to 3 are read and column 4 is not.
  const int32_t fx = plane.width / half.width;
  const int32_t fy = plane.height / half.height;
  for (int32_t y = 0; y < half.height; ++y) {
    for (int32_t x = 0; x < half.width; ++x) {
      uint32_t sum = 0;
      for (int32_t dy = 0; dy < fy; ++dy) {
        for (int32_t dx = 0; dx < fx; ++dx) {
          sum += plane.alpha[static_cast<size_t>(y * fy + dy) * plane.width + (x * fx + dx)];
        }
      }
      const uint32_t n = static_cast<uint32_t>(fx * fy);
      // This is a rounded mean: a 2 x 2 block of 10, 20, 30 and 41 sums to 101, and (101 + 2) / 4
      // gives 25.
      half.alpha[static_cast<size_t>(y) * half.width + x] = static_cast<uint8_t>((sum + n / 2) / n);
    }
  }
  return half;
}

MipmappedTexture LoadMipmappedAlphaTexture(const renderer::ResourceFinder& finder,
                                           const std::string& label,
                                           const std::vector<std::string>& level_names,
                                           const std::string& extension, uint32_t min_filter) {
  MipmappedTexture result;
  renderer::GLState* gl = renderer::GLState::Current();
  // Without a current context no texture is made, and name, width and height stay 0.
  if (gl == nullptr) return result;
  renderer::GLState::GenTextures(1, &result.name);
  gl->ActiveTexture(GL_TEXTURE0);
  gl->BindTexture(result.name);
  gl->TexParameteri(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_MIN_FILTER, static_cast<int32_t>(min_filter));
  gl->TexParameteri(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->TexParameteri(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Alpha rows are one byte per texel and unpadded, so a 5-texel row is 5 bytes; with the default
  // alignment of 4, GL would read rows at the wrong offsets. The alignment is set back to 4 after
  // the loop.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::optional<AlphaPlane> previous;
  for (size_t level = 0; level < level_names.size(); ++level) {
    const std::string& name = level_names[level];
    std::optional<AlphaPlane> plane = LoadAlphaPlane(finder, name, extension);
    if (!plane.has_value()) {
      KRV_REPORT_ERROR_INTERNAL("Cannot find image %s", name.c_str());
      // A 1 x 1 previous level halves to 1 x 1 again, so every later fallback after it also stays
      // 1 x 1.
      plane = previous.has_value() ? DownscaleAlphaPlane(*previous)
                                   : AlphaPlane{1, 1, std::vector<uint8_t>(1, 0)};
    }
    renderer::gl::LabelObject(GL_TEXTURE, result.name, (label + " - " + name).c_str());
    {
      platform::GLDriverLock lock;
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_ALPHA, plane->width,
                   plane->height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, plane->alpha.data());
    }
    // Only the size of level 0 is reported. An empty level_names uploads nothing and returns a
    // generated texture with width and height 0.
    if (level == 0) {
      result.width = plane->width;
      result.height = plane->height;
    }
    previous = std::move(plane);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl->BindTexture(0);
  return result;
}

}  // namespace vector
}  // namespace krvcore
