#pragma once

// What a GL tile offers the tile label provider (its labelable features and the region in which
// base-map labels must not appear) is the label side of the drawable tile protocol.
#include "vector/gl_tile.h"
