/*
 * Packs a tile's x, y and zoom into one key and unpacks it again. Each level contributes one 2-bit
 * digit taken from the matching bits of x and y, and a leading bit above the digits marks the
 * depth.
 */
#include "model/tuvw_cell.h"

uint64_t KRVTUVWCellFromXYZ(int x, int y, int zoom) {
  if (zoom > 31 || zoom < 0 || x < 0 || y < 0) return 0;
  static constexpr uint64_t kDigit[2][2] = {{0, 1}, {3, 2}};  // [x bit][y bit]
  uint64_t cell = 0;
  for (int i = 0; i < zoom; ++i) {
    // For (2, 1, 2), level 0 gives digit 1 and level 1 gives digit 3; with the leading bit this
    // makes 0b01'11'01.
    cell |= kDigit[(x >> i) & 1][(y >> i) & 1] << (2 * i);
  }
  if ((x >> zoom) == 0 && (y >> zoom) == 0) cell |= uint64_t{1} << (2 * zoom);
  return cell;
}

void KRVDecodeTUVWCell(uint64_t cell, int* x, int* y, int* zoom) {
  auto write = [&](int tx, int ty, int tz) {
    if (x) *x = tx;
    if (y) *y = ty;
    if (zoom) *zoom = tz;
  };
  if (cell == 1) return write(0, 0, 0);
  if (cell == 0) return write(-1, -1, -1);
  uint32_t tx = 0, ty = 0;
  int level = 0;
  uint64_t rest = cell;
  uint64_t before = 0;
  do {
    before = rest;
    const uint64_t digit = rest & 3;
    if (digit == 2 || digit == 3) tx |= uint32_t{1} << level;
    if (digit == 1 || digit == 2) ty |= uint32_t{1} << level;
    rest >>= 2;
    ++level;
  } while (before > 7);
  if (rest != 1) return write(-1, -1, -1);
  write(static_cast<int>(tx), static_cast<int>(ty), level);
}
