/*
 * Tests the feature parser and the z-grade binning, first with hand-built lines over a small style
 * table and then with features decoded from a vector tile message. The Tile stub answers as a
 * plain tile: no indoor level, buildings included, no labels, so only visibility and feature type
 * decide the buckets. Each case parses a list of features into a fresh FeatureData, reads back the
 * buckets and ranges, and, for lines, feeds the layered range to ZGradeBinGenerator to check the
 * order of the bins. DecodedTileParser swaps in a table keyed by style type, so the decoded
 * shader, volume and line ops are all visible.
 */
#include "vector/feature_parser.h"

#include <doctest/doctest.h>

#include <tuple>

#include "base/int32_array.h"
#include "model/polyline_2d.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tiles/model_style.h"
#include "tiles/shader.h"
#include "tiles/stripified_mesh.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"
#include "tiles/vector_tile.h"
#include "tiles/vector_tile_test_support.h"
#include "vector/z_ordering.h"

namespace feature_parser_cases {

using krvcore::model::StyleID;
using krvcore::vector::FeatureParserTile;
using krvcore::vector::PlaneGradeZOrdering;
using krvcore::vector::ZOrdering;
using namespace krvcore::vector::detail;

namespace {

// One zoom serves the style table, the tile coordinates and the decoded tile; the styles are
// visible at no other zoom.
constexpr int32_t kZoom = 14;

// Styling IDs 1..3 are visible at zoom 14 with z planes 0, 1 and 1; ID 9 is not in the table.
std::shared_ptr<KRVStyleTable> Table() {
  std::vector<std::shared_ptr<KRVModelStyle>> styles;
  // Style index 0 gets plane 0 and index 1 plane 1, passed as the argument just before kZoom.
  for (int32_t plane : {0, 1}) {
    styles.push_back(std::make_shared<KRVModelStyle>(
        KRVModelStyle::kComponentStrokes, std::vector<uint32_t>{},
        std::vector<krvcore::model::Stroke>{krvcore::model::Stroke{0xFF000000, 16, {}, 0, 2, 0}},
        krvcore::model::TextStyle{}, krvcore::model::TextBoxStyle{}, krvcore::model::Stroke{},
        nullptr, 0, plane, kZoom));
  }
  const int32_t zooms[] = {kZoom};
  std::vector<std::shared_ptr<KRVStyleEntry>> entries;
  // Maps styling ID 1 to style index 0 and IDs 2 and 3 to index 1, so their lines land on planes
  // 0, 1 and 1.
  for (auto [id, index] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 1}}) {
    const int32_t indices[] = {index};
    entries.push_back(std::make_shared<KRVStyleEntry>(StyleID{id, KRVStyleTypeLine},
                                                      KRVInt32Array(indices, 1)));
  }
  return std::make_shared<KRVStyleTable>(styles, KRVInt32Array(zooms, 1), entries);
}

// The grade and the order inside the grade travel in KRVRenderOpInfo and are what the z-grade bins
// sort by.
std::shared_ptr<KRVLine> Line(int64_t id, int32_t grade, uint32_t within, bool clickable = false) {
  KRVPolylineList lines{std::make_shared<KRVPolyline2D>(
      std::vector<krvcore::model::Point2D>{{0, 0}, {10, 0}})};
  return std::make_shared<KRVLine>(KRVRenderOpInfo(0, nullptr, grade, within), std::move(lines),
                                   StyleID{id, KRVStyleTypeLine}, 0, 0.0f,
                                   clickable ? KRVLine::kAttributeClickable : 0);
}

class Tile : public FeatureParserTile {
 public:
  const KRVStyleTable& styleTable() const override { return *table_; }
  const KRVTileCoords& coords() const override { return coords_; }
  bool hasValidIndoorID() const override { return false; }
  bool checkIndoorOverlapping3DBuildings() const override { return false; }
  bool includeBuildings() const override { return true; }
  // With labels off, AddLabelableFeature returns at once, so the two label methods below are never
  // reached by these tests.
  bool contributesLabels() const override { return false; }
  bool shouldIncludeIndoorRelations() const override { return false; }
  std::vector<std::shared_ptr<krvcore::vector::LabelableFeature>> labelableFeaturesFromFeature(
      const KRVFeaturePtr&, bool, bool) const override {
    return {};
  }
  bool CompareByLabelingOrder(const std::shared_ptr<krvcore::vector::LabelableFeature>&,
                              const std::shared_ptr<krvcore::vector::LabelableFeature>&) const override {
    return false;
  }

 private:
  std::shared_ptr<KRVStyleTable> table_ = Table();
  // The same zoom and position as the decoded tile's coordinates.
  KRVTileCoords coords_{kZoom, 100, 200};
};

}  // namespace

TEST_CASE("Z-ordering keys and bins of equal plane and grade") {
  // The two keys differ only in their fourth field, and 1 orders before 0xFFFFFFFF.
  ZOrdering low{1, 2, 3, 1, 0};
  ZOrdering background{1, 2, 3, 0xFFFFFFFF, 0};
  CHECK(low < background);
  // The second field compares as signed: -5 orders before 0.
  CHECK(ZOrdering{1, -5, 0, 0, 0} < ZOrdering{1, 0, 0, 0, 0});

  Tile tile;
  // Traced through the table: lines[0] is plane 1, grade 2, place 5; lines[1] is plane 1, grade 2,
  // place 1; lines[2] is plane 1, grade 1; lines[3] is plane 0, grade 9. That gives the bins
  // (0,9), (1,1) and (1,2).
  std::vector<KRVFeaturePtr> lines = {Line(2, 2, 5), Line(3, 2, 1), Line(2, 1, 0), Line(1, 9, 0)};
  auto map = krvcore::vector::util::ZGradeBinGenerator<KRVLine>()(lines.begin(), lines.end(),
                                                                  tile.styleTable(), tile.coords());
  REQUIRE(map.bins.size() == 3);
  auto it = map.bins.begin();
  // Plane is compared before grade, so grade 9 on plane 0 comes first.
  CHECK(it->first == PlaneGradeZOrdering{0, 9});
  CHECK(it->second.first->get() == lines[3].get());
  ++it;
  CHECK(it->first == PlaneGradeZOrdering{1, 1});
  ++it;
  CHECK(it->first == PlaneGradeZOrdering{1, 2});
  // Same plane and grade share a bin, ordered by their order inside the grade.
  REQUIRE(it->second.second - it->second.first == 2);
  // Place 1 orders before place 5 even though lines[0] was inserted first.
  CHECK(it->second.first[0].get() == lines[1].get());
  CHECK(it->second.first[1].get() == lines[0].get());
}

TEST_CASE("The feature parser sorts a tile's features into its buckets") {
  Tile tile;
  auto clickable = Line(1, 0, 0, true);
  auto plain = Line(2, 0, 0);
  // ID 9 is missing from the table, so this line is dropped despite being clickable.
  auto invisible = Line(9, 0, 0, true);
  // The shader and the mesh carry styling ID 1 with the line style type, which matches table entry
  // 1 and keeps them visible.
  auto shader = std::make_shared<KRVShader>(KRVRenderOpInfo(0, nullptr, 0, 0), 1,
                                            std::vector<platform::Data>{},
                                            krvcore::model::IndexedTriangleList2D{}, 0,
                                            StyleID{1, KRVStyleTypeLine});
  auto mesh = std::make_shared<KRVStripifiedMesh>(
      KRVRenderOpInfo(0, nullptr, 0, 0), std::vector<krvcore::model::Point3D>{},
      std::vector<std::shared_ptr<KRVInt32Array>>{}, std::vector<int32_t>{},
      std::vector<krvcore::model::stripified_mesh::NormalVector>{}, std::vector<int32_t>{},
      StyleID{1, KRVStyleTypeLine}, 0, KRVStripifiedMesh::kAttributeSmoothShaded);
  // The order matters: clickable before plain fixes the order of the line range.
  const std::vector<KRVFeaturePtr> features = {clickable, shader, plain, invisible, mesh};

  SUBCASE("full tiles") {
    FeatureData data(kAllParseCodes);
    FeatureParser parser(&data, &tile);
    for (const auto& f : features) parser.ParseFeature(f);
    parser.FinishParsing();
    REQUIRE(data.clickable_features.has_value());
    // Only the visible clickable line counts; the invisible one was dropped first.
    CHECK(*data.clickable_features == std::vector<KRVFeaturePtr>{clickable});
    auto lines = data.layered_features.RangeForType(KRVFeatureTypeLine);
    // Lines of one type keep insertion order, and the invisible line is absent.
    CHECK(std::vector<KRVFeaturePtr>(lines.first, lines.second) ==
          std::vector<KRVFeaturePtr>{clickable, plain});
    auto shaders = data.layered_features.RangeForType(KRVFeatureTypeShader);
    CHECK(shaders.second - shaders.first == 1);
    auto areas = data.layered_features.RangeForType(KRVFeatureTypeArea);
    // No area was parsed, so the range comes from the empty static vector and is empty.
    CHECK(areas.first == areas.second);
    CHECK(data.meshes->size() == 1);
    // The mesh was built with the smooth-shaded attribute, so it is counted once.
    CHECK(data.smooth_mesh_count == 1);
    CHECK(data.has_renderable_features());
  }
  SUBCASE("label-only tiles keep no buildings, meshes or clickable features") {
    // The label-only codes leave the building bit clear, so every optional list stays absent.
    FeatureData data(kLabelsOnlyParseCodes);
    FeatureParser parser(&data, &tile);
    for (const auto& f : features) parser.ParseFeature(f);
    CHECK_FALSE(data.clickable_features.has_value());
    CHECK_FALSE(data.meshes.has_value());
    // Lines and the shader are still layered, since layered features are not optional.
    CHECK_FALSE(data.layered_features.empty());
  }
  SUBCASE("a tile of invisible features has nothing to draw") {
    FeatureData data(kAllParseCodes);
    FeatureParser parser(&data, &tile);
    // With the building bit set the clickable list exists, but the invisible feature never reaches
    // it.
    parser.ParseFeature(invisible);
    CHECK(data.clickable_features->empty());
    CHECK_FALSE(data.has_renderable_features());
  }
  // Code 12 falls through to the default case, while 13 has a name.
  CHECK(FeatureCodeToString(12) == "Unknown: 12");
  CHECK(FeatureCodeToString(13) == "kFeature_Shader");
  // Pins the bits of kAllParseCodes to type codes 3, 4, 6, 7, 8, 11, 12 and 13.
  CHECK(kAllParseCodes == ((1 << 3) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 11) |
                           (1 << 12) | (1 << 13)));
}

namespace {

// A tile of the tile reader: three lines in two grades, a water shader and a mesh.
std::shared_ptr<KRVVectorTile> DecodedTile() {
  using namespace vector_tile_test;
  auto message = KRVx_TVBCClientVectorTile::message();
  message->coords()->setZoom(kZoom);
  message->coords()->setX(100);
  message->coords()->setY(200);
  message->setTileOptions(Options(1, 1));
  // Two lines with ID 3 share grade 2 at places 7 and 1, and ID 2 has grade 1, so the decoded
  // order differs from the bin order.
  for (auto [id, grade, within] : {std::tuple{3, 2, 7}, std::tuple{2, 1, 0}, std::tuple{3, 2, 1}}) {
    auto line = KRVx_TVBCLineRenderOp::message();
    line->setVertexData(VarIntPoints({{0, 0}, {50, 0}}));
    line->setMultiZoomStyleId(id);
    line->setZGrade(grade);
    line->setZWithinGrade(static_cast<uint32_t>(within));
    message->lineGroup()->lineOpArray()->addObject(line);
  }
  auto shader = KRVx_TVBCShaderRenderOp::message();
  shader->waterShaderData()->setType(static_cast<KRVx_TVBCWaterShaderData_ShaderType>(2));
  shader->setMultiZoomStyleId(1);
  message->shaderGroup()->shaderOpArray()->addObject(shader);
  auto volume = KRVx_TVBCVolumeRenderOp::message();
  // Nine vertex values and strip indices 0, 1 and 2 make one small mesh for the volume op.
  volume->mesh()->setVertexData(VarIntBlob({0, 0, 0, 1, 0, 0, 1, 1, 0}));
  for (int32_t i : {0, 1, 2}) volume->mesh()->triangleStripDataArray()->addInt32(i);
  volume->setMultiZoomStyleId(1);
  message->volumeGroup()->volumeOpArray()->addObject(volume);
  return KRVVectorTile::unpackedWithTileCoords(Coords(kZoom, 100, 200), nullptr, Record(*message),
                                               false, 0, KRVTileTypeBase(), 1000, {});
}

// Every styling ID of the decoded tile visible, lines 2 and 3 on plane 1 and 0.
class DecodedTileParser : public Tile {
 public:
  // Returns this class's own table; Tile's table of the same name stays private to Tile and is
  // still built.
  const KRVStyleTable& styleTable() const override { return *table_; }

 private:
  std::shared_ptr<KRVStyleTable> table_ = [] {
    std::vector<std::shared_ptr<KRVModelStyle>> styles;
    for (int32_t plane : {0, 1}) {
      styles.push_back(std::make_shared<KRVModelStyle>(
          KRVModelStyle::kComponentStrokes, std::vector<uint32_t>{},
          std::vector<krvcore::model::Stroke>{krvcore::model::Stroke{0xFF000000, 16, {}, 0, 2, 0}},
          krvcore::model::TextStyle{}, krvcore::model::TextBoxStyle{}, krvcore::model::Stroke{},
          nullptr, 0, plane, kZoom));
    }
    const int32_t zooms[] = {kZoom};
    std::vector<std::shared_ptr<KRVStyleEntry>> entries;
    // Entries are keyed by ID and style type, so ID 1 is visible both as a shader and as a volume,
    // while line IDs 2 and 3 map to planes 1 and 0.
    for (auto [id, type, index] :
         {std::tuple{1, KRVStyleTypeShader, 0}, std::tuple{1, KRVStyleTypeVolume, 0},
          std::tuple{2, KRVStyleTypeLine, 1}, std::tuple{3, KRVStyleTypeLine, 0}}) {
      const int32_t indices[] = {index};
      entries.push_back(std::make_shared<KRVStyleEntry>(StyleID{id, static_cast<uint64_t>(type)},
                                                        KRVInt32Array(indices, 1)));
    }
    return std::make_shared<KRVStyleTable>(styles, KRVInt32Array(zooms, 1), entries);
  }();
};

}  // namespace

TEST_CASE("A decoded tile's features land in their buckets and bins") {
  auto decoded = DecodedTile();
  REQUIRE(decoded != nullptr);
  DecodedTileParser tile;
  FeatureData data(kAllParseCodes);
  FeatureParser parser(&data, &tile);
  // Every decoded feature goes through the visibility gate against the table above.
  for (const auto& feature : decoded->features()) parser.ParseFeature(feature);
  parser.FinishParsing();
  // The volume op is expected to arrive as a mesh, not as a layered feature.
  CHECK(data.meshes->size() == 1);
  auto shaders = data.layered_features.RangeForType(KRVFeatureTypeShader);
  CHECK(shaders.second - shaders.first == 1);
  auto lines = data.layered_features.RangeForType(KRVFeatureTypeLine);
  // All three decoded lines are visible and layered.
  REQUIRE(lines.second - lines.first == 3);
  auto map = krvcore::vector::util::ZGradeBinGenerator<KRVLine>()(lines.first, lines.second,
                                                                  tile.styleTable(), tile.coords());
  // Line 3 (plane 0, grade 2) comes before line 2 (plane 1, grade 1); its two features share a
  // bin in the order of their place inside the grade.
  REQUIRE(map.bins.size() == 2);
  // Line ID 3 is on plane 0, so its bin comes first although its grade, 2, is higher.
  CHECK(map.bins.begin()->first == PlaneGradeZOrdering{0, 2});
  // Place 1 sorts ahead of place 7 although it was decoded after it.
  CHECK(map.bins.begin()->second.first[0]->renderOpInfo().zWithinGrade() == 1);
  CHECK(map.bins.begin()->second.first[1]->renderOpInfo().zWithinGrade() == 7);
  CHECK(std::next(map.bins.begin())->first == PlaneGradeZOrdering{1, 1});
}

}  // namespace feature_parser_cases
