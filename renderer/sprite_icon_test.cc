/*
 * Checks VisibleSpriteRegion against a table of regions and visible texels in a 32 x 32 atlas. For
 * each case a lambda answers the visibility query from the case's texel list and records every
 * texel asked about, so the test checks both the returned rectangle and that no query falls
 * outside the atlas.
 */
#include "renderer/sprite_icon.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

using krvcore::renderer::SpriteIconRegion;
using krvcore::renderer::VisibleSpriteRegion;

namespace sprite_icon_cases {

namespace {

struct Texel {
  int32_t x, y;
};

// Needed for CHECK to compare the result with the expected rectangle field by field.
bool operator==(const SpriteIconRegion& a, const SpriteIconRegion& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

TEST_CASE("A sprite draws the visible texels of its region and a transparent ring around them, "
          "or its whole region when they reach an edge") {
  // A 10 x 8 region at (4, 6) of a 32 x 32 atlas, unless the case says otherwise.
  struct Case {
    const char* label;
    SpriteIconRegion region;
    std::vector<Texel> visible;
    SpriteIconRegion drawn;
  };
  // In the first case, texels (7, 8) and (10, 11) give bounds 7 to 10 by 8 to 11; grown to left 6,
  // bottom 7, right 12, top 13, all within 4 to 14 by 6 to 14, so the result is {6, 7, 6, 6}.
  const Case cases[] = {
      {"texels inside, off every edge", {4, 6, 10, 8}, {{7, 8}, {10, 11}}, {6, 7, 6, 6}},
      {"texels on the region's edges", {4, 6, 10, 8}, {{4, 6}, {13, 13}}, {4, 6, 10, 8}},
      {"two texels from the edges", {4, 6, 10, 8}, {{6, 8}, {11, 11}}, {5, 7, 8, 6}},
      {"a texel just outside the left edge, which filtering reads there",
       {4, 6, 10, 8},
       {{3, 9}, {9, 9}},
       {4, 6, 10, 8}},
      {"a texel on one edge keeps every edge", {4, 6, 10, 8}, {{8, 13}}, {4, 6, 10, 8}},
      {"texels further out do not count", {4, 6, 10, 8}, {{1, 9}, {9, 20}, {9, 9}}, {8, 8, 3, 3}},
      {"nothing visible", {4, 6, 10, 8}, {}, {4, 6, 0, 0}},
      {"a region in the atlas's corner", {0, 0, 6, 6}, {{2, 3}}, {1, 2, 3, 3}},
      {"a region filling the atlas", {0, 0, 32, 32}, {{1, 29}}, {0, 28, 3, 3}},
  };
  for (const Case& c : cases) {
    INFO(c.label);
    std::vector<Texel> asked;
    const SpriteIconRegion drawn =
        VisibleSpriteRegion(c.region, 32, 32, [&](int32_t x, int32_t y) {
          asked.push_back({x, y});
          for (const Texel& t : c.visible) {
            if (t.x == x && t.y == y) return true;
          }
          return false;
        });
    CAPTURE(drawn.x);
    CAPTURE(drawn.y);
    CAPTURE(drawn.width);
    CAPTURE(drawn.height);
    CHECK(drawn == c.drawn);
    // The region filling the atlas would scan from -1 to 32 without the clamp; these checks catch
    // any such query.
    for (const Texel& t : asked) {
      CHECK(t.x >= 0);
      CHECK(t.x < 32);
      CHECK(t.y >= 0);
      CHECK(t.y < 32);
    }
  }
}

}  // namespace sprite_icon_cases
