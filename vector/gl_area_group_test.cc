/*
 * Checks GLAreaGroup against a live GL context: which styles yield fill and outline entities and
 * how they sort, which entities blend and which shader each uses through fade states, how large
 * areas split across 16-bit-indexed buffer subsets, and how malformed or oversized areas are
 * dropped and reported. AreaFixture builds areas from fractions of one zoom-14 tile and a
 * six-style area table, and makes groups directly in bin (plane 3, grade 4). CreateGroups is used
 * where binning or the dropped-area log line matters. AreaScene draws a group through a tile
 * render bin so tests can read back pixels.
 */
#include "vector/gl_area_group.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/foundation/log_sink.h"
#include "renderer/vector_map_passes.h"
#include "vector/group_test_support.h"
#include "vector/vector_tile_render_bin.h"

namespace gl_area_group_cases {

using krvcore::renderer::kEntityStateBlend;
using krvcore::renderer::kEntityStateShader;
using krvcore::vector::GLAreaGroup;
using krvcore::vector::GLFeatureGroup;
using krvcore::vector::ZOrdering;
using vector_group_test::MakeStroke;
using vector_group_test::MakeStyle;
using vector_group_test::Point2D;
using vector_group_test::StyleID;
using vector_group_test::TileView;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// One zoom serves the tile, every style in the table and each expected ZOrdering, so styles
// resolve at the tile's zoom.
constexpr int32_t kZoom = 14;

// Styling IDs 1..6.
std::shared_ptr<KRVStyleTable> AreaStyles() {
  // Colours are 0xAARRGGBB: fill 0xFFFF0000 reads back as pixel {255, 0, 0, 255} and stroke
  // 0xFF0000FF as blue. Whether a stroke becomes a GL-line outline depends on its width and
  // dashes, as the first test's cases pin down.
  return vector_group_test::SingleZoomTable(
      {
          // 1: red fill, a one-pixel blue outline.
          MakeStyle({0xFFFF0000}, {MakeStroke(0xFF0000FF, 1.0f)}, kZoom),
          // 2: green fill, a two-pixel outline the stroke layers draw.
          MakeStyle({0xFF00FF00}, {MakeStroke(0xFF0000FF, 2.0f)}, kZoom),
          // 3: half-transparent white fill.
          MakeStyle({0x80FFFFFF}, {}, kZoom),
          // 4: neither a fill nor a thin outline.
          MakeStyle({}, {MakeStroke(0xFF0000FF, 3.0f)}, kZoom),
          // 5: yellow fill, a dashed one-pixel outline.
          MakeStyle({0xFFFFFF00}, {MakeStroke(0xFF0000FF, 1.0f, {4, 4})}, kZoom),
          // 6: no fill, a one-pixel white outline.
          MakeStyle({}, {MakeStroke(0xFFFFFFFF, 0.5f)}, kZoom),
      },
      KRVStyleTypeArea, kZoom);
}

// A test may replace styles before calling Group, since Group reads it on each call; the GL
// context and resources come from ResourcesFixture.
struct AreaFixture : vector_group_test::ResourcesFixture {
  KRVTileCoords tile{kZoom, 8192, 8191};
  Point2D sw = tile.southwestCorner();
  // The tile's side in model units: the world width divided by 2^14.
  int32_t size = KRVx_kModel_WorldWidth >> kZoom;
  std::shared_ptr<KRVStyleTable> styles = AreaStyles();

  // Maps fractions of the tile to model points measured from its southwest corner, truncating
  // toward zero; At(0.5, 0.5) is sw plus size / 2 on both axes.
  Point2D At(double u, double v) const {
    return {sw.x + static_cast<int32_t>(u * size), sw.y + static_cast<int32_t>(v * size)};
  }

  // A rectangle of the tile with its four edges as outline.
  GLAreaGroup::AreaRef Rect(int64_t id, double u0, double v0, double u1, double v1,
                            uint32_t within_grade = 0) const {
    // Corners go in order around the rectangle from (u0, v0); triangles 0-1-2 and 0-2-3 cover it,
    // and the eight edge indices pair up into its four sides.
    std::vector<Point2D> points = {At(u0, v0), At(u1, v0), At(u1, v1), At(u0, v1)};
    return Area(id, std::move(points), {0, 1, 2, 0, 2, 3}, {0, 1, 1, 2, 2, 3, 3, 0},
                within_grade);
  }

  // The third KRVRenderOpInfo argument is the grade (compare with_grade below); it stays 0 here,
  // and within_grade fills the fourth. Edges are index pairs into points, and an empty list gives
  // no outline.
  GLAreaGroup::AreaRef Area(int64_t id, std::vector<Point2D> points, std::vector<int> indices,
                            std::vector<uint16_t> edges, uint32_t within_grade = 0) const {
    return std::make_shared<KRVArea>(
        KRVRenderOpInfo(0, nullptr, 0, within_grade), krvcore::model::FeatureID{},
        krvcore::model::IndexedTriangleList2D(std::move(points), std::move(indices)),
        std::move(edges), StyleID{id, KRVStyleTypeArea}, 0);
  }

  // A horizontal band from v0 to v1 cut into columns: 2 * columns vertices and 6 * (columns - 1)
  // indices, without outline.
  GLAreaGroup::AreaRef Band(int64_t id, double v0, double v1, int columns) const {
    std::vector<Point2D> points;
    std::vector<int> indices;
    // Column c sits at u = 0.05 + 0.9 c / (columns - 1), spreading the columns from 0.05 to 0.95;
    // each adds a point at v0 and at v1, so 5000 columns give 10,000 vertices and 4999 × 6 =
    // 29,994 indices.
    for (int c = 0; c < columns; ++c) {
      const double u = 0.05 + 0.9 * c / (columns - 1);
      points.push_back(At(u, v0));
      points.push_back(At(u, v1));
      if (c > 0) {
        // a is column c - 1's v0 point and a + 1 its v1 point, while a + 2 and a + 3 are the same
        // for column c; the two triangles cover the quad between the columns.
        const int a = 2 * (c - 1);
        indices.insert(indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
      }
    }
    return Area(id, std::move(points), std::move(indices), {});
  }

  // Builds a group directly in bin (plane 3, grade 4), so its dropped areas are counted but not
  // logged.
  krvcore::base::reffed_ptr<GLAreaGroup> Group(const std::vector<GLAreaGroup::AreaRef>& areas,
                                               std::shared_ptr<KRVModelStyle> style = nullptr) {
    return krvcore::base::MakeReffed<GLAreaGroup>(tile, areas, ZOrdering{kZoom, 3, 4, 0, 0},
                                                  styles.get(), resources, passes::kPassIDLow,
                                                  std::move(style));
  }
};

// Draws the group's entities through the tile bin, as the tile adds them.
struct AreaScene {
  // The bin draws only the low pass, the pass every group here is made for.
  krvcore::vector::KRVVectorTileRenderBin* bin =
      new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDLow});
  TileView view;
  AreaScene(const KRVTileCoords& tile) : view(tile, bin) {}

  // Places the group with the tile's transform and camera, adds its entities with no behavior and
  // no animation, then draws one frame.
  void Show(GLAreaGroup* group, krvcore::renderer::GLState* gl) {
    group->SetTransform(view.TileTransform(), view.camera());
    group->AddEntitiesToRenderer(view.renderer(), nullptr, false);
    view.Frame(gl);
  }
};

using Pixel = std::array<uint8_t, 4>;

}  // namespace

TEST_CASE_FIXTURE(AreaFixture, "Area fills and their one-pixel outlines") {
  // Each style gets one rectangle with edges; a fill entity has sublayer 0 and an outline sublayer
  // 1, so the list of sublayers shows which entities exist. Only styles 1 and 6 make outlines: the
  // two-pixel, dashed and three-pixel strokes give none, while the half-pixel stroke counts as
  // thin. Style 4, with no fill either, leaves the group empty.
  SUBCASE("which styles make a fill and which an outline") {
    struct Case {
      int64_t style;
      bool fill;
      bool outline;
    };
    const Case cases[] = {{1, true, true},   {2, true, false}, {3, true, false},
                          {4, false, false}, {5, true, false}, {6, false, true}};
    for (const Case& c : cases) {
      CAPTURE(c.style);
      auto group = Group({Rect(c.style, 0.2, 0.2, 0.8, 0.8)});
      std::vector<uint32_t> sublayers;
      for (const auto& entity : group->entities()) sublayers.push_back(entity->z_ordering().sublayer);
      std::vector<uint32_t> expected;
      if (c.fill) expected.push_back(0);
      if (c.outline) expected.push_back(1);
      CHECK(sublayers == expected);
    }
  }
  SUBCASE("the outline draws over the fill's edge, in the outline's colour") {
    auto group = Group({Rect(1, 0.25, 0.25, 0.75, 0.75)});
    REQUIRE(group->entities().size() == 2);
    // Every outline sorts after every fill of the bin.
    CHECK(group->entities()[0]->z_ordering() == ZOrdering{kZoom, 3, 4, 0, 0});
    CHECK(group->entities()[1]->z_ordering() == ZOrdering{kZoom, 3, 4, 1, 0});
    // Pixels are read back from this TileView::kSize square framebuffer after Show draws into it.
    renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                          TileView::kSize);
    AreaScene scene(tile);
    scene.Show(group.get(), context.state());
    // Inside the rectangle the fill's red shows; outside it nothing was drawn.
    CHECK(scene.view.PixelAt(0.5, 0.5) == Pixel{255, 0, 0, 255});
    CHECK(scene.view.PixelAt(0.1, 0.5) == Pixel{0, 0, 0, 0});
    // Along the left edge some pixel of the column around it is the outline's blue, and the
    // outline is one pixel wide.
    const auto edge = scene.view.PixelOf(0.25, 0.5);
    // Counts blue pixels among the five centred on the left edge: exactly one means the outline is
    // one pixel wide and, drawn after the fill, is not hidden by it.
    int blue = 0;
    for (int dx = -2; dx <= 2; ++dx) {
      blue += renderer_gl_test::Pixel(edge[0] + dx, edge[1]) == Pixel{0, 0, 255, 255} ? 1 : 0;
    }
    CHECK(blue == 1);
  }
}

TEST_CASE_FIXTURE(AreaFixture, "Opaque fills draw without blending until a fade") {
  // Styles 1 and 2 both have opaque fills, while style 3's fill has alpha 0x80.
  auto opaque = Group({Rect(1, 0.1, 0.1, 0.4, 0.4), Rect(2, 0.5, 0.5, 0.9, 0.9)});
  auto mixed = Group({Rect(1, 0.1, 0.1, 0.4, 0.4), Rect(3, 0.5, 0.5, 0.9, 0.9)});
  AreaScene scene(tile);
  opaque->AddEntitiesToRenderer(scene.view.renderer(), nullptr, false);
  mixed->AddEntitiesToRenderer(scene.view.renderer(), nullptr, false);
  // An entity blends exactly when it carries a blend state for the low pass.
  auto blend = [](const auto& entity) {
    return entity->State(kEntityStateBlend, passes::kPassIDLow) != nullptr;
  };
  const auto& shared = *resources->sharedResources();
  const auto& map = *resources->resources();
  REQUIRE(opaque->entities().size() == 2);
  REQUIRE(mixed->entities().size() == 2);
  // The red fill with a green fill is opaque; with a half-transparent fill it is not. An
  // outline entity is opaque only when every area of its subset adds an opaque outline.
  CHECK_FALSE(blend(opaque->entities()[0]));
  CHECK(blend(mixed->entities()[0]));
  CHECK(blend(mixed->entities()[1]));
  // As mixed's outline shows, an entity blends when some area of its subset adds nothing to it.
  // Here the style-6 area has no fill, so this fill blends, while both areas add opaque outlines,
  // so the outline does not.
  auto outlined = Group({Rect(1, 0.1, 0.1, 0.4, 0.4), Rect(6, 0.5, 0.5, 0.9, 0.9)});
  outlined->AddEntitiesToRenderer(scene.view.renderer(), nullptr, false);
  REQUIRE(outlined->entities().size() == 2);
  CHECK(blend(outlined->entities()[0]));
  CHECK_FALSE(blend(outlined->entities()[1]));
  // Outside a fade, even a blending entity keeps the plain basic shader.
  CHECK(mixed->entities()[0]->State(kEntityStateShader, passes::kPassIDLow) ==
        map.basicShader());

  // A fade blends every entity, opaque ones too, and swaps in the fade shader for its direction.
  opaque->SetFadeState(GLFeatureGroup::kFadeIn);
  for (const auto& entity : opaque->entities()) {
    CHECK(blend(entity));
    CHECK(entity->State(kEntityStateShader, passes::kPassIDLow) == map.basicFadeInShader());
  }
  opaque->SetFadeState(GLFeatureGroup::kFadeOut);
  CHECK(opaque->entities()[0]->State(kEntityStateShader, passes::kPassIDLow) ==
        map.basicFadeOutShader());
  // Ending the fade restores each group's own states: no blend and the basic shader for the opaque
  // fill, and the shared basic blend for the mixed one.
  opaque->SetFadeState(GLFeatureGroup::kFadeNone);
  mixed->SetFadeState(GLFeatureGroup::kFadeNone);
  CHECK_FALSE(blend(opaque->entities()[0]));
  CHECK(opaque->entities()[0]->State(kEntityStateShader, passes::kPassIDLow) ==
        map.basicShader());
  CHECK(mixed->entities()[0]->State(kEntityStateBlend, passes::kPassIDLow) ==
        shared.basicBlend());

  // A state set through the group reaches each fill and outline entity, and clearing its kind
  // removes it from all of them.
  SUBCASE("stencil states go to every entity and come off again") {
    auto stencil = shared.checkTileStencilForTileCoords(tile);
    mixed->SetEntityState(stencil);
    for (const auto& entity : mixed->entities()) {
      CHECK(entity->State(krvcore::renderer::kEntityStateStencil, passes::kPassIDLow) == stencil);
    }
    mixed->ClearEntityState(krvcore::renderer::kEntityStateStencil);
    for (const auto& entity : mixed->entities()) {
      CHECK(entity->State(krvcore::renderer::kEntityStateStencil, passes::kPassIDLow) == nullptr);
    }
  }
}

TEST_CASE_FIXTURE(AreaFixture, "Areas past 65,535 vertices or indices share as few subsets as fit") {
  // Seven bands of 10,000 vertices and 29,994 indices: two fit a subset, a third would take the
  // indices past 65,535. Each band gets its own shade of red.
  std::vector<std::shared_ptr<KRVModelStyle>> band_styles;
  for (int i = 0; i < 7; ++i) {
    // Band i's red is 40 + 30 i, from 40 to 220, with green and blue at zero, so each band's pixel
    // shows which band was drawn there.
    band_styles.push_back(MakeStyle({0xFF000000u | (static_cast<uint32_t>(40 + 30 * i) << 16)}, {},
                                    kZoom));
  }
  styles = vector_group_test::SingleZoomTable(band_styles, KRVStyleTypeArea, kZoom);
  std::vector<GLAreaGroup::AreaRef> bands;
  for (int i = 0; i < 7; ++i) bands.push_back(Band(i + 1, 0.1 + 0.12 * i, 0.18 + 0.12 * i, 5000));
  auto group = Group(bands);
  const auto& entities = group->entities();
  // Two bands take 59,988 indices and a third would take 89,982, so the seven split 2 + 2 + 2 + 1
  // into four subsets. The bands have no edges, so each subset has only a fill entity.
  REQUIRE(entities.size() == 4);
  for (const auto& entity : entities) {
    auto* vao = dynamic_cast<krvcore::renderer::VertexArrayObject*>(
        entity->GetVertexData(passes::kPassIDLow).get());
    REQUIRE(vao != nullptr);
    CHECK(vao->rendered_count() <= 65535);
  }
  CHECK(group->dropped_area_count() == 0);
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  AreaScene scene(tile);
  scene.Show(group.get(), context.state());
  for (int i = 0; i < 7; ++i) {
    CAPTURE(i);
    // v = 0.14 + 0.12 i is the middle of band i, which spans 0.1 + 0.12 i to 0.18 + 0.12 i, so
    // every subset's buffer must have drawn its bands.
    CHECK(scene.view.PixelAt(0.5, 0.14 + 0.12 * i) == Pixel{static_cast<uint8_t>(40 + 30 * i), 0, 0, 255});
  }
}

TEST_CASE_FIXTURE(AreaFixture, "Areas whose indices name points they lack are left out") {
  // Captures log lines so the dropped-area report can be counted.
  platform::ScopedLogCapture log;
  std::vector<KRVFeaturePtr> areas = {
      Rect(1, 0.1, 0.1, 0.4, 0.4),
      // An outline edge to point 7 of four.
      Area(6, {At(0.5, 0.5), At(0.9, 0.5), At(0.9, 0.9), At(0.5, 0.9)}, {},
           {0, 1, 1, 7}),
      // A triangle through point 4 of four.
      Area(3, {At(0.5, 0.1), At(0.9, 0.1), At(0.9, 0.4), At(0.5, 0.4)}, {0, 1, 4}, {}),
      // The same points filled soundly.
      Area(3, {At(0.5, 0.1), At(0.9, 0.1), At(0.9, 0.4), At(0.5, 0.4)}, {0, 1, 2}, {})};
  std::vector<krvcore::base::reffed_ptr<GLFeatureGroup>> groups;
  // All four areas have grade 0, so CreateGroups makes one group and reports its two dropped areas
  // itself.
  GLAreaGroup::CreateGroups(areas.begin(), areas.end(), tile, *styles, resources,
                            passes::kPassIDLow, nullptr, &groups);
  REQUIRE(groups.size() == 1);
  auto* group = static_cast<GLAreaGroup*>(groups[0].get());
  CHECK(group->dropped_area_count() == 2);
  // The red rectangle and the sound triangle share the fill; the rectangle keeps its outline.
  REQUIRE(group->entities().size() == 2);
  auto* fill = dynamic_cast<krvcore::renderer::VertexArrayObject*>(
      group->entities()[0]->GetVertexData(passes::kPassIDLow).get());
  // The rectangle's six indices plus the sound triangle's three.
  CHECK(fill->rendered_count() == 9);
  const auto lines = log.lines();
  // The report appears exactly once for the whole range.
  CHECK(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.find("Dropped 2 areas of tile " + tile.stringValue()) != std::string::npos;
        }) == 1);
}

TEST_CASE_FIXTURE(AreaFixture, "Groups are made per plane and grade, and a given style wins") {
  std::vector<KRVFeaturePtr> areas;
  // Makes one triangle with the given grade and no edges.
  auto with_grade = [&](int64_t id, int32_t grade) {
    return std::make_shared<KRVArea>(
        KRVRenderOpInfo(0, nullptr, grade, 0), krvcore::model::FeatureID{},
        krvcore::model::IndexedTriangleList2D({At(0.1, 0.1), At(0.9, 0.1), At(0.9, 0.9)},
                                              {0, 1, 2}),
        std::vector<uint16_t>{}, StyleID{id, KRVStyleTypeArea}, 0);
  };
  // Grades 5, 2 and 5 give two bins; groups come out in ascending order, so the grade-2 group
  // comes first.
  areas = {with_grade(1, 5), with_grade(3, 2), with_grade(4, 5)};
  std::vector<krvcore::base::reffed_ptr<GLFeatureGroup>> groups;
  GLAreaGroup::CreateGroups(areas.begin(), areas.end(), tile, *styles, resources,
                            passes::kPassIDLow, nullptr, &groups);
  REQUIRE(groups.size() == 2);
  auto* low = static_cast<GLAreaGroup*>(groups[0].get());
  auto* high = static_cast<GLAreaGroup*>(groups[1].get());
  CHECK(low->entities().at(0)->z_ordering() == ZOrdering{kZoom, 0, 2, 0, 0});
  // Style 1's area has no edges here, so it adds only a fill, and style 4 adds nothing, which
  // leaves one entity.
  CHECK(high->entities().size() == 1);
  CHECK(high->entities().at(0)->z_ordering() == ZOrdering{kZoom, 0, 5, 0, 0});

  // An indoor level's background: one style for all, whatever their styling IDs.
  auto background = MakeStyle({0xFF202020}, {}, kZoom);
  // Styles 4 and 6 have no fill of their own, yet the given style fills both triangles: 6 indices
  // in one entity.
  auto group = Group({with_grade(4, 0), with_grade(6, 0)}, background);
  REQUIRE(group->entities().size() == 1);
  auto* vao = dynamic_cast<krvcore::renderer::VertexArrayObject*>(
      group->entities()[0]->GetVertexData(passes::kPassIDLow).get());
  CHECK(vao->rendered_count() == 6);
}

TEST_CASE_FIXTURE(AreaFixture, "An area that alone passes 65,535 vertices is left out") {
  // 33,000 columns need 66,000 vertices, past 65,535, so the band cannot fit in a subset even
  // alone and is dropped; the rectangle keeps its fill and outline.
  auto group = Group({Rect(1, 0.1, 0.1, 0.4, 0.4), Band(3, 0.5, 0.6, 33000)});
  CHECK(group->dropped_area_count() == 1);
  REQUIRE(group->entities().size() == 2);
  auto* fill = dynamic_cast<krvcore::renderer::VertexArrayObject*>(
      group->entities()[0]->GetVertexData(passes::kPassIDLow).get());
  // Only the rectangle's six fill indices remain.
  CHECK(fill->rendered_count() == 6);
}

}  // namespace gl_area_group_cases
