/*
 * Tests Panorama on a real GL renderer, covering which pyramid geometries it accepts and how yaw
 * and slope set its tile and tilt matrices. They also cover how loaded tiles become TileEntity
 * objects in a bin that sorts both panorama passes, and how occlusion and camera culling remove
 * coarser tiles. A last case checks the TileEntity draw order. Each fixture test adds or removes
 * tiles, calls renderer.ApplyPending(), and only then counts the bin's entities. The fixture
 * empties the panorama in its destructor so no tile outlives the renderer.
 */
#include "panoramas/engine/panorama.h"

#include <doctest/doctest.h>

#include <cmath>
#include <iterator>

#include "panoramas/engine/panorama_passes.h"
#include "panoramas/engine/panorama_test_support.h"
#include "panoramas/engine/tile_entity.h"
#include "panoramas/kerbline_angles.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/sorted_render_bin.h"
#include "renderer/texture_state.h"

namespace krvcore::kerbline {
namespace {

// A renderer on a GL context of ours whose one bin draws both tile passes in tile order; a
// 256 x 128 panorama in 64-pixel tiles (levels of 1 x 1, 2 x 1 and 4 x 2 tiles).
struct PanoramaFixture {
  renderer_gl_test::ScopedKRVContext scope;
  platform::ManualTimeScope time{0, 1000};
  renderer::ios::KRVx_Time clock;
  // Owned by the renderer.
  renderer::SortedRenderBin* bin = new renderer::SortedRenderBin(
      std::vector<renderer::PassID>{kPassPanorama1, kPassPanorama2}, TileEntity::RenderComparator);
  renderer::EntityRenderer renderer{&clock, false, {bin}};
  // Three levels is the deepest this geometry allows: 256/64 = 4 tiles across at full size takes
  // two halvings to fit one tile, giving levels 0, 1 and 2.
  base::reffed_ptr<Panorama> panorama = Panorama::Create(256, 128, 64, 64, 3, nullptr);
  std::shared_ptr<platform::Image> image = panorama_test::EquirectangularImage(64, 64, [](double) {
    return platform::Color{1, 0, 0, 1};
  });

  PanoramaFixture() { REQUIRE(panorama != nullptr); }
  // The destructor body runs before any member is destroyed, so the tiles leave the renderer while
  // it and the GL context still exist.
  ~PanoramaFixture() {
    panorama->RemoveAllEntities(&renderer);
    renderer.ApplyPending();
  }
  // Every tile gets the same red image; indices outside the pyramid are ignored by SetTileAt, as
  // the outside-the-pyramid subcase shows.
  void Add(int level, int x, int y) {
    panorama->SetTileAt(level, x, y, panorama_test::TileImage(image), &renderer);
  }
};

// Compares all 16 elements within 1e-6, since trigonometric matrices never match exactly.
bool SameMatrix(const math::Matrix4f& a, const math::Matrix4f& b) {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
  }
  return true;
}

}  // namespace

TEST_CASE("panoramas are made only from sizes that build a pyramid") {
  struct Case {
    int imageWidth, imageHeight, tileWidth, tileHeight, levels;
    bool valid;
  };
  const Case cases[] = {
      {13312, 6656, 512, 512, 6, true},  {13312, 6656, 512, 512, 1, true},
      {13312, 6656, 512, 512, 7, false},  // more levels than halvings
      {13312, 6656, 512, 512, 0, false}, {13312, 6656, 0, 512, 6, false},
      {13312, 6656, 512, -1, 6, false},  {0, 6656, 512, 512, 1, false},
      {13312, 0, 512, 512, 1, false},    {1 << 30, 1 << 29, 512, 512, 6, false},
      {13312, 6656, 1, 1, 15, false},  // millions of tiles
  };
  for (const Case& c : cases) {
    CAPTURE(c.imageWidth);
    CAPTURE(c.tileWidth);
    CAPTURE(c.levels);
    // IsValidGeometry and Create must agree: Create returns null for exactly the geometries
    // IsValidGeometry refuses.
    CHECK(Panorama::IsValidGeometry(c.imageWidth, c.imageHeight, c.tileWidth, c.tileHeight,
                                    c.levels) == c.valid);
    CHECK((Panorama::Create(c.imageWidth, c.imageHeight, c.tileWidth, c.tileHeight, c.levels,
                            nullptr) != nullptr) == c.valid);
  }
}

TEST_CASE("rotation: the image centre faces the vehicle yaw, tilted by the slope") {
  auto panorama = Panorama::Create(13312, 6656, 512, 512, 6, nullptr);
  const float yaw = 0.7f;
  panorama->SetRotation(yaw, 0, 0);
  math::Matrix4f ry;
  // Columns 0 and 2 of Ry(π − yaw); column 1 and the translation stay as in the default matrix.
  ry.SetColumn(0, {std::cos(kKerblinePi - yaw), 0, -std::sin(kKerblinePi - yaw), 0});
  ry.SetColumn(2, {std::sin(kKerblinePi - yaw), 0, std::cos(kKerblinePi - yaw), 0});
  CHECK(SameMatrix(panorama->tileTransform(), ry));
  CHECK(SameMatrix(panorama->tiltMatrix(), math::Matrix4f::Identity()));
  // The image centre column (panorama yaw π) lands on the vehicle's heading.
  const math::Vector4f centre = panorama->tileTransform() * math::Vector4f{0, 0, -1, 0};
  CHECK(centre.x == doctest::Approx(-std::sin(yaw)));
  CHECK(centre.z == doctest::Approx(std::cos(yaw)));
  // World yaw = the vehicle yaw falls in the image's centre column.
  CHECK(panorama->IndexAt(yaw + 0.01f, kKerblinePi / 2, 5).x == 13);

  SUBCASE("a slope pitch turns the up axis about the slope direction") {
    panorama->SetRotation(0, kKerblinePi / 2, 0.1f);
    // Ry(-P) Rx(-R) Ry(P) with P = π/2: a rotation by -R about the axis Ry(-π/2)·x = (0, 0, 1).
    const math::Vector4f up = panorama->tiltMatrix() * math::Vector4f{0, 1, 0, 0};
    // Rotating (0, 1, 0) by −0.1 about z gives (sin 0.1, cos 0.1, 0).
    CHECK(up.x == doctest::Approx(std::sin(0.1f)).epsilon(1e-4));
    CHECK(up.y == doctest::Approx(std::cos(0.1f)));
    CHECK(up.z == doctest::Approx(0).epsilon(1e-6));
  }
}

// One tile is added at level 1, column 1. It is visible only in the default pass kPassPanorama1,
// and both passes share its mesh and the panorama's depth shader state.
TEST_CASE_FIXTURE(PanoramaFixture, "tiles become entities in both passes, visible in the current") {
  panorama->SetRotation(0.3f, 0, 0);
  Add(1, 1, 0);
  renderer.ApplyPending();
  CHECK(bin->entity_count() == 1);
  PanoramaLevelData* level = panorama->LevelDataAt(1);
  auto entity = level->EntityAt(1, 0);
  REQUIRE(entity != nullptr);
  CHECK(level->changed());
  CHECK(entity->IsVisible(kPassPanorama1));
  CHECK_FALSE(entity->IsVisible(kPassPanorama2));
  CHECK(entity->Transform() == panorama->tileTransform());
  CHECK(entity->GetVertexData(kPassPanorama1)->name() == "Spherical");
  CHECK(entity->GetVertexData(kPassPanorama2) == entity->GetVertexData(kPassPanorama1));
  auto texture = entity->State(renderer::kEntityStateTexture0, kPassPanorama2);
  REQUIRE(texture != nullptr);
  // The tile's texture clamps at its edges rather than repeating.
  CHECK(static_cast<renderer::TextureState*>(texture.get())->wrap_s() == GL_CLAMP_TO_EDGE);
  CHECK(entity->State(renderer::kEntityStateShader, kPassPanorama1).get() ==
        panorama->depthShaderState());

  SUBCASE("switching the pass moves every tile") {
    panorama->SetRenderPass(kPassPanorama2);
    CHECK_FALSE(entity->IsVisible(kPassPanorama1));
    CHECK(entity->IsVisible(kPassPanorama2));
    // A tile added after the switch also starts in the new pass.
    Add(1, 0, 0);
    CHECK(level->EntityAt(0, 0)->IsVisible(kPassPanorama2));
  }
  SUBCASE("a tile set again replaces the entity in the renderer") {
    // The new entity replaces the old one, so the bin still holds one entity.
    Add(1, 1, 0);
    renderer.ApplyPending();
    CHECK(bin->entity_count() == 1);
    CHECK(level->EntityAt(1, 0) != entity);
  }
  SUBCASE("tiles outside the pyramid are ignored") {
    // Column 2 is past the two columns of level 1, and levels 3 and −1 are outside the three
    // levels.
    Add(1, 2, 0);
    Add(3, 0, 0);
    Add(-1, 0, 0);
    renderer.ApplyPending();
    CHECK(bin->entity_count() == 1);
  }
  SUBCASE("alpha and translation act on the shared shader state") {
    panorama->SetAlpha(0.25f);
    panorama->SetTranslation({1, 2, 3});
    CHECK(panorama->depthShaderState()->opacity() == 0.25f);
    CHECK(panorama->depthShaderState()->translation().z == 3);
  }
}

// The four level-2 tiles at columns 0 to 1, rows 0 to 1 cover level-1 tile (0, 0), so it is
// culled. Tile (1, 0) stays because level-2 columns 2 and 3 are missing. That leaves 1 + 1 + 4 = 6
// entities.
TEST_CASE_FIXTURE(PanoramaFixture, "covered coarse tiles are culled, level 0 never") {
  Add(0, 0, 0);
  Add(1, 0, 0);
  Add(1, 1, 0);
  panorama->CullOccluded(&renderer);
  renderer.ApplyPending();
  CHECK(bin->entity_count() == 3);  // level 0 stays although both level-1 tiles cover it
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 2; ++y) Add(2, x, y);
  }
  panorama->CullOccluded(&renderer);
  renderer.ApplyPending();
  CHECK_FALSE(panorama->LevelDataAt(1)->HasEntityAt(0, 0));
  CHECK(panorama->LevelDataAt(1)->HasEntityAt(1, 0));
  CHECK(panorama->LevelDataAt(0)->HasEntityAt(0, 0));
  CHECK(bin->entity_count() == 6);

  SUBCASE("tiles off camera are culled above level 0") {
    // A window around yaw 0.5 at the horizon: level-2 columns 0 (0 to 1.57), nothing else.
    panorama->CullOffCamera({0.2f, 1.4f, 0.6f, 1.5f}, &renderer);
    renderer.ApplyPending();
    CHECK(panorama->LevelDataAt(0)->HasEntityAt(0, 0));
    CHECK_FALSE(panorama->LevelDataAt(1)->HasEntityAt(1, 0));
    CHECK(panorama->LevelDataAt(2)->HasEntityAt(0, 0));
    CHECK_FALSE(panorama->LevelDataAt(2)->HasEntityAt(1, 0));
    CHECK(bin->entity_count() == 2);
  }
  SUBCASE("queries combine the criteria") {
    TileIndexSet wanted;
    // The window reaches polar 1.7, past π/2. Every tile it touches is either loaded or occluded:
    // level-1 (0, 0) is unloaded but covered by level 2, so nothing matches.
    panorama->QueryTiles(0, 3, kNotOccluded, kNotLoaded, kInCamera, {0.2f, 1.4f, 0.6f, 1.7f},
                         std::inserter(wanted, wanted.end()));
    CHECK(wanted.empty());
    // The unloaded tiles are level-1 (0, 0), removed by culling, and level-2 columns 2 and 3,
    // which were never added.
    panorama->QueryTiles(0, 3, kOcclusionAny, kNotLoaded, kCameraAny, {},
                         std::inserter(wanted, wanted.end()));
    CHECK(wanted == TileIndexSet{{1, 0, 0}, {2, 2, 0}, {2, 2, 1}, {2, 3, 0}, {2, 3, 1}});
  }
}

TEST_CASE("tile draw order: coarser levels first, then column and row") {
  auto a = base::MakeReffed<TileEntity>(0, 5, 5);
  auto b = base::MakeReffed<TileEntity>(1, 0, 0);
  auto c = base::MakeReffed<TileEntity>(1, 0, 1);
  auto twin = base::MakeReffed<TileEntity>(1, 0, 1);
  using E = base::reffed_ptr<renderer::BaseEntity>;
  CHECK(TileEntity::RenderComparator(E(a), E(b)));
  CHECK_FALSE(TileEntity::RenderComparator(E(b), E(a)));
  // Same level and column, so the row decides.
  CHECK(TileEntity::RenderComparator(E(b), E(c)));
  CHECK_FALSE(TileEntity::RenderComparator(E(c), E(c)));
  // Equal indices fall back to address order, so exactly one direction holds.
  CHECK(TileEntity::RenderComparator(E(c), E(twin)) != TileEntity::RenderComparator(E(twin), E(c)));
  CHECK(TileEntity::RenderComparator(E(a), E(nullptr)));
  CHECK_FALSE(TileEntity::RenderComparator(E(nullptr), E(a)));
}

}  // namespace krvcore::kerbline
