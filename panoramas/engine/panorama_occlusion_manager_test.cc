/*
 * Builds small pyramids of 512-pixel tiles with a manager over them, then loads and unloads tiles
 * with no renderer. It checks grid padding, how coverage climbs from finer to coarser levels, when
 * the lazy refresh happens, and the level and set queries. SUBCASEs rerun the test case from its
 * start, so each begins from the state built above them.
 */
#include "panoramas/engine/panorama_occlusion_manager.h"

#include <doctest/doctest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "panoramas/engine/panorama_level_data.h"

namespace krvcore::kerbline {
namespace {

// Levels 0..count-1 of an image in 512-pixel tiles, with the manager over them.
struct Pyramid {
  std::vector<std::unique_ptr<PanoramaLevelData>> levels;
  std::unique_ptr<PanoramaOcclusionManager> manager;

  Pyramid(int imageWidth, int imageHeight, int count) {
    std::vector<PanoramaLevelData*> pointers;
    for (int zoom = 0; zoom < count; ++zoom) {
      levels.push_back(
          std::make_unique<PanoramaLevelData>(zoom, 512, 512, imageWidth, imageHeight));
      pointers.push_back(levels.back().get());
    }
    manager = std::make_unique<PanoramaOcclusionManager>(pointers);
  }
  void Load(int zoom, int x, int y) {
    levels[zoom]->SetEntityAt(x, y, base::MakeReffed<renderer::Entity>(), nullptr);
  }
  void Unload(int zoom, int x, int y) { levels[zoom]->SetEntityAt(x, y, nullptr, nullptr); }
  bool Occluded(int zoom, int x, int y) {
    return manager->QueryTileByOcclusion({zoom, x, y}, kOccluded);
  }
};

}  // namespace

TEST_CASE("occlusion grids are padded to even sizes with the padding covered") {
  // 1536 × 512 has 3 × 1 tiles at level 2, padded to 4 × 2. Level 0's single tile is padded to 2 ×
  // 2, with only its real cell open.
  Pyramid pyramid(1536, 512, 3);  // level 2: 3 x 1 tiles
  const auto& level = pyramid.manager->levels()[2];
  REQUIRE(pyramid.levels[2]->columns() == 3);
  CHECK(level.stride == 4);
  CHECK(level.covered == std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 1, 1});
  CHECK(pyramid.manager->levels()[0].covered == std::vector<uint8_t>{0, 1, 1, 1});
}

TEST_CASE("coarse tiles are occluded by loaded or occluded finer tiles") {
  // Level-1 tile (0, 0) has the four level-2 children (0..1, 0..1), so three loaded children are
  // not enough. Tile (1, 0) has children (2..3, 0..1), none of them loaded.
  Pyramid pyramid(2048, 1024, 3);  // 1 x 1, 2 x 1, 4 x 2 tiles
  CHECK_FALSE(pyramid.Occluded(1, 0, 0));
  pyramid.Load(2, 0, 0);
  pyramid.Load(2, 1, 0);
  pyramid.Load(2, 0, 1);
  CHECK_FALSE(pyramid.Occluded(1, 0, 0));
  pyramid.Load(2, 1, 1);
  CHECK(pyramid.Occluded(1, 0, 0));
  CHECK_FALSE(pyramid.Occluded(1, 1, 0));
  // Level 0's children on level 1 are (0, 0) occluded and (1, 0) missing; the second row lies
  // outside the image.
  CHECK_FALSE(pyramid.Occluded(0, 0, 0));
  // Level-0's two real children are now covered, (0, 0) through its grid and (1, 0) by its own
  // entity.
  pyramid.Load(1, 1, 0);
  CHECK(pyramid.Occluded(0, 0, 0));

  SUBCASE("the finest level is never occluded") {
    CHECK_FALSE(pyramid.Occluded(2, 0, 0));
    CHECK(pyramid.manager->QueryTileByOcclusion({2, 0, 0}, kNotOccluded));
    CHECK(pyramid.manager->QueryTileByOcclusion({2, 0, 0}, kOcclusionAny));
  }
  SUBCASE("removing a finest tile reaches level 0 at its next query") {
    // The unload marks level 2 as changed. A query at level 0 consumes that flag and recomputes
    // level 1 and then level 0.
    pyramid.Unload(2, 1, 1);
    CHECK(pyramid.levels[2]->changed());
    CHECK_FALSE(pyramid.Occluded(0, 0, 0));
    CHECK_FALSE(pyramid.levels[2]->changed());
    CHECK_FALSE(pyramid.manager->levels()[1].covered[0]);
  }
  SUBCASE("a query at level 1 leaves level 0 marked for update") {
    // A query at level 1 recomputes levels 2 and 1 but only marks level 0. The next level-0 query
    // does that work and clears the mark.
    pyramid.Unload(2, 1, 1);
    CHECK_FALSE(pyramid.Occluded(1, 0, 0));
    CHECK(pyramid.manager->levels()[0].needsUpdate);
    CHECK_FALSE(pyramid.Occluded(0, 0, 0));
    CHECK_FALSE(pyramid.manager->levels()[0].needsUpdate);
  }
  SUBCASE("level and set queries") {
    TileIndexSet occluded;
    pyramid.manager->QueryLevelByOcclusion(1, kOccluded, std::inserter(occluded, occluded.end()));
    CHECK(occluded == TileIndexSet{{1, 0, 0}});
    TileIndexSet open;
    // (0, 0, 0) and (1, 0, 0) are occluded by the loads above, (1, 1, 0) is not, and (2, 3, 1)
    // lies on the finest level.
    pyramid.manager->QueryTilesByOcclusion({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 3, 1}},
                                           kNotOccluded, std::inserter(open, open.end()));
    CHECK(open == TileIndexSet{{1, 1, 0}, {2, 3, 1}});
  }
}

TEST_CASE("children beyond a partial finer grid count as covered") {
  // Level 1 is 768 × 256 pixels: one full tile plus one 256-pixel tile, with a single row.
  Pyramid pyramid(1536, 512, 3);  // level 1: 2 x 1 (768 x 256), level 2: 3 x 1
  pyramid.Load(2, 2, 0);
  // Level-1 tile (1, 0) has children (2, 0) loaded, (3, 0) padding, and the second row outside.
  CHECK(pyramid.Occluded(1, 1, 0));
  CHECK_FALSE(pyramid.Occluded(1, 0, 0));
}

}  // namespace krvcore::kerbline
