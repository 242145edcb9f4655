/*
 * Checks the building group subsets with doctest: what one feature needs of a subset, the contents
 * of the extruded and mesh buffers, the entity states per pass, and how visibility and fading
 * shaders switch. Each case builds a subset for one zoom-16 tile through the fixture. The fixture
 * adds every feature only after the subset accepts its counts, then completes the subset once. The
 * tests read the written buffers back as raw bytes, viewed as vertices or 16-bit indices, and
 * compare positions in tile units and colours byte by byte.
 */
#include "vector/gl_building_group_subset.h"

#include <doctest/doctest.h>

#include <array>
#include <cstring>
#include <vector>

#include "renderer/vector_map_passes.h"
#include "vector/building_colors.h"
#include "vector/building_test_support.h"

namespace gl_building_group_subset_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point3D;
using krvcore::vector::BuildingVertex;
using krvcore::vector::Counts;
using krvcore::vector::GetCountsForBuilding;
using krvcore::vector::GL3DBuildingGroupSubset;
using krvcore::vector::GLBuildingGroupSubset;
using krvcore::vector::GLExtrudedBuildingGroupSubset;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// The tile and the style table both use this zoom, so style colours are looked up at the tile's
// own zoom.
constexpr int32_t kZoom = 16;

// The tile is at x 33, y 65. Both are odd, which is why the parity offset checked later is index
// 3.
struct SubsetFixture : vector_group_test::ResourcesFixture {
  vector_group_test::TilePlacement place{KRVTileCoords(kZoom, 33, 65)};
  std::shared_ptr<KRVStyleTable> styles = vector_group_test::BuildingStyles(kZoom);

  // The flag goes to the subset's last constructor argument: the polygon offset for extruded
  // subsets, and smooth shading for mesh subsets. DoneAddingBuildings comes only after every
  // feature is added, because the buffers are sized and written in that one call.
  template <typename Subset, typename Feature>
  reffed_ptr<Subset> Done(const std::vector<std::shared_ptr<const Feature>>& features,
                          bool flag = true, bool indoor = false) {
    auto subset = MakeReffed<Subset>(place.tile, resources, styles.get(), indoor, flag);
    for (const auto& feature : features) {
      // A refused feature stops the case here, so no later check reads a subset that lacks one of
      // its features.
      REQUIRE(subset->CanAddBuildingWithCounts(*feature, GetCountsForBuilding(*feature)));
      subset->AddBuilding(feature, GetCountsForBuilding(*feature));
    }
    subset->DoneAddingBuildings();
    return subset;
  }
};

// The element count rounds down, so trailing bytes that do not fill a whole T are ignored. Copying
// into the vector avoids reading the buffer through a cast pointer.
template <typename T>
std::vector<T> Contents(const krvcore::renderer::BufferObject& buffer) {
  std::vector<T> values(buffer.contents().size() / sizeof(T));
  std::memcpy(values.data(), buffer.contents().data(), values.size() * sizeof(T));
  return values;
}

// Returns the colour as an array so a CHECK can compare all four bytes at once with ==.
std::array<uint8_t, 4> Color(const BuildingVertex& v) {
  return {v.color[0], v.color[1], v.color[2], v.color[3]};
}

// Returns the position as an array so a CHECK can compare it whole.
std::array<float, 3> Position(const BuildingVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

// The box has 4 roof vertices plus 4 for each of its 4 walls, giving 20. Its 6 roof indices make
// two triangles. Its 24 wall indices are 6 per wall. Its 8 outline indices are two per roof edge.
TEST_CASE_FIXTURE(SubsetFixture, "What one feature needs of a subset") {
  auto box = place.Box(1, 0.25, 0.25, 0.75, 0.75, 0.25);
  const Counts building = GetCountsForBuilding(*box);
  CHECK_FALSE(building.is_mesh);
  CHECK(building.vertices == 4 + 4 * 4);
  CHECK(building.roof_indices == 6);
  CHECK(building.wall_indices == 24);
  CHECK(building.outline_vertices == 4);
  CHECK(building.outline_indices == 8);

  // All six points are the same, so the counts depend only on the index lists. In the flat mesh,
  // the strip of five makes 3 triangles of 3 vertices each, giving 9, and the strip of two makes
  // none. The smooth mesh keeps its 6 points and needs 9 indices. In both meshes the outline
  // vertices equal the length of the last list passed.
  std::vector<Point3D> points(6, place.At3D(0.5, 0.5, 0));
  auto flat = place.Mesh(1, points, {{0, 1, 2, 3, 4}, {0, 1}}, false, {0, 1, 2, 3});
  auto smooth = place.Mesh(1, points, {{0, 1, 2, 3, 4}}, true, {0, 1});
  const Counts f = GetCountsForBuilding(*flat);
  const Counts s = GetCountsForBuilding(*smooth);
  CHECK(f.is_mesh);
  CHECK(f.vertices == 9);
  CHECK(f.outline_vertices == 4);
  CHECK(f.wall_indices == 0);
  CHECK(s.vertices == 6);
  CHECK(s.wall_indices == 9);
  CHECK(s.outline_vertices == 2);

  // Indices and the vertices they name stay within 16 bits.
  struct Case {
    Counts counts;
    bool fits;
  };
  // Roof and wall indices are summed: 30000 + 35535 = 65535 fits, and one more does not. Outline
  // indices fit up to 65535 on their own. 65537 vertices fail.
  const Case cases[] = {{{false, 100, 30000, 35535, 10, 10}, true},
                        {{false, 100, 30000, 35536, 10, 10}, false},
                        {{false, 100, 0, 0, 10, 65535}, true},
                        {{false, 100, 0, 0, 10, 65536}, false},
                        {{false, 65537, 0, 0, 10, 10}, false}};
  for (const Case& c : cases) CHECK(c.counts.FitsIn16Bits() == c.fits);
  // Vertices without indices count as geometry only for a mesh, since meshes draw without indices.
  CHECK_FALSE(Counts{false, 5, 0, 0, 0, 0}.HasGeometry());
  CHECK(Counts{true, 5, 0, 0, 0, 0}.HasGeometry());
}

// Two boxes of 20 vertices each give 40 fill vertices. Their indices are 6 + 6 for the roofs and
// 24 + 24 for the walls. Each adds 4 outline vertices and 8 outline indices.
TEST_CASE_FIXTURE(SubsetFixture, "Extruded buildings: roofs, lit walls and roof outlines") {
  auto first = place.Box(1, 0.25, 0.25, 0.75, 0.75, 0.25);
  auto second = place.Box(2, 0.1, 0.1, 0.2, 0.2, 0.5, 0.125);
  auto subset = Done<GLExtrudedBuildingGroupSubset>(
      std::vector<std::shared_ptr<const KRVBuilding>>{first, second});
  const auto fill = Contents<BuildingVertex>(*subset->fill_vertices());
  const auto indices = Contents<uint16_t>(*subset->fill_indices());
  const auto outline = Contents<BuildingVertex>(*subset->outline_vertices());
  const auto outline_indices = Contents<uint16_t>(*subset->outline_indices());
  REQUIRE(fill.size() == 40);
  REQUIRE(indices.size() == 12 + 48);
  REQUIRE(outline.size() == 8);
  REQUIRE(outline_indices.size() == 16);

  SUBCASE("one fill colour: roofs lit by 1.06, walls lit by their edge, alpha capped at 160") {
    CHECK(Position(fill[0]) == std::array<float, 3>{0.25f, 0.25f, 0.25f});
    CHECK(Color(fill[0]) == std::array<uint8_t, 4>{211, 211, 211, 160});
    // Every wall of the box runs east-west or north-south: 200 * 0.912.
    for (int v = 4; v < 20; ++v) CHECK(Color(fill[v]) == std::array<uint8_t, 4>{182, 182, 182, 160});
    // The first wall: the south edge, bottom and top at each end.
    CHECK(Position(fill[4]) == std::array<float, 3>{0.25f, 0.25f, 0});
    CHECK(Position(fill[5]) == std::array<float, 3>{0.25f, 0.25f, 0.25f});
    CHECK(Position(fill[6]) == std::array<float, 3>{0.75f, 0.25f, 0});
    CHECK(Position(fill[7]) == std::array<float, 3>{0.75f, 0.25f, 0.25f});
    CHECK(Color(outline[0]) == std::array<uint8_t, 4>{175, 175, 175, 160});
  }
  // The second box has style 2. Its roof at vertex 20 takes the second fill colour, with alpha
  // capped at 160, while its walls keep alpha 100, which is below the cap. Its wall bottoms sit at
  // the box's base height 0.125 rather than at the ground.
  SUBCASE("two fill colours: the roof takes the second, capped; a low alpha is kept") {
    CHECK(Color(fill[20]) == std::array<uint8_t, 4>{0, 0, 255, 160});
    CHECK(Color(fill[24]) == std::array<uint8_t, 4>{182, 182, 182, 100});
    CHECK(fill[24].z == 0.125f);
    CHECK(fill[25].z == 0.5f);
  }
  // The second building's vertices start at 20 because the first used 20. Each wall's bottom-top
  // pairs at both ends make the two triangles 4,5,7 and 4,7,6. The second roof outline starts at
  // vertex 4, after the first's four.
  SUBCASE("roof indices first, then walls; each building's indices past the earlier vertices") {
    const std::vector<uint16_t> roofs(indices.begin(), indices.begin() + 12);
    CHECK(roofs == std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 20, 21, 22, 20, 22, 23});
    CHECK(std::vector<uint16_t>(indices.begin() + 12, indices.begin() + 18) ==
          std::vector<uint16_t>{4, 5, 7, 4, 7, 6});
    CHECK(std::vector<uint16_t>(indices.begin() + 36, indices.begin() + 42) ==
          std::vector<uint16_t>{24, 25, 27, 24, 27, 26});
    CHECK(std::vector<uint16_t>(outline_indices.begin() + 8, outline_indices.end()) ==
          std::vector<uint16_t>{4, 5, 5, 6, 6, 7, 7, 4});
  }
  // The depth pass writes depth with colour masked off. The colour pass then tests less-or-equal,
  // so the same surfaces pass again at equal depth.
  SUBCASE("entities: depth then colour pass for the fill, the colour pass for the outline") {
    const auto& shared = *resources->sharedResources();
    const auto& fill_entity = *subset->fill_entity();
    CHECK(fill_entity.State(krvcore::renderer::kEntityStateColorMask,
                            passes::kPassIDBuildingsDepth) == shared.colorMaskOffState());
    CHECK(fill_entity.State(krvcore::renderer::kEntityStateDepth, passes::kPassIDBuildingsDepth) ==
          shared.lessDepthBufferState());
    CHECK(fill_entity.State(krvcore::renderer::kEntityStateDepth, passes::kPassIDBuildingsColor) ==
          shared.lEqualDepthBufferState());
    // With the polygon offset: the tile's parity offset (x odd, y odd: 3), no stencil.
    CHECK(fill_entity.State(krvcore::renderer::kEntityStatePolygon,
                            passes::kPassIDBuildingsColor) == shared.offsetPolygonStates()[3]);
    CHECK(fill_entity.State(krvcore::renderer::kEntityStateStencil,
                            passes::kPassIDBuildingsColor) == nullptr);
    REQUIRE(subset->outline_entity() != nullptr);
    CHECK(subset->outline_entity()->GetPasses() ==
          std::vector<krvcore::renderer::PassID>{passes::kPassIDBuildingsColor});

    // Without the polygon offset, the fill uses the building stencil and no polygon state.
    auto stenciled = Done<GLExtrudedBuildingGroupSubset>(
        std::vector<std::shared_ptr<const KRVBuilding>>{first}, false);
    CHECK(stenciled->fill_entity()->State(krvcore::renderer::kEntityStateStencil,
                                          passes::kPassIDBuildingsColor) ==
          shared.buildingStencilState());
    CHECK(stenciled->fill_entity()->State(krvcore::renderer::kEntityStatePolygon,
                                          passes::kPassIDBuildingsColor) == nullptr);
  }
}

// Style 3 is missing from the table, so that box writes nothing. The buffers are still sized for
// both boxes, so the unused roof indices 6 to 11 and the vertices from 20 on stay zero.
TEST_CASE_FIXTURE(SubsetFixture, "A building without a style or fill colours writes nothing") {
  auto unstyled = place.Box(3, 0.1, 0.1, 0.2, 0.2, 0.5);
  auto styled = place.Box(1, 0.5, 0.5, 0.6, 0.6, 0.5);
  auto subset = Done<GLExtrudedBuildingGroupSubset>(
      std::vector<std::shared_ptr<const KRVBuilding>>{unstyled, styled});
  const auto fill = Contents<BuildingVertex>(*subset->fill_vertices());
  const auto indices = Contents<uint16_t>(*subset->fill_indices());
  // The styled building comes first in the buffers; the rest stays zero.
  CHECK(Color(fill[0]) == std::array<uint8_t, 4>{211, 211, 211, 160});
  CHECK(std::vector<uint16_t>(indices.begin(), indices.begin() + 6) ==
        std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
  for (size_t i = 6; i < 12; ++i) CHECK(indices[i] == 0);
  for (size_t v = 20; v < fill.size(); ++v) CHECK(Color(fill[v]) == std::array<uint8_t, 4>{});
}

TEST_CASE_FIXTURE(SubsetFixture, "Flat-shaded meshes: one lit face per strip triangle") {
  // Five points on a zigzag in the ground plane, and one raised.
  std::vector<Point3D> points = {place.At3D(0.1, 0.1, 0), place.At3D(0.2, 0.3, 0),
                                 place.At3D(0.3, 0.1, 0), place.At3D(0.4, 0.3, 0),
                                 place.At3D(0.5, 0.1, 0)};
  // Strip triangles alternate winding: (0,1,2), then (3,2,1), then (2,3,4). Each triangle gets its
  // own 3 vertices.
  SUBCASE("a strip of 5 indices gives 3 triangles, the middle one reversed") {
    auto mesh = place.Mesh(1, points, {{0, 1, 2, 3, 4}}, false);
    auto subset = Done<GL3DBuildingGroupSubset>(
        std::vector<std::shared_ptr<const KRVStripifiedMesh>>{mesh}, false);
    // No edges: no outline buffer, and the fill is written all the same.
    CHECK(subset->outline_vertices() == nullptr);
    CHECK(subset->outline_entity() == nullptr);
    const auto fill = Contents<BuildingVertex>(*subset->fill_vertices());
    REQUIRE(fill.size() == 9);
    const int expected[] = {0, 1, 2, 3, 2, 1, 2, 3, 4};
    for (int i = 0; i < 9; ++i) {
      CAPTURE(i);
      const Point3D& p = points[expected[i]];
      // Tile units are the distance from the tile's south-west corner divided by the tile size.
      CHECK(fill[i].x == doctest::Approx((p.x - place.sw.x) / static_cast<double>(place.size)));
      CHECK(fill[i].y == doctest::Approx((p.y - place.sw.y) / static_cast<double>(place.size)));
    }
    // The zigzag runs clockwise seen from above, so with the middle triangle reversed every face
    // points down: factor 0.7 (a face pointing up would get 1.06).
    for (int i = 0; i < 9; ++i) CHECK(Color(fill[i]) == std::array<uint8_t, 4>{140, 140, 140, 160});
  }
  // The per-triangle list gives the first triangle normal 1, which points down, so its red is 140.
  // The second triangle gets normal 0, which points up, so its red is 212: 200 × 1.06.
  SUBCASE("given normals light the faces, one per triangle across the strips") {
    // Normal 0 points up (a = 128, e = 128: almost exactly), normal 1 down.
    std::vector<krvcore::model::stripified_mesh::NormalVector> normals = {{128, 128}, {0, 128}};
    auto mesh = place.Mesh(1, points, {{0, 1, 2}, {2, 3, 4}}, false, {0, 1}, normals, {1, 0});
    auto subset = Done<GL3DBuildingGroupSubset>(
        std::vector<std::shared_ptr<const KRVStripifiedMesh>>{mesh}, false);
    const auto fill = Contents<BuildingVertex>(*subset->fill_vertices());
    CHECK(Color(fill[0])[0] == 140);
    CHECK(Color(fill[3])[0] == 212);
    // The mesh's edge goes to the outline buffer, which no entity draws.
    CHECK(subset->outline_vertices() != nullptr);
    CHECK(subset->outline_entity() == nullptr);
  }
  // The buffer is sized for the mesh's 5 points, yet nothing writes into it.
  SUBCASE("a smooth-shaded mesh leaves its fill zero: nothing visible") {
    auto mesh = place.Mesh(1, points, {{0, 1, 2, 3, 4}}, true, {0, 1});
    auto subset = Done<GL3DBuildingGroupSubset>(
        std::vector<std::shared_ptr<const KRVStripifiedMesh>>{mesh}, true);
    const auto fill = Contents<BuildingVertex>(*subset->fill_vertices());
    REQUIRE(fill.size() == 5);
    for (const auto& v : fill) {
      CHECK(Position(v) == std::array<float, 3>{});
      CHECK(Color(v) == std::array<uint8_t, 4>{});
    }
    CHECK(subset->outline_entity() == nullptr);
  }
  // The subset was built flat-shaded, so it refuses the smooth mesh. It refuses the extruded box
  // as well.
  SUBCASE("a subset takes meshes of its own shading only, buildings never") {
    auto subset = MakeReffed<GL3DBuildingGroupSubset>(place.tile, resources, styles.get(), false,
                                                      false);
    auto flat = place.Mesh(1, points, {{0, 1, 2}}, false);
    auto smooth = place.Mesh(1, points, {{0, 1, 2}}, true);
    auto box = place.Box(1, 0.1, 0.1, 0.2, 0.2, 0.1);
    CHECK(subset->CanAddBuildingWithCounts(*flat, GetCountsForBuilding(*flat)));
    CHECK_FALSE(subset->CanAddBuildingWithCounts(*smooth, GetCountsForBuilding(*smooth)));
    CHECK_FALSE(subset->CanAddBuildingWithCounts(*box, GetCountsForBuilding(*box)));
  }
}

// Indoor subsets use the alpha shaders, and outdoor ones the basic 3-D and fading shaders. The
// loop checks both, and in each the fading switch applies to both passes of the fill and to the
// outline.
TEST_CASE_FIXTURE(SubsetFixture, "Visibility and fading shaders of a subset") {
  auto box = place.Box(1, 0.25, 0.25, 0.75, 0.75, 0.25);
  const auto& map = *resources->resources();
  for (const bool indoor : {false, true}) {
    CAPTURE(indoor);
    auto subset = Done<GLExtrudedBuildingGroupSubset>(
        std::vector<std::shared_ptr<const KRVBuilding>>{box}, true, indoor);
    const auto& fill = *subset->fill_entity();
    const auto& outline = *subset->outline_entity();
    auto shader = [](const krvcore::renderer::Entity& entity, krvcore::renderer::PassID pass) {
      return entity.State(krvcore::renderer::kEntityStateShader, pass);
    };
    const reffed_ptr<krvcore::renderer::EntityState> plain =
        indoor ? reffed_ptr<krvcore::renderer::EntityState>(map.buildingsAlphaShader())
               : reffed_ptr<krvcore::renderer::EntityState>(map.basic3DShader());
    const reffed_ptr<krvcore::renderer::EntityState> fading =
        indoor ? reffed_ptr<krvcore::renderer::EntityState>(map.buildingsFadingAlphaShader())
               : reffed_ptr<krvcore::renderer::EntityState>(map.buildingsFadingShader());
    CHECK(shader(fill, passes::kPassIDBuildingsDepth) == plain);
    subset->SetUseFadingShaders(true);
    CHECK(shader(fill, passes::kPassIDBuildingsDepth) == fading);
    CHECK(shader(fill, passes::kPassIDBuildingsColor) == fading);
    CHECK(shader(outline, passes::kPassIDBuildingsColor) == fading);
    subset->SetUseFadingShaders(false);
    CHECK(shader(outline, passes::kPassIDBuildingsColor) == plain);

    // Hiding the strokes leaves the fill drawn. Hiding the subset hides the fill in both of its
    // passes.
    subset->SetStrokesVisible(false);
    CHECK_FALSE(outline.IsVisible(passes::kPassIDBuildingsColor));
    CHECK(fill.IsVisible(passes::kPassIDBuildingsColor));
    subset->SetVisible(false);
    CHECK_FALSE(fill.IsVisible(passes::kPassIDBuildingsDepth));
    CHECK_FALSE(fill.IsVisible(passes::kPassIDBuildingsColor));
    // Outlines come back only when both the subset and its outlines are visible.
    subset->SetStrokesVisible(true);
    CHECK_FALSE(outline.IsVisible(passes::kPassIDBuildingsColor));
    subset->SetVisible(true);
    CHECK(outline.IsVisible(passes::kPassIDBuildingsColor));
  }
}

}  // namespace gl_building_group_subset_cases
