#pragma once

#include <cstdint>

// A tile as one 64-bit cell key: a 1 bit at position 2 x zoom, below it one 2-bit digit per
// level (the lowest level in the lowest bits): 0 = (x 0, y 0), 1 = (x 0, y 1), 2 = (x 1, y 1),
// 3 = (x 1, y 0). The root tile is the key 1.

// 0 for a zoom outside [0, 31] or a negative x or y. A tile outside its zoom's range gets no
// leading bit.
uint64_t KRVTUVWCellFromXYZ(int x, int y, int zoom);

// Writes the tile of a key; a malformed key (0, or one without its leading bit where expected)
// writes -1 to all three.
void KRVDecodeTUVWCell(uint64_t cell, int* x, int* y, int* zoom);
