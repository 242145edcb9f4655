#pragma once

#include <memory>

#include "tiles/area.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"
#include "vector/feature_parser.h"

namespace krvcore {
namespace vector {

// The area a tile draws first and that hides everything the tile's mask lets through: the
// feature of the tile's lowest draw key among its areas, water, lines and rasters, alone at that
// key, filled with one opaque colour and made of two triangles whose corners are exactly the
// tile's four corners. Such an area covers the same pixels as the tile's stencil mask, so the
// mask may draw its colour while it writes the stencil, and the area need not be drawn again.
// Null when the tile has no such area.
std::shared_ptr<const KRVArea> TileBackgroundFill(const detail::LayeredFeatureGroup& features,
                                                  const KRVStyleTable& style_table,
                                                  const KRVTileCoords& coords);

}  // namespace vector
}  // namespace krvcore
