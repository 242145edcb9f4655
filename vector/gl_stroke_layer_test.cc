/*
 * Tests GLStrokeLayer and GLStrokeLayerGroup: the packing of stroke widths, the per-span style
 * records of a line, the entities and sublayers made per stroke slot, the spread of large layers
 * over buffer sets, the stipple distances at a deep zoom, and the pixels drawn through a real
 * camera. The helpers build a style table in which each styling ID has one style at zoom 14 and
 * another shared by zooms 15 and 16. Lines are horizontal polylines across a zoom-14 tile. Scene
 * draws a layer's entities through a tile render bin into a 96-pixel framebuffer, and Width counts
 * lit rows of its centre column.
 */
#include "vector/gl_stroke_layer.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/int32_array.h"
#include "model/model_constants.h"
#include "model/polyline_2d.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "vector/camera.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"
#include "vector/vector_tile_render_bin.h"

namespace gl_stroke_layer_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::StyleID;
using krvcore::model::Stroke;
using krvcore::vector::GLStrokeLayer;
using krvcore::vector::GLStrokeLayerGroup;
using krvcore::vector::ZOrdering;
using krvcore::vector::ZoomSpan;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

constexpr int32_t kZoom = 14;
constexpr int32_t kTileX = 8192;
constexpr int32_t kTileY = 8191;

// Widths are given in eighths of a point, and the float width is derived from them, so 64 eighths
// is 8 points; an empty dash list makes the stroke solid.
Stroke MakeStroke(uint32_t color, uint16_t eighths, std::vector<int16_t> dashes = {}) {
  Stroke s;
  s.color_ = color;
  s.width_eighths_ = eighths;
  s.width_ = eighths / 8.0f;
  s.dashes_ = std::move(dashes);
  return s;
}

// A style with only the strokes component; the text, box and other arguments stay empty, and the
// last argument is the zoom passed in.
std::shared_ptr<KRVModelStyle> LineStyle(std::vector<Stroke> strokes, int32_t zoom) {
  return std::make_shared<KRVModelStyle>(KRVModelStyle::kComponentStrokes, std::vector<uint32_t>{},
                                         std::move(strokes), krvcore::model::TextStyle{},
                                         krvcore::model::TextBoxStyle{}, Stroke{}, nullptr, 0, 0,
                                         zoom);
}

// Styling ID i has style 2i at zoom 14 and 2i + 1 at zooms 15 and 16.
std::shared_ptr<KRVStyleTable> Table(const std::vector<std::pair<std::vector<Stroke>, std::vector<Stroke>>>& per_id) {
  std::vector<std::shared_ptr<KRVModelStyle>> styles;
  std::vector<std::shared_ptr<KRVStyleEntry>> entries;
  // Styles are appended in pairs, so the styles of styling ID i + 1 sit at indices 2i and 2i + 1.
  for (size_t i = 0; i < per_id.size(); ++i) {
    styles.push_back(LineStyle(per_id[i].first, 14));
    styles.push_back(LineStyle(per_id[i].second, 15));
    // One index per table zoom, in the order of the zoom list below: 14 uses the first style of
    // the pair, and 15 and 16 both use the second.
    const int32_t indices[] = {static_cast<int32_t>(2 * i), static_cast<int32_t>(2 * i + 1),
                               static_cast<int32_t>(2 * i + 1)};
    // Styling IDs start at 1, so Line(1, ...) takes the first pair of per_id and Line(3, ...) the
    // third.
    entries.push_back(std::make_shared<KRVStyleEntry>(
        StyleID{static_cast<int64_t>(i + 1), KRVStyleTypeLine}, KRVInt32Array(indices, 3)));
  }
  // Each entry's three indices match these zooms position by position.
  const int32_t zooms[] = {14, 15, 16};
  return std::make_shared<KRVStyleTable>(styles, KRVInt32Array(zooms, 3), entries);
}

// Each point list becomes one polyline of a single KRVLine with the given styling ID; the render
// op info and the other fields are zero.
std::shared_ptr<const KRVLine> Line(int64_t id, std::vector<std::vector<Point2D>> polylines) {
  KRVPolylineList lines;
  for (auto& points : polylines) lines.push_back(std::make_shared<KRVPolyline2D>(std::move(points)));
  return std::make_shared<KRVLine>(KRVRenderOpInfo(0, nullptr, 0, 0), std::move(lines),
                                   StyleID{id, KRVStyleTypeLine}, 0, 0.0f, 0);
}

struct LayerFixture {
  ScopedKRVContext context;
  std::shared_ptr<KRVGLTileResources> resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));
  KRVTileCoords tile{kZoom, kTileX, kTileY};
  Point2D sw = tile.southwestCorner();
  // The world width shifted right by the zoom gives the tile's width in world units, halving with
  // each zoom.
  int32_t size = KRVx_kModel_WorldWidth >> kZoom;

  // A horizontal line across the tile at a height of the tile (0..1).
  std::vector<Point2D> Across(double height) const {
    // height scales the tile width into a world offset above the southwest corner, so 0.5 draws
    // the line through the middle of the tile.
    const int32_t y = sw.y + static_cast<int32_t>(height * size);
    return {{sw.x, y}, {sw.x + size, y}};
  }
};

}  // namespace

TEST_CASE("Packed stroke widths") {
  const uint32_t dashed = GLStrokeLayer::PackStyles(40, 48, 1, true);
  // 40 eighths shifted by 1 is 20, and a dashed stroke stores it negated: -20 as a 16-bit
  // two's-complement value is 0xFFEC.
  CHECK((dashed & 0xFFFF) == 0xFFEC);
  CHECK((dashed >> 16) == 24);
  // The same widths when solid: 40 >> 1 = 20 in the low half and 48 >> 1 = 24 in the high half,
  // both positive.
  CHECK(GLStrokeLayer::PackStyles(40, 48, 1, false) == (20u | (24u << 16)));
  // Widths whose shifted value reaches bit 15 are clamped to 32,767.
  CHECK(GLStrokeLayer::PackStyles(0xFFFF, 0x8000, 0, false) == (32767u | (32767u << 16)));
  CHECK(GLStrokeLayer::GetLineExtrusionDistanceWorldUnits(2.0f, 65536) == 256.0f);
}

TEST_CASE("Span records: a third stroke grows from width 0 with the next zoom's colour") {
  auto table = Table({{{MakeStroke(0xFF808080, 96), MakeStroke(0xFFFFFFFF, 64)},
                       {MakeStroke(0xFF808080, 96), MakeStroke(0xFFFFFFFF, 64),
                        MakeStroke(0xFFFFFF00, 16)}}});
  GLStrokeLayer::StrokeStyleInfo info;
  size_t largest = 0;
  std::shared_ptr<KRVModelStyle> at_tile_zoom;
  // Three zooms give two spans, 14 to 15 and 15 to 16; multi_zoom is on and no stipple texture is
  // passed.
  GLStrokeLayer::CollectStyleInformationForStroke(StyleID{1, KRVStyleTypeLine}, *table,
                                                  {14, 15, 16}, 2, true, nullptr, &largest, &info,
                                                  &at_tile_zoom);
  // The zoom-14 style has two strokes and the zoom-15 style three, so the largest count over the
  // zooms is 3.
  CHECK(largest == 3);
  // Slot 2, first span: the stroke is missing at zoom 14, so it starts at width 0 and ends at 16
  // eighths >> 1 = 8, taking its colour from zoom 15.
  const ZoomSpan& grow = info.zoom_spans[2][0];
  CHECK(grow.packed_widths[0] == 0);
  CHECK(grow.packed_widths[1] == 8);
  // The colour 0xFFFFFF00 appears as the bytes 255, 255, 0, 255.
  CHECK(std::array<uint8_t, 4>{grow.start_color[0], grow.start_color[1], grow.start_color[2],
                               grow.start_color[3]} == std::array<uint8_t, 4>{255, 255, 0, 255});
  // The second span, 15 to 16, is steady.
  CHECK(info.zoom_spans[2][1].packed_widths[0] == 8);
  // The casing in slot 0 is 96 eighths, which packs to 96 >> 1 = 48.
  CHECK(info.zoom_spans[0][0].packed_widths[0] == 48);
  // With only zoom 14 there is one span whose ends are the same zoom.
  SUBCASE("one zoom: one span from the tile zoom to itself") {
    GLStrokeLayer::StrokeStyleInfo single;
    GLStrokeLayer::CollectStyleInformationForStroke(StyleID{1, KRVStyleTypeLine}, *table, {14}, 1,
                                                    false, nullptr, &largest, &single,
                                                    &at_tile_zoom);
    // Both ends of the span read the same style, so start and end widths match.
    CHECK(single.zoom_spans[1][0].packed_widths[0] == single.zoom_spans[1][0].packed_widths[1]);
    // Slot 2 has no stroke at zoom 14, so even the end of the single span is width 0.
    CHECK(single.zoom_spans[2][0].packed_widths[1] == 0);
  }
}

TEST_CASE_FIXTURE(LayerFixture, "Stroke layers: one entity per stroke slot, at most four") {
  std::vector<Stroke> five;
  // Five solid strokes differing only in colour; only four stroke slots exist, so the fifth is
  // never drawn.
  for (int i = 0; i < 5; ++i) five.push_back(MakeStroke(0xFF000000u + i, 16));
  auto table = Table({{{MakeStroke(0xFFFF0000, 16)}, {MakeStroke(0xFFFF0000, 16)}},
                      {{MakeStroke(0xFF00FF00, 16), MakeStroke(0xFF0000FF, 8)},
                       {MakeStroke(0xFF00FF00, 16), MakeStroke(0xFF0000FF, 8)}},
                      {five, five}});
  // Plane 2 and grade 3; the entities keep these and fill in the sublayer.
  const ZOrdering ordering{kZoom, 2, 3, 0, 0};
  SUBCASE("lines of one and two strokes make two entities, sublayers ascending") {
    GLStrokeLayer layer(tile, kZoom, {Line(1, {Across(0.25)}), Line(2, {Across(0.5)})}, ordering,
                        *table, resources, passes::kPassIDLow, false);
    auto entities = layer.entities();
    REQUIRE(entities.size() == 2);
    // Each sublayer is kSublayerBase (32,768) plus the slot number.
    CHECK(entities[0]->z_ordering() == ZOrdering{kZoom, 2, 3, 32768, 0});
    CHECK(entities[1]->z_ordering() == ZOrdering{kZoom, 2, 3, 32769, 0});
    CHECK_FALSE(layer.dashed());
    CHECK(layer.buffer_sets().size() == 1);
    // Both lines are single segments, so the 12 indices are 6 per line.
    CHECK(layer.buffer_sets()[0].line_indices->element_count() == 12);
  }
  SUBCASE("a style of five strokes draws four") {
    GLStrokeLayer layer(tile, kZoom, {Line(3, {Across(0.5)})}, ordering, *table, resources,
                        passes::kPassIDLow, false);
    CHECK(layer.entities().size() == 4);
  }
  SUBCASE("a group makes one layer per bin and one group even without lines") {
    std::vector<reffed_ptr<krvcore::vector::GLFeatureGroup>> out;
    std::vector<KRVFeaturePtr> none;
    // An empty range of features still goes through the binning step.
    GLStrokeLayerGroup::CreateGroups(none.begin(), none.end(), tile, kZoom, *table, resources,
                                     passes::kPassIDLow, false, &out);
    // The group is pushed even though it has no bins, so callers always get one group.
    REQUIRE(out.size() == 1);
    CHECK(static_cast<GLStrokeLayerGroup*>(out[0].get())->layers().empty());
  }
}

TEST_CASE_FIXTURE(LayerFixture, "A layer past 65,535 vertices is spread over buffer sets") {
  auto table = Table({{{MakeStroke(0xFFFF0000, 16)}, {MakeStroke(0xFFFF0000, 16)}}});
  // Each line: 40 polylines of 200 points (5 * 200 + 2 vertices each), about 40,000 vertices.
  auto zigzag = [&](int line) {
    std::vector<std::vector<Point2D>> polylines;
    for (int p = 0; p < 40; ++p) {
      std::vector<Point2D> points;
      for (int i = 0; i < 200; ++i) {
        points.push_back({sw.x + i * (size / 200), sw.y + (p + 1) * (size / 50) + line * 300 +
                                                       (i % 2) * 40});
      }
      polylines.push_back(std::move(points));
    }
    // Every line uses styling ID 1, a single solid stroke, so each set needs exactly one entity.
    return Line(1, std::move(polylines));
  };
  GLStrokeLayer layer(tile, kZoom, {zigzag(0), zigzag(1), zigzag(2)}, ZOrdering{kZoom}, *table,
                      resources, passes::kPassIDLow, false);
  const auto& sets = layer.buffer_sets();
  // One line is 40 × 1,002 = 40,080 vertices, and two lines would need 80,160, which is more than
  // 65,536. Since a line never starts in a set it would overflow, each line gets its own set.
  REQUIRE(sets.size() == 3);
  for (const auto& set : sets) {
    CHECK(set.vertex_count <= 65536);
    CHECK(set.entities.size() == 1);
    // Every line was drawn, and no index reaches past its own set's vertices.
    REQUIRE(set.records.size() == 1);
    CHECK(set.records[0].end_vertex > set.records[0].first_vertex);
    const auto* indices = reinterpret_cast<const uint16_t*>(set.line_indices->contents().data());
    uint16_t highest = 0;
    for (size_t i = 0; i < set.line_indices->element_count(); ++i) highest = std::max(highest, indices[i]);
    // Indices count from the set's own first vertex, so the highest one is the set's vertex count
    // minus one.
    CHECK(highest + 1u == set.line_vertices->element_count());
  }
}

TEST_CASE("A dashed layer at tile zoom 23 measures its dashes in fractions of a world unit") {
  ScopedKRVContext context;
  auto resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));
  // At zoom 23 a tile is 128 world units wide: half a world unit per point.
  const KRVTileCoords tile(23, 1, 1);
  const Point2D sw = tile.southwestCorner();
  // One dashed stroke of 64 eighths (8 points) with the dash pattern {8, 4}.
  auto table = Table({{{MakeStroke(0xFF00FF00, 64, {8, 4})}, {MakeStroke(0xFF00FF00, 64, {8, 4})}}});
  // The line runs across the full 128-unit width of the tile, 64 units above its southwest corner.
  const std::vector<Point2D> points = {{sw.x, sw.y + 64}, {sw.x + 128, sw.y + 64}};
  GLStrokeLayer layer(tile, 23, {Line(1, {points})}, ZOrdering{23}, *table, resources,
                      passes::kPassIDLow, false);
  const auto& set = layer.buffer_sets().at(0);
  // A dashed layer must have allocated stipple distances.
  REQUIRE(set.stipple_distances != nullptr);
  const auto* distances = reinterpret_cast<const float*>(set.stipple_distances->contents().data());
  const size_t count = set.stipple_distances->element_count();
  REQUIRE(count == 4);
  // 128 world units are 256 points, half a stipple texture width of 512 points.
  CHECK(distances[0] == 0);
  CHECK(distances[count - 1] == doctest::Approx(0.5));
}

namespace {

// Draws the layer's entities through a tile bin and a map camera looking straight down at a
// point of the tile.
struct Scene {
  platform::ManualTimeScope time{0, 1};
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::EntityRenderer renderer{&clock, false, {}};
  static constexpr int kSize = 96;

  // Builds a fresh square target and a camera looking straight down at target with the given zoom
  // and no tilt, then draws every entity of the layer once.
  void Draw(const GLStrokeLayer& layer, Point2D target, float zoom, const Point2D& sw,
            int32_t size) {
    auto render_target = MakeReffed<krvcore::renderer::RenderTarget>(kSize, kSize, 1.0f);
    auto camera = MakeReffed<krvcore::vector::Camera>(
        render_target, krvcore::vector::CameraPosition(target, zoom, 0, 0, 0),
        std::vector<krvcore::renderer::PassID>{passes::kPassIDLow});
    // Tile units to camera space: one unit of camera space is the eye height in world units.
    const float h = camera->eye_height();
    krvcore::math::Matrix4f transform = krvcore::math::Matrix4f::Identity();
    // Scaling by size turns tile-relative coordinates into world units, and dividing by the eye
    // height turns them into camera units.
    transform.at(0, 0) = static_cast<float>(size) / h;
    transform.at(1, 1) = static_cast<float>(size) / h;
    // Moves the tile's southwest corner to its offset from the camera target, in the same camera
    // units.
    transform.at(0, 3) = static_cast<float>(sw.x - target.x) / h;
    transform.at(1, 3) = static_cast<float>(sw.y - target.y) / h;
    krvcore::vector::KRVVectorTileRenderBin bin{{passes::kPassIDLow}};
    bin.SetCamera(camera);
    for (auto& entity : layer.entities()) {
      entity->SetTransform(transform);
      bin.AddEntity(entity);
    }
    bin.Draw(&renderer);
    // The entities are taken out of the bin after the draw, so the next call can add the same
    // entities again at another zoom.
    for (auto& entity : layer.entities()) bin.RemoveEntity(entity);
  }

  // The rows of the centre column whose channel is above half (channel 3: the sum of red, green
  // and blue, for mixed colours over the black background).
  static int Width(int channel) {
    // Counts the centre-column pixels whose chosen value is above 127. For channel 3 the sum of
    // red, green and blue is used, so an even red-blue mix of about 128 each still counts.
    int rows = 0;
    for (int y = 0; y < kSize; ++y) {
      const auto p = Pixel(kSize / 2, y);
      const int value = channel == 3 ? p[0] + p[1] + p[2] : p[channel];
      rows += value > 127 ? 1 : 0;
    }
    return rows;
  }
};

}  // namespace

TEST_CASE_FIXTURE(LayerFixture, "Roads drawn at zooms 14, 14.5 and 15.5 interpolate their spans") {
  // 1: solid red at 8 points growing to blue at 16 points. 2: green, dashed [8, 4], 8 points.
  // 3: grey casing and white fill, joined at zoom 15 by a yellow centre line of 2 points.
  auto table = Table({{{MakeStroke(0xFFFF0000, 64)}, {MakeStroke(0xFF0000FF, 128)}},
                      {{MakeStroke(0xFF00FF00, 64, {8, 4})}, {MakeStroke(0xFF00FF00, 64, {8, 4})}},
                      {{MakeStroke(0xFF404040, 96), MakeStroke(0xFFFFFFFF, 64)},
                       {MakeStroke(0xFF404040, 96), MakeStroke(0xFFFFFFFF, 64),
                        MakeStroke(0xFFFFFF00, 16)}}});
  const double heights[] = {0.2, 0.5, 0.8};
  // The next multi-zoom is 15, and the last argument turns off the tile stencil.
  GLStrokeLayer layer(tile, kZoom + 1,
                      {Line(1, {Across(heights[0])}), Line(2, {Across(heights[1])}),
                       Line(3, {Across(heights[2])})},
                      ZOrdering{kZoom}, *table, resources, passes::kPassIDLow, true);
  // The layer is dashed because road 2 has a dash pattern.
  REQUIRE(layer.dashed());
  // Road 3 has three strokes at zoom 15, so the layer makes three slots and three entities.
  REQUIRE(layer.entities().size() == 3);
  auto target = [&](int road) {
    return Point2D{sw.x + size / 2 + 37, sw.y + static_cast<int32_t>(heights[road] * size)};
  };
  Scene scene;
  ScopedRenderFramebuffer framebuffer(context.state(), Scene::kSize, Scene::kSize);
  auto draw = [&](int road, float zoom) {
    context.state()->ClearColor({0, 0, 0, 0});
    context.state()->Clear(GL_COLOR_BUFFER_BIT);
    scene.Draw(layer, target(road), zoom, sw, size);
  };
  // A point is 16/15 of a pixel at every zoom (the shaders' pixel size); allow a pixel of edge.
  auto near = [](int measured, double points) {
    // 8 points is about 8.53 pixels, so any count from 7 to 10 passes.
    return std::abs(measured - points * 16.0 / 15.0) <= 1.5;
  };

  SUBCASE("the solid road: width and colour follow the span") {
    draw(0, 14.0f);
    // At zoom 14 road 1 is 64 eighths, which is 8 points of pure red; no row may have any blue.
    CHECK(near(Scene::Width(0), 8));
    CHECK(Scene::Width(2) == 0);
    draw(0, 14.5f);
    // Halfway through the 14 to 15 span, the width is halfway from 8 to 16 points: 12.
    CHECK(near(Scene::Width(3), 12));
    // Red and blue at half each.
    const auto mid = Pixel(Scene::kSize / 2, Scene::kSize / 2);
    CHECK(std::abs(mid[0] - 128) <= 3);
    CHECK(std::abs(mid[2] - 128) <= 3);
    draw(0, 15.5f);
    // Above the last span the width keeps growing with the zoom; the colour stays blue.
    CHECK(near(Scene::Width(2), 20));
    CHECK(Pixel(Scene::kSize / 2, Scene::kSize / 2)[0] == 0);
  }
  SUBCASE("the dashed road: opaque dashes and clear gaps along its centre") {
    draw(1, 14.0f);
    int on = 0, off = 0;
    for (int x = 0; x < Scene::kSize; ++x) {
      const uint8_t g = Pixel(x, Scene::kSize / 2)[1];
      // Only clearly lit (above 240) or clearly dark (below 15) columns are counted, so the soft
      // edges of the dashes count as neither.
      on += g > 240 ? 1 : 0;
      off += g < 15 ? 1 : 0;
    }
    CHECK(on > 10);
    CHECK(off > 10);
  }
  SUBCASE("the road that gains a centre line between zooms 14 and 15") {
    draw(2, 14.0f);
    auto centre = Pixel(Scene::kSize / 2, Scene::kSize / 2);
    // The white fill covers the centre; alpha is not compared.
    CHECK(centre == std::array<uint8_t, 4>{255, 255, 255, centre[3]});
    // Red is above half in the white fill only (the casing is dark grey).
    CHECK(near(Scene::Width(0), 8));
    draw(2, 15.5f);
    centre = Pixel(Scene::kSize / 2, Scene::kSize / 2);
    CHECK(centre[0] == 255);
    CHECK(centre[1] == 255);
    // The 3-pixel line samples a soft level of the road texture: nearly opaque at its centre.
    CHECK(centre[2] < 40);
    // The fill keeps 8 points over a steady span; the yellow line is 1.5 x 2 points wide.
    CHECK(near(Scene::Width(0), 8));
    // Width(0) counts both the white rows and the yellow rows, since both have full red. Width(2)
    // counts only the white rows, since yellow has no blue. The difference is the width of the
    // yellow line: 1.5 × 2 = 3 points.
    CHECK(near(Scene::Width(0) - Scene::Width(2), 3));
  }
}

}  // namespace gl_stroke_layer_cases
