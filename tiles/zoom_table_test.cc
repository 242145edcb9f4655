/*
 * Checks how a zoom table maps camera zooms to tile zooms and back: the steps, the parent and
 * child zooms, and the first camera zoom of each tile zoom. It also covers several steps per
 * camera zoom, the shared empty and one-to-one tables, and tables whose lists do not rise.
 */
#include "tiles/zoom_table.h"

#include <doctest/doctest.h>

#include <cmath>

TEST_CASE("zoom table steps, parents and children") {
  // The list is indexed from camera zoom 10, one entry per camera zoom, with 12 repeated.
  const KRVZoomTable table({10, 12, 12, 14}, 10, 1, 21);
  struct Case {
    float camera;
    int32_t tile;
  } const steps[] = {{9.9f, -1}, {10.5f, 10}, {11, 12}, {13.2f, 14}, {20, 14}, {NAN, -1}};
  for (const Case& c : steps) {
    CAPTURE(c.camera);
    CHECK(table.tileZoomForCameraZoom(c.camera) == c.tile);
  }
  // The repeated 12 collapses, so the parent of 12 is 10, and a zoom that is not listed, such as
  // 11, has no parent.
  CHECK(table.parentZoomForTileZoom(12) == 10);
  CHECK(table.childZoomForTileZoom(12) == 14);
  CHECK(table.childZoomForTileZoom(14) == -1);
  CHECK(table.parentZoomForTileZoom(11) == -1);
  CHECK(table.parentZoomForTileZoom(-3) == -1);
  CHECK(table.childZoomForTileZoom(99) == -1);
  struct Start {
    int32_t tile;
    float first;
    float next;
  } const starts[] = {{10, 10, 11}, {11, 10, 11}, {12, 11, 13}, {13, 11, 13},
                      {14, 13, -1}, {9, -1, -1},  {40, -1, -1}, {-1, -1, -1}};
  for (const Start& s : starts) {
    CAPTURE(s.tile);
    CHECK(table.minCameraZoomForTileZoom(s.tile) == s.first);
    CHECK(table.minCameraZoomForNextTileZoom(s.tile) == s.next);
  }
  CHECK(table.hasTileZoom(12));
  CHECK_FALSE(table.hasTileZoom(11));
  CHECK_FALSE(table.hasTileZoom(-1));
  CHECK(table.minTileZoom() == 10);
  CHECK(table.maxTileZoom() == 14);
  CHECK(table.description().find("tileZooms:[10, 12, 12, 14]") != std::string::npos);
}

TEST_CASE("zoom table with several steps per camera zoom") {
  // With two steps per camera zoom, camera 10.5 is index 1 (11), 11.0 is index 2 (11) and 11.5 is
  // index 3 (12).
  const KRVZoomTable table({10, 11, 11, 12}, 10, 2, 21);
  CHECK(table.tileZoomForCameraZoom(10.5f) == 11);
  CHECK(table.tileZoomForCameraZoom(11.0f) == 11);
  CHECK(table.tileZoomForCameraZoom(11.5f) == 12);
  CHECK(table.minCameraZoomForTileZoom(11) == 10.5f);
}

TEST_CASE("shared empty and one-to-one tables") {
  auto empty = KRVZoomTable::emptyZoomTable();
  CHECK(empty == KRVZoomTable::emptyZoomTable());
  for (float zoom : {0.0f, 5.5f, 21.9f}) CHECK(empty->tileZoomForCameraZoom(zoom) == -1);
  CHECK(empty->minTileZoom() == -1);
  CHECK(empty->maxTileZoom() == 21);
  CHECK(empty->minActiveCameraZoom() == 22);
  auto one = KRVZoomTable::oneToOneZoomTable();
  for (float zoom : {0.0f, 3.7f, 21.0f, 25.0f}) {
    CAPTURE(zoom);
    // The one-to-one table gives the floor of the camera zoom, capped at 21, so 25 gives 21.
    CHECK(one->tileZoomForCameraZoom(zoom) == std::min(21, static_cast<int>(std::floor(zoom))));
  }
  CHECK(one->childZoomForTileZoom(20) == 21);
}

TEST_CASE("tables that do not rise stay within their per-zoom vectors") {
  // Falling zooms and a first active zoom above the first entry are refused when they come from
  // the server; built directly they must still not write outside the per-zoom vectors.
  const KRVZoomTable falling({14, 12, 5}, 3, 1, 21);
  // Camera 4 is index 1 from min active 3, so it gives 12 even though the list falls.
  CHECK(falling.tileZoomForCameraZoom(4) == 12);
  CHECK(falling.minCameraZoomForTileZoom(14) == -1);
  const KRVZoomTable late({2, 3}, 10, 1, 21);
  // Camera 10 is index 0, the first entry 2, even though 2 is below the first active zoom.
  CHECK(late.tileZoomForCameraZoom(10) == 2);
  CHECK(late.childZoomForTileZoom(2) == 3);
}
