#pragma once

#include <vector>

#include "renderer/render_bin.h"

// The map's 32 render bins over its 35 passes, in drawing order from the raster tiles at the
// bottom to the info-window bubble on top; a fresh set on every call. The caller owns the bins
// and hands them to exactly one entity renderer, which takes them over. This is what the map
// view answers as its renderer's bins.
std::vector<krvcore::renderer::RenderBin*> KRVVectorMapRenderBins();
