/*
 * Checks keys against worked values and decodes each one back, round-trips corner tiles at every
 * zoom, and feeds both functions bad input.
 */
#include "model/tuvw_cell.h"

#include <doctest/doctest.h>

#include <initializer_list>

TEST_CASE("TUVW cell keys") {
  struct Case {
    int x, y, zoom;
    uint64_t cell;
  };
  // Zoom 1 keys are one digit plus the leading bit 4: (1, 0) is 3 + 4 = 7, and (0, 1) is 1 + 4 =
  // 5.
  const Case cases[] = {{0, 0, 0, 1}, {1, 0, 1, 7}, {0, 1, 1, 5},
                        {1, 1, 1, 6}, {0, 0, 1, 4}, {2, 1, 2, 0b01'11'01}};
  for (const Case& c : cases) {
    CAPTURE(c.cell);
    CHECK(KRVTUVWCellFromXYZ(c.x, c.y, c.zoom) == c.cell);
    int x = -9, y = -9, zoom = -9;
    KRVDecodeTUVWCell(c.cell, &x, &y, &zoom);
    CHECK(x == c.x);
    CHECK(y == c.y);
    CHECK(zoom == c.zoom);
  }
  SUBCASE("round trips at every depth") {
    for (int zoom = 0; zoom <= 31; ++zoom) {
      // At zoom 31, 1 << 31 overflows int, so the largest int stands for the last tile.
      const int last = zoom == 31 ? 0x7fffffff : (1 << zoom) - 1;
      for (int x : {0, last / 3, last}) {
        // y mirrors x, so the extremes pair 0 with last and last with 0.
        const int y = last - x;
        int dx = 0, dy = 0, dz = 0;
        KRVDecodeTUVWCell(KRVTUVWCellFromXYZ(x, y, zoom), &dx, &dy, &dz);
        CAPTURE(zoom);
        CHECK(dx == x);
        CHECK(dy == y);
        CHECK(dz == zoom);
      }
    }
  }
  SUBCASE("invalid input") {
    CHECK(KRVTUVWCellFromXYZ(0, 0, 32) == 0);
    CHECK(KRVTUVWCellFromXYZ(0, 0, -1) == 0);
    CHECK(KRVTUVWCellFromXYZ(-1, 0, 3) == 0);
    // At zoom 0 the only tile is (0, 0); x = 1 gets no leading bit, and the empty digit loop
    // leaves 0.
    CHECK(KRVTUVWCellFromXYZ(1, 0, 0) == 0);
    // Out of the zoom's range: no leading bit.
    CHECK(KRVTUVWCellFromXYZ(2, 0, 1) == 0);
    for (uint64_t bad : {uint64_t{0}, uint64_t{2}, uint64_t{3}, uint64_t{1} << 63, ~uint64_t{0}}) {
      int x = 5, y = 5, zoom = 5;
      KRVDecodeTUVWCell(bad, &x, &y, &zoom);
      CAPTURE(bad);
      CHECK(x == -1);
      CHECK(y == -1);
      CHECK(zoom == -1);
    }
  }
}
