/*
 * Doctest cases for GLLineGroup on one tile at zoom 16. LineFixture builds style tables from
 * stroke lists, horizontal lines across the tile, and line groups through CreateLineGroups. The
 * cases check dash periods and texture heights, grouping by geometry and by styles, and texture
 * width and sharing through the cache. They also check entity splitting at 16-bit indices, the
 * texture matrix against camera zoom, and the pixels of drawn solid and dashed lines.
 */
#include "vector/gl_line_group.h"

#include <doctest/doctest.h>

#include <array>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "renderer/interleaved_vertex_data.h"
#include "renderer/vector_map_passes.h"
#include "vector/group_test_support.h"
#include "vector/vector_tile_render_bin.h"

namespace gl_line_group_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::Stroke;
using krvcore::renderer::InterleavedVertexData;
using krvcore::vector::GLLineGroup;
using vector_group_test::MakeStroke;
using vector_group_test::MakeStyle;
using vector_group_test::Near;
using vector_group_test::StyleID;
using vector_group_test::TileView;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// Tables, tile and features all use this zoom, so style lookups at the group's zoom find the
// styles.
constexpr int32_t kZoom = 16;

// One feature with a polyline per point list. style is the styling ID, which the cases number from
// 1 in table order, and shift is in dp.
std::shared_ptr<const KRVLine> Line(int64_t style, const std::vector<std::vector<Point2D>>& lines,
                                    float shift = 0) {
  KRVPolylineList list;
  for (const auto& points : lines) {
    list.push_back(std::make_shared<KRVPolyline2D>(std::vector<Point2D>(points)));
  }
  return std::make_shared<KRVLine>(KRVRenderOpInfo(0, nullptr, 0, 0), std::move(list),
                                   StyleID{style, KRVStyleTypeLine}, 0, shift, 0);
}

struct LineFixture : vector_group_test::ResourcesFixture {
  KRVTileCoords tile{kZoom, 32768, 32767};
  Point2D sw = tile.southwestCorner();
  // Model units across one tile at kZoom.
  int32_t size = KRVx_kModel_WorldWidth >> kZoom;

  std::shared_ptr<KRVStyleTable> Table(const std::vector<std::vector<Stroke>>& styles) const {
    std::vector<std::shared_ptr<KRVModelStyle>> list;
    for (const auto& strokes : styles) list.push_back(MakeStyle({}, strokes, kZoom));
    return vector_group_test::SingleZoomTable(list, KRVStyleTypeLine, kZoom);
  }
  // A line across the tile at a height (0..1) of the tile.
  std::vector<Point2D> Across(double v) const {
    const int32_t y = sw.y + static_cast<int32_t>(v * size);
    // Starts half a tile west and ends half a tile east, so the line crosses the whole tile.
    return {{sw.x - size / 2, y}, {sw.x + size + size / 2, y}};
  }
  std::vector<reffed_ptr<GLLineGroup>> Groups(const std::vector<std::shared_ptr<const KRVLine>>& lines,
                                              const KRVStyleTable& table, float uiScale = 1) {
    return GLLineGroup::CreateLineGroups(tile, lines, table, resources, passes::kPassIDHigh,
                                         uiScale);
  }
};

// Alpha down the middle column of a texture image.
std::vector<int> CentreAlphas(const platform::Image& image) {
  std::vector<int> alphas;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    // The low byte of rgbaAt is taken as alpha.
    alphas.push_back(static_cast<int>(image.rgbaAt(image.pixelWidth() / 2, y) & 0xFF));
  }
  return alphas;
}

}  // namespace

// Period 48 gives 48 / 16 x 2 = 6 rows, rounded up to 8 (exponent 3).
TEST_CASE_FIXTURE(LineFixture, "dashes [32, 16] give an 8-row texture with a dash 5.33 rows long") {
  const auto table = Table({{MakeStroke(0xFFFFFFFF, 4, {32, 16})}});
  auto groups = Groups({Line(1, {Across(0.5)})}, *table);
  REQUIRE(groups.size() == 1);
  GLLineGroup& group = *groups[0];
  CHECK(group.dashed());
  CHECK(group.dash_period() == 48);
  CHECK(group.height_exponent() == 3);
  // A separate group with the same style, used to draw the image at the texture's height.
  auto keyGroup = MakeReffed<GLLineGroup::Group>(*Line(1, {Across(0.5)}), kZoom, *table);
  const auto image = group.DrawTextureImage(*keyGroup, 8);
  REQUIRE(image);
  const std::vector<int> alphas = CentreAlphas(*image);
  // 8 x 32 / 48 = 5.33 rows on, then 2.67 off.
  for (int row = 0; row < 5; ++row) CHECK(alphas[static_cast<size_t>(row)] == 255);
  // Row 5 is covered for a third of its height, so antialiasing leaves about 255 / 3 = 85.
  CHECK(alphas[5] == doctest::Approx(85).epsilon(0.05));
  CHECK(alphas[6] == 0);
  CHECK(alphas[7] == 0);
  REQUIRE(group.texture_state());
  // Dashes repeat along t, and the band clamps across s.
  CHECK(group.texture_state()->wrap_t() == GL_REPEAT);
  CHECK(group.texture_state()->wrap_s() == GL_CLAMP_TO_EDGE);
}

TEST_CASE_FIXTURE(LineFixture, "dash periods combine as the least common multiple") {
  struct Case {
    const char* name;
    std::vector<std::vector<int16_t>> dashes;  // one style per entry
    int64_t period;
    bool dashed;
    int exponent;
  };
  // Each case adds one feature per style on the same geometry, so all of them form one group and
  // one line group. Periods 4 and 6 give 12, which is 0 rows, exponent 0, while staying dashed.
  // {10, 20, 30} gives 120 and 14 rows, exponent 4. {2000, 2000} gives 500 rows, exponent 9.
  // {10000, 10000} needs 2,500 rows, past 1,024.
  const Case cases[] = {
      {"solid", {{}}, 1, false, 0},
      {"periods 4 and 6", {{2, 2}, {3, 3}}, std::lcm(4, 6), true, 0},
      {"odd count runs twice", {{10, 20, 30}}, 120, true, 4},
      {"a length of 0 draws solid", {{0, 16}}, 1, false, 0},
      {"a negative length draws solid", {{-8, 16}}, 1, false, 0},
      {"512 rows", {{2000, 2000}}, 4000, true, 9},
      {"beyond 1024 rows falls back to solid", {{10000, 10000}}, 1, false, 0},
      {"coprime periods overflow 32 bits and fall back to solid",
       {{2, 1}, {4, 1}, {6, 1}, {10, 1}, {12, 1}, {16, 1}, {18, 1}, {22, 1}, {28, 1}, {30, 1}},
       1,
       false,
       0},
  };
  // In the last case the periods are 3, 5, 7 up to 31. The multiple passes kMaxDashPeriod at 3 x 5
  // x ... x 23 = 111,546,435, so it saturates and the group falls back to solid.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    std::vector<std::vector<Stroke>> styles;
    std::vector<std::shared_ptr<const KRVLine>> lines;
    for (size_t i = 0; i < c.dashes.size(); ++i) {
      styles.push_back({MakeStroke(0xFF00FF00, 2, c.dashes[i])});
      lines.push_back(Line(static_cast<int64_t>(i + 1), {Across(0.5)}));
    }
    const auto table = Table(styles);
    auto groups = Groups(lines, *table);
    REQUIRE(groups.size() == 1);
    CHECK(groups[0]->dash_period() == c.period);
    CHECK(groups[0]->dashed() == c.dashed);
    CHECK(groups[0]->height_exponent() == c.exponent);
    // Solid or dashed, each case fits in one entity.
    CHECK(groups[0]->entities().size() == 1);
  }
}

TEST_CASE_FIXTURE(LineFixture, "features group by geometry and by styles; widths set the texture") {
  // 1: one stroke; 2: outline 6 dp and fill 4 dp; 3: three strokes, the third not drawn.
  const auto table = Table({{MakeStroke(0xFF0000FF, 4)},
                            {MakeStroke(0xFF000000, 6), MakeStroke(0xFFFFFFFF, 4)},
                            {MakeStroke(0xFF000000, 6), MakeStroke(0xFFFFFFFF, 4),
                             MakeStroke(0xFFFF0000, 30)}});
  const auto a = Across(0.3), b = Across(0.6);
  auto first = MakeReffed<GLLineGroup::Group>(*Line(1, {a}), kZoom, *table);
  CHECK(first->outlineStyles.empty());
  CHECK(first->fillStyles.size() == 1);
  auto three = MakeReffed<GLLineGroup::Group>(*Line(3, {a}), kZoom, *table);
  CHECK(three->outlineStyles.size() == 1);
  CHECK(three->fillStyles.size() == 1);
  // With three strokes only the first two count: 2 x max(6 / 2, 4 / 2) = 6.
  CHECK(three->GetWidth() == 6);

  // A 4 dp fill and a 6 dp outline shifted by 1 dp: 2 x max(2, 4) = 8.
  auto shifted = MakeReffed<GLLineGroup::Group>(*Line(1, {a}), kZoom, *table);
  shifted->AddLine(*Line(2, {a}, 1), *table);
  CHECK(shifted->GetWidth() == 8);

  SUBCASE("equal geometry in a row shares a group; styles pick the line group") {
    // uiScale 2 doubles widths in points.
    auto groups = Groups({Line(1, {a}), Line(2, {a}, 1), Line(1, {b}), Line(1, {a}), Line(2, {a}, 1)},
                         *table, 2);
    // Groups: [1+2 on a], [1 on b], [1+2 on a]; the first and last share their styles.
    REQUIRE(groups.size() == 2);
    CHECK(groups[0]->entities().size() == 1);
    // Content width ceil(8 x 2) + 2 = 18 points, a texture 32 wide.
    CHECK(groups[0]->texture_width() == 32);
    CHECK(groups[0]->width_ratio() == doctest::Approx(32.0 / 18));
    // Style 1 alone is 4 dp: ceil(4 x 2) + 2 = 10 points, which needs a texture 16 wide.
    CHECK(groups[1]->texture_width() == 16);
  }
  SUBCASE("tiles with equal styles share one texture through the map's cache") {
    auto one = Groups({Line(2, {a})}, *table);
    auto two = Groups({Line(2, {b})}, *table);
    REQUIRE(one.size() == 1);
    REQUIRE(two.size() == 1);
    // Both tiles use style 2 at the same scale, so the second finds the first's texture under the
    // same key.
    CHECK(one[0]->texture_state().get() == two[0]->texture_state().get());
    CHECK(resources->resources()->textureCache()->size() == 1);
  }
}

TEST_CASE_FIXTURE(LineFixture, "a line group past 65,536 vertices starts another entity") {
  const auto table = Table({{MakeStroke(0xFF0000FF, 4)}});
  // Each polyline of 1,000 points may take 5,992 vertices: eleven pass 65,536.
  std::vector<std::vector<Point2D>> polylines;
  for (int i = 0; i < 20; ++i) {
    std::vector<Point2D> points;
    for (int j = 0; j < 1000; ++j) {
      // Points sit 64 units apart and zigzag by 300 units; each polyline lies 1,000 units above
      // the last.
      points.push_back({sw.x + j * 64, sw.y + 1000 * i + (j % 2) * 300});
    }
    polylines.push_back(std::move(points));
  }
  // Ten polylines take 59,920 vertices, and an eleventh would reach 65,912, so it starts a second
  // entity that holds the remaining ten.
  auto groups = Groups({Line(1, polylines)}, *table);
  REQUIRE(groups.size() == 1);
  REQUIRE(groups[0]->entities().size() == 2);
  for (const auto& entity : groups[0]->entities()) {
    auto data = entity->GetVertexData(passes::kPassIDHigh);
    REQUIRE(data);
    CHECK(static_cast<InterleavedVertexData*>(data.get())->count() > 0);
  }
}

TEST_CASE_FIXTURE(LineFixture, "the texture matrix follows the camera zoom") {
  const auto dashedTable = Table({{MakeStroke(0xFFFFFFFF, 4, {32, 16})}});
  const auto solidTable = Table({{MakeStroke(0xFFFFFFFF, 4)}});
  auto dashed = Groups({Line(1, {Across(0.5)})}, *dashedTable);
  auto solid = Groups({Line(1, {Across(0.5)})}, *solidTable);
  struct Case {
    reffed_ptr<GLLineGroup> group;
    float offset;
    float sx, sy;
  };
  // The last view argument is taken as the camera's zoom past the tile. 0.2 rounds 2 x 0.2 to 0,
  // leaving the identity. 0.3 gives n 1 and scale 2, and 1.0 gives n 2 and scale 3. -1.0 clamps to
  // n 0. The solid line scales only s, by 1.5.
  const Case cases[] = {{dashed[0], 0.2f, 1, 1}, {dashed[0], 0.3f, 2, 2}, {dashed[0], 1.0f, 3, 3},
                        {dashed[0], -1.0f, 1, 1}, {solid[0], 0.5f, 1.5f, 1}};
  for (const Case& c : cases) {
    CAPTURE(c.offset);
    TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDHigh}), 0,
                  c.offset);
    c.group->SetTransform(view.TileTransform(), view.camera());
    const auto& m = c.group->texture_state()->texture_matrix();
    CHECK(m.at(0, 0) == doctest::Approx(c.sx));
    CHECK(m.at(1, 1) == doctest::Approx(c.sy));
    CHECK(m.at(0, 2) == doctest::Approx(0.5 - 0.5 * c.sx));
    CHECK(m.at(1, 2) == doctest::Approx(0.5 - 0.5 * c.sy));
  }
}

TEST_CASE_FIXTURE(LineFixture, "a line group draws its fill over its outline across the line") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  // A 20 dp blue outline with an 8 dp red fill, at one pixel per dp.
  const auto table = Table({{MakeStroke(0xFF0000FF, 20), MakeStroke(0xFFFF0000, 8)}});
  auto groups = Groups({Line(1, {Across(0.5)})}, *table);
  REQUIRE(groups.size() == 1);
  TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDHigh}), 0, 0);
  groups[0]->SetTransform(view.TileTransform(), view.camera());
  groups[0]->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state(), {0, 0, 0, 1});
  // One pixel is 1/256 of the tile, which here is one dp.
  const double px = 1.0 / 256;
  CHECK(Near(view.PixelAt(0.5, 0.5), {255, 0, 0, 255}, 8));
  // 7 px from the centre is inside the outline's 10 px half-width but outside the fill's 4 px.
  CHECK(Near(view.PixelAt(0.5, 0.5 - 7 * px), {0, 0, 255, 255}, 8));
  CHECK(Near(view.PixelAt(0.4, 0.5 + 7 * px), {0, 0, 255, 255}, 8));
  // 14 px out is past the outline, where only the black clear colour shows.
  CHECK(view.PixelAt(0.5, 0.5 + 14 * px) == std::array<uint8_t, 4>{0, 0, 0, 255});
  groups[0]->RemoveEntitiesFromRenderer(view.renderer(), nullptr);
  view.Frame(context.state());
}

TEST_CASE_FIXTURE(LineFixture, "a dashed line group draws two parts on to one part off") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  const auto table = Table({{MakeStroke(0xFFFFFFFF, 8, {32, 16})}});
  auto groups = Groups({Line(1, {Across(0.5)})}, *table);
  REQUIRE(groups.size() == 1);
  REQUIRE(groups[0]->dashed());
  TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDHigh}), 0, 0);
  groups[0]->SetTransform(view.TileTransform(), view.camera());
  groups[0]->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state(), {0, 0, 0, 1});
  // Along 64 pixels of the line's centre: lit runs and dark gaps, two thirds lit.
  int lit = 0, changes = 0;
  bool previous = false;
  for (int i = 0; i < 64; ++i) {
    // A red channel above half counts as lit: white dashes drawn over a black clear.
    const bool on = view.PixelAt(0.375 + i / 256.0, 0.5)[0] > 127;
    lit += on ? 1 : 0;
    if (i > 0 && on != previous) ++changes;
    previous = on;
  }
  CHECK(lit > 64 * 0.55);
  CHECK(lit < 64 * 0.8);
  CHECK(changes >= 8);
  groups[0]->RemoveEntitiesFromRenderer(view.renderer(), nullptr);
  view.Frame(context.state());
}

}  // namespace gl_line_group_cases
