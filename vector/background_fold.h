#pragma once

#include <memory>
#include <vector>

#include "vector/gl_tile.h"

// Tells every tile on screen whether its mask may draw its background fill
// (KRVGLUWFVectorTile::backgroundFill). The masks draw coarse to fine before any tile's features,
// and each feature draws only where its tile's mask was written last. A background fill drawn
// by the mask shows the same pixels as the fill drawn with the tile's features when nothing is
// drawn at those pixels between the mask and the fill: so when every tile keeps its features
// inside its mask, and no other vector tile covering the same ground draws its mask later (a
// finer tile, or one of the same zoom) or shares its stencil value.
void AllowBackgroundFolds(const std::vector<std::shared_ptr<KRVGLTile>>& tilesOnScreen);
