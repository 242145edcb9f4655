#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/braid_server/panorama_server.h"

// The look of the made-up streets' panoramas: one equirectangular picture per panorama, sky over
// ground, and on the horizon every 30 degrees of world heading a mark of a colour of its own with
// a letter above it ('A' at north, 'B' at 30 degrees, ...), so that a test can tell from one
// pixel which way a view looks. The picture's columns run over the image yaw from 0 at the left
// edge, where the world heading is the panorama's vehicle yaw minus 180 degrees; its rows from
// straight up to straight down.
namespace map_server {

inline constexpr int kPanoramaMarkCount = 12;
inline constexpr double kPanoramaMarkHalfWidthDegrees = 10;
inline constexpr double kPanoramaMarkHalfHeightDegrees = 12;
inline constexpr uint32_t kPanoramaSkyRGB = 0x80c0f0;
inline constexpr uint32_t kPanoramaGroundRGB = 0x707070;
// The horizon band between the marks.
inline constexpr uint32_t kPanoramaBandRGB = 0xf0f0f0;

// The colour (0xRRGGBB) of the mark at world heading 30 * mark degrees.
uint32_t PanoramaMarkRGB(int mark);

// The whole picture at width x height pixels, row by row, each 0x00RRGGBB.
std::vector<uint32_t> PanoramaPictureRGB(const braid_server::TestPanorama& panorama, int width,
                                         int height);

// The JPEG of the image tile (x, y) at zoom, tileSize pixels square: the part of the picture at
// that zoom's size (512 << zoom by 256 << zoom) that the tile covers in 512-pixel steps, scaled
// to tileSize; where the picture ends the tile is black.
std::string PanoramaTileJPEG(const braid_server::TestPanorama& panorama, int32_t zoom, int32_t x,
                             int32_t y, int32_t tileSize);

}  // namespace map_server
