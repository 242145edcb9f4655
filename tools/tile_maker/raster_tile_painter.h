#pragma once

#include <memory>
#include <string>

#include "tools/tile_maker/geodata.h"

// Paints the satellite-type imagery of one tile coordinate: 256 × 256 pixels of sea, land,
// settlements and borders in the imagery colours, drawn with Cairo from the same shapes the
// vector tiles carry, and encoded as PNG. Coordinates outside the zoom's grid paint nothing.
namespace tile_maker {

inline constexpr int kImageTileEdge = 256;

class RasterTilePainter {
 public:
  explicit RasterTilePainter(std::shared_ptr<const Geodata> geodata)
      : geodata_(std::move(geodata)) {}

  // The PNG file's bytes; empty for coordinates outside the grid or a failed encoding.
  std::string PaintPNG(int zoom, int x, int y) const;

 private:
  std::shared_ptr<const Geodata> geodata_;
};

}  // namespace tile_maker
