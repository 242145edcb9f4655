/*
 * Checks the viewing-angle curve at and between its break points, the public zoom constants, and
 * the screen-based minimum zoom with its shared stored value.
 */
#include "mapview/zoom_limits.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("the largest viewing angle rises with the zoom") {
  struct Case {
    double zoom;
    double angle;
  };
  // 12 gives 30 + 2 × 0.25 × 15 = 37.5; 15 gives 45 + 1 × 0.5 × 20 = 55.
  const Case cases[] = {{0, 30},  {2, 30},  {10, 30}, {12, 37.5}, {14, 45},
                        {15, 55}, {16, 65}, {20, 65}, {22, 65}};
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    CHECK(KRVMaxViewingAngle(c.zoom) == doctest::Approx(c.angle));
  }
}

TEST_CASE("public zoom limits") {
  CHECK(kKRVMinZoomLevel == 2);
  CHECK(kKRVMaxZoomLevel == 21);
  CHECK(kMyLocationInitialZoom == 15);
}

TEST_CASE("minimum zoom from the screen's shorter side") {
  using namespace krvcore::map;
  struct Case {
    float width;
    float height;
    int zoom;
  };
  // The shorter side times 10/9 must reach 256 * 2^(z - 1) points.
  const Case cases[] = {
      {320, 480, 1}, {768, 1024, 2}, {1024, 768, 2},   {461, 2000, 2}, {460, 2000, 1},
      {922, 922, 3}, {921, 5000, 2}, {1e9f, 1e9f, 22}, {0, 500, 1},
  };
  // 768 × 10/9 ≈ 853 reaches 512 (zoom 2) but not 1024 (zoom 3); 460 gives about 511, below 512,
  // so 1.
  for (const Case& c : cases) {
    CAPTURE(c.width);
    CAPTURE(c.height);
    CHECK(ZoomLevelForScreenDimensions(c.width, c.height) == c.zoom);
  }

  CHECK(MaxZoomLevelForMapImageMode(0) == 22);
  CHECK(MaxZoomLevelForMapImageMode(2) == 22);
  // The minimum is one shared value, so the last screen set decides it for every mode.
  SetMinZoomLevelForScreenDimensions(1024, 768);
  CHECK(MinZoomLevelForMapImageMode(0) == 2);
  CHECK(MinZoomLevelForMapImageMode(1) == 2);
  SetMinZoomLevelForScreenDimensions(320, 480);
  CHECK(MinZoomLevelForMapImageMode(2) == 1);
}

}  // namespace
