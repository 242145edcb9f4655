#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "renderer/resource_finder.h"

namespace krvcore {
namespace vector {

// One 8-bit alpha plane, rows top to bottom.
struct AlphaPlane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> alpha;
};

// The alpha channel of the bundle PNG named name; nullopt when the finder has none or it does
// not decode.
std::optional<AlphaPlane> LoadAlphaPlane(const renderer::ResourceFinder& finder,
                                         const std::string& name, const std::string& extension);

// Half the size in each direction (at least 1), each texel the mean of the texels it covers.
AlphaPlane DownscaleAlphaPlane(const AlphaPlane& plane);

// Makes a GL_ALPHA texture whose level k is the image named level_names[k], with
// GL_LINEAR magnification, the given minification filter and both wraps GL_CLAMP_TO_EDGE, on
// texture unit 0 of the current context. A level that cannot be found or decoded is reported
// ("Cannot find image %s") and filled by halving the level above, so the mip chain stays
// complete; a missing first level leaves nothing to halve and gives a transparent 1 x 1 level.
// Answers the texture's name and the size of level 0.
struct MipmappedTexture {
  uint32_t name = 0;
  int32_t width = 0;
  int32_t height = 0;
};
MipmappedTexture LoadMipmappedAlphaTexture(const renderer::ResourceFinder& finder,
                                           const std::string& label,
                                           const std::vector<std::string>& level_names,
                                           const std::string& extension, uint32_t min_filter);

}  // namespace vector
}  // namespace krvcore
