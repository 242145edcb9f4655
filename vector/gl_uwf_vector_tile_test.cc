/*
 * Tests for the vector tile: decoding and filtering features, ordering meshes, building groups and
 * the tile mask, the tile, indoor and indoor-animation stencil states across offset and fade
 * changes, lifting by the vertical offset, and folding the background into the mask. CityFixture
 * builds tiles with the fixture's GL resources, and StrokeStencil, MaskVisible and MaskStencil
 * read back the resulting entity states. Scene draws a tile through a render bin with the
 * tile-stencil pass before the low pass, one behavior per frame, so pixels can be compared. Update
 * calls updateRenderer with null renderer, resources and focus, which the drawing side does not
 * use.
 */
#include "vector/gl_uwf_vector_tile.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "model/model_constants.h"
#include "platform/foundation/time_source.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "tiles/building.h"
#include "tiles/stripified_mesh.h"
#include "tiles/style_table.h"
#include "vector/background_fold.h"
#include "vector/camera.h"
#include "vector/gl_area_group.h"
#include "vector/gl_building_group.h"
#include "vector/gl_stroke_layer.h"
#include "vector/gl_uwf_vector_tile_test_support.h"
#include "vector/gl_water_group.h"
#include "vector/tile_transform_test_support.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"
#include "vector/vector_tile_render_bin.h"

namespace gl_uwf_vector_tile_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using krvcore::renderer::EntityState;
using krvcore::renderer::kEntityStateStencil;
using krvcore::vector::GLStrokeLayerGroup;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedRenderFramebuffer;
using namespace gl_tile_test;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

// Style 0: a green area; 1: a red line 8 points wide; 2: a point-of-interest label; 3: a grey
// building; 4: water.
std::shared_ptr<KRVx_TVBCClientVectorTile> Message() {
  auto tile = TileMessage(kZoom, kX, kY);
  // The order of the addObject calls gives style indices 0 to 4, which the ops below refer to.
  tile->multiZoomStyleTableArray()->addObject(AreaStyle(100, kGreen));
  tile->multiZoomStyleTableArray()->addObject(LineStyle(101, kRed, 64));
  tile->multiZoomStyleTableArray()->addObject(LabelStyle(102));
  tile->multiZoomStyleTableArray()->addObject(VolumeStyle(103, 0xFF808080));
  tile->multiZoomStyleTableArray()->addObject(ShaderStyle(104));
  return tile;
}

// Tile-local units run from the north-west corner: y = 2,048 is half way up.
constexpr int32_t kMiddle = kTileUnits / 2;

// A park that starts a little outside the tile's west edge, north of a road across the middle
// of the tile that starts a quarter tile outside that edge; a lake, a building and a cafe
// elsewhere.
std::shared_ptr<KRVx_TVBCClientVectorTile> CityMessage() {
  auto tile = Message();
  tile->areaGroup()->areaOpArray()->addObject(
      AreaOp(0, {-64, kMiddle - 112}, {64, kMiddle - 48}));
  tile->lineGroup()->lineOpArray()->addObject(
      LineOp(1, {{-kTileUnits / 4, kMiddle}, {kTileUnits, kMiddle}}));
  // Style 4 with shader type 5, which the group test reads back through ShaderType().
  tile->shaderGroup()->shaderOpArray()->addObject(WaterOp(4, 5, {2000, 3000}, {2500, 3500}));
  tile->volumeGroup()->volumeOpArray()->addObject(BuildingOp(3, {3000, 100}, {3100, 200}, 0, 40));
  tile->labelGroup()->labelOpArray()->addObject(PointOfInterestOp(2, {30, 40}, 12, 0x99));
  return tile;
}

// A null model fails the test here rather than in initWithVectorTile; the tile uses the model's
// embedded style table, the model's own zoom and a scale of 1.0.
std::shared_ptr<KRVGLUWFVectorTile> Build(const std::shared_ptr<KRVVectorTile>& model,
                                          uint32_t flags = 0, int32_t filter = 0,
                                          IndoorID level = IndoorID()) {
  REQUIRE(model);
  return KRVGLUWFVectorTile::initWithVectorTile(model, model->embeddedStyleTable(), {}, {},
                                                model->coords()->zoom(), 1.0f, flags, nullptr,
                                                filter, level);
}

size_t CountOf(const KRVGLUWFVectorTile& tile, int32_t type) {
  auto range = tile.featureData().layered_features.RangeForType(type);
  // The number of decoded features of one type, as the distance between the range's iterators.
  return static_cast<size_t>(range.second - range.first);
}

// The area of an indoor level given by its fingerprint.
std::shared_ptr<KRVx_TVBCAreaRenderOp> AreaOnLevel(uint64_t fingerprint, Local low, Local high) {
  using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;
  // A fingerprint of 0 gives an area with no indoor relation at all, used as the feature that is
  // on no level.
  auto op = AreaOp(0, low, high);
  if (fingerprint != 0) {
    auto relation = KRVx_TVINDIndoorRelationProto::message();
    auto level = KRVx_TVINDIndoorLevelReference::message();
    level->setFeatureId(IndoorID(0x11, fingerprint).ServerString());
    relation->onLevelArray()->addObject(level);
    op->setExtension(Ext::indoorRelationMetadata(), relation);
  }
  return op;
}

}  // namespace

TEST_CASE("A decoded tile keeps only the feature kinds of its parse codes") {
  auto model = Read(*CityMessage());
  REQUIRE(model);
  struct Case {
    const char* name;
    int kind;  // 0 full, 1 hybrid roads, 2 hybrid labels only
    size_t areas, lines, shaders;
    bool buildingBuckets;
  };
  // Per mode, the number of areas, lines and water shaders kept and whether a building list
  // exists; the full tile keeps one of each and one building.
  const Case cases[] = {{"full", 0, 1, 1, 1, true},
                        {"hybrid roads", 1, 0, 1, 0, false},
                        {"hybrid labels only", 2, 0, 0, 0, false}};
  for (const auto& c : cases) {
    CAPTURE(c.name);
    // The last argument is true only for the labels-only case.
    auto tile = c.kind == 0 ? Build(model)
                            : KRVGLUWFVectorTile::initHybridRoadsTileWithVectorTile(
                                  model, model->embeddedStyleTable(), {}, {}, kZoom, 1.0f, 0,
                                  nullptr, c.kind == 2);
    REQUIRE(tile);
    CHECK(CountOf(*tile, KRVFeatureTypeArea) == c.areas);
    CHECK(CountOf(*tile, KRVFeatureTypeLine) == c.lines);
    CHECK(CountOf(*tile, KRVFeatureTypeShader) == c.shaders);
    CHECK(tile->featureData().buildings.has_value() == c.buildingBuckets);
    if (c.buildingBuckets) CHECK(tile->featureData().buildings->size() == 1);
    CHECK(tile->hybridRoadsMode() == (c.kind != 0));
    CHECK(tile->modelTile() == model);
    CHECK_FALSE(tile->isEmpty());
    // The description names the hybrid roads mode only for tiles built through the hybrid
    // initialiser.
    CHECK((tile->description().find("hybridRoadsMode: YES ") != std::string::npos) ==
          (c.kind != 0));
  }
  // A null model yields a null tile.
  CHECK(KRVGLUWFVectorTile::initWithVectorTile(nullptr, model->embeddedStyleTable(), {}, {}, 0,
                                               1.0f, 0, nullptr, 0, IndoorID()) == nullptr);
}

TEST_CASE("Indoor filters pick the features of one level") {
  const uint64_t levelA = 0xA1, levelB = 0xB2;
  auto message = Message();
  message->areaGroup()->areaOpArray()->addObject(AreaOnLevel(levelA, {0, 0}, {10, 10}));
  message->areaGroup()->areaOpArray()->addObject(AreaOnLevel(levelB, {0, 0}, {20, 20}));
  message->areaGroup()->areaOpArray()->addObject(AreaOnLevel(0, {0, 0}, {30, 30}));
  auto model = Read(*message);
  struct Case {
    int32_t filter;
    size_t areas;
  };
  // With level A focused, filters 0 and 7 keep all three areas, while 1 and 2 keep one each.
  for (const auto& c : {Case{0, 3}, Case{1, 1}, Case{2, 1}, Case{7, 3}}) {
    CAPTURE(c.filter);
    auto tile = Build(model, 0, c.filter, IndoorID(0x11, levelA));
    CHECK(CountOf(*tile, KRVFeatureTypeArea) == c.areas);
  }
  // Option 2 keeps the area on level A (its text names the level), not the one on level B.
  auto levelTile = Build(model, 0, 2, IndoorID(0x11, levelA));
  auto first = levelTile->featureData().layered_features.RangeForType(KRVFeatureTypeArea).first;
  const auto& metadata = (*first)->renderOpInfo().featureMetadata();
  REQUIRE(metadata);
  CHECK_FALSE(KRVGLUWFVectorTile::shouldSkipFeatureWithMetadata(metadata, 2,
                                                                IndoorID(0x11, levelA)));
  CHECK(KRVGLUWFVectorTile::shouldSkipFeatureWithMetadata(metadata, 2, IndoorID(0x11, levelB)));
  // Without metadata, option 2 skips the feature.
  CHECK(KRVGLUWFVectorTile::shouldSkipFeatureWithMetadata(nullptr, 2, IndoorID(0x11, levelA)));
  CHECK(levelTile->indoorID() == IndoorID(0x11, levelA));
}

TEST_CASE("Meshes join the buildings flat-shaded first") {
  auto mesh = [](int id, bool smooth) -> KRVFeaturePtr {
    return std::make_shared<KRVStripifiedMesh>(
        KRVRenderOpInfo(static_cast<uint64_t>(id), nullptr, 0, 0),
        std::vector<krvcore::model::Point3D>{}, std::vector<std::shared_ptr<KRVInt32Array>>{},
        std::vector<int32_t>{}, std::vector<krvcore::model::stripified_mesh::NormalVector>{},
        std::vector<int32_t>{}, krvcore::model::StyleID{1, KRVStyleTypeVolume}, 0,
        smooth ? KRVStripifiedMesh::kAttributeSmoothShaded : 0);
  };
  // Meshes 1 and 3 are smooth-shaded, and 2, 4 and 5 are flat.
  const std::vector<KRVFeaturePtr> meshes = {mesh(1, true), mesh(2, false), mesh(3, true),
                                             mesh(4, false), mesh(5, false)};
  auto order = [&](int32_t numSmooth) {
    // The building already in the list (id 0) stays first in every case.
    std::vector<KRVFeaturePtr> buildings = {mesh(0, false)};
    KRVGLUWFVectorTile::addMeshes(meshes, &buildings, numSmooth);
    std::vector<uint64_t> ids;
    for (const auto& b : buildings) ids.push_back(b->renderOpInfo().serverRenderOpIndex());
    return ids;
  };
  // With the correct smooth count of 2, the flat meshes 2, 4 and 5 come before the smooth 1 and 3;
  // with a count of 5 or 0 the input order is kept.
  CHECK(order(2) == std::vector<uint64_t>{0, 2, 4, 5, 1, 3});
  CHECK(order(5) == std::vector<uint64_t>{0, 1, 2, 3, 4, 5});
  CHECK(order(0) == std::vector<uint64_t>{0, 1, 2, 3, 4, 5});
}

namespace {

struct CityFixture : GLTileFixture {
  std::shared_ptr<KRVGLUWFVectorTile> BuildWithEntities(std::shared_ptr<KRVTileType> type,
                                                        uint32_t flags = 0,
                                                        IndoorID level = IndoorID()) {
    // The city message is read under the given tile type, so the overdraw tests can compare the
    // base type with others.
    auto model = Read(*CityMessage(), std::move(type));
    auto tile = Build(model, flags, 0, level);
    tile->buildEntitiesWithTileResources(resources);
    return tile;
  }
};

// The stencil state of every stroke entity of the tile: all the same one, or null.
reffed_ptr<EntityState> StrokeStencil(const KRVGLUWFVectorTile& tile) {
  reffed_ptr<EntityState> found;
  bool first = true;
  for (const auto& group : tile.layeredGroups()) {
    auto* strokes = dynamic_cast<GLStrokeLayerGroup*>(group.get());
    if (strokes == nullptr) continue;
    for (const auto& layer : strokes->layers()) {
      for (const auto& entity : layer->entities()) {
        auto state = entity->State(kEntityStateStencil, passes::kPassIDLow);
        // A second, different state returns null, so null means either mixed states or all states
        // null.
        if (!first && state.get() != found.get()) return nullptr;
        found = state;
        first = false;
      }
    }
  }
  // A tile with no stroke entity fails here instead of passing as null.
  REQUIRE_FALSE(first);
  return found;
}

bool MaskVisible(const KRVGLUWFVectorTile& tile) {
  return tile.tileMaskEntity()->IsVisible(passes::kPassIDTileStencil);
}

reffed_ptr<EntityState> MaskStencil(const KRVGLUWFVectorTile& tile) {
  return tile.tileMaskEntity()->State(kEntityStateStencil, passes::kPassIDTileStencil);
}

void Update(KRVGLUWFVectorTile& tile) {
  tile.updateRenderer(nullptr, nullptr, nullptr, kZoom, 0, nullptr, false);
}

}  // namespace

TEST_CASE_FIXTURE(CityFixture, "Groups, passes and the tile mask of a built tile") {
  auto tile = BuildWithEntities(KRVTileTypeBase());
  REQUIRE(tile->needTileStencil());
  const auto check = shared().checkTileStencilForTileCoords(*tile->coords());
  // Areas, water, lines, (no rasters,) buildings.
  const auto& groups = tile->layeredGroups();
  // Four groups, because the city tile has no raster and no indoor building.
  REQUIRE(groups.size() == 4);
  auto* areas = dynamic_cast<krvcore::vector::GLAreaGroup*>(groups[0].get());
  auto* water = dynamic_cast<krvcore::vector::GLWaterGroup*>(groups[1].get());
  REQUIRE(areas);
  REQUIRE(water);
  CHECK(dynamic_cast<GLStrokeLayerGroup*>(groups[2].get()) != nullptr);
  CHECK(dynamic_cast<krvcore::vector::GLBuildingGroup*>(groups[3].get()) != nullptr);
  CHECK(areas->pass() == passes::kPassIDLow);
  CHECK(water->ShaderType() == 5);
  // Areas and water test the tile's stencil bits.
  REQUIRE_FALSE(areas->entities().empty());
  for (const auto& entity : areas->entities()) {
    CHECK(entity->State(kEntityStateStencil, passes::kPassIDLow).get() == check.get());
  }
  for (const auto& entity : water->entities()) {
    CHECK(entity->State(kEntityStateStencil, passes::kPassIDLow).get() == check.get());
  }
  CHECK(tile->stencilGroup() == nullptr);
  CHECK(tile->indoorLevelOutlines().empty());

  const auto& mask = tile->tileMaskEntity();
  REQUIRE(mask);
  // The mask is at the tile's zoom on the smallest int32 plane.
  CHECK(mask->z_ordering() ==
        krvcore::vector::ZOrdering{kZoom, std::numeric_limits<int32_t>::min(), 0, 0, 0});
  CHECK(mask->GetPasses() == std::vector<krvcore::renderer::PassID>{passes::kPassIDTileStencil});
  // Unfolded, the mask draws the shared quad with colour writes off.
  CHECK(mask->GetVertexData(passes::kPassIDTileStencil).get() ==
        resources->resources()->quadVertexData().get());
  CHECK(MaskVisible(*tile));
  CHECK(MaskStencil(*tile).get() == shared().writeTileStencilForTileCoords(*tile->coords()).get());
  CHECK(mask->State(krvcore::renderer::kEntityStateColorMask, passes::kPassIDTileStencil).get() ==
        shared().colorMaskOffState().get());
  CHECK(StrokeStencil(*tile).get() == check.get());

  // Type 5 requests no overdraw protection, so neither the offset nor the fade changes any state,
  // and the tile still reports its tile stencil as suppressed.
  SUBCASE("a type without overdraw protection has no mask and no stencil changes") {
    auto plain = BuildWithEntities(GetTileType(5));
    REQUIRE_FALSE(GetTileType(5)->requestsOverdraw());
    CHECK(plain->tileMaskEntity() == nullptr);
    CHECK(StrokeStencil(*plain) == nullptr);
    plain->setVerticalOffset(2.5f);
    Update(*plain);
    plain->setFadeState(1);
    Update(*plain);
    CHECK(StrokeStencil(*plain) == nullptr);
    CHECK(plain->tileStencilStateSuppressed());
  }
}

TEST_CASE_FIXTURE(CityFixture, "The tile stencil follows the vertical offset across zero") {
  auto tile = BuildWithEntities(KRVTileTypeBase());
  const auto check = shared().checkTileStencilForTileCoords(*tile->coords());
  const auto write = shared().writeTileStencilForTileCoords(*tile->coords());

  // From 0 to 2.5 the tile crosses zero: the strokes lose the stencil test and the mask hides.
  tile->setVerticalOffset(2.5f);
  Update(*tile);
  CHECK(StrokeStencil(*tile) == nullptr);
  CHECK_FALSE(MaskVisible(*tile));
  CHECK(tile->tileStencilStateSuppressed());
  // Another non-zero offset crosses nothing.
  tile->setVerticalOffset(4.0f);
  Update(*tile);
  CHECK_FALSE(MaskVisible(*tile));

  // Back at 0, the groups test and the mask writes the tile stencil again.
  tile->setVerticalOffset(0.0f);
  Update(*tile);
  CHECK(StrokeStencil(*tile).get() == check.get());
  CHECK(MaskVisible(*tile));
  CHECK(MaskStencil(*tile).get() == write.get());
  CHECK_FALSE(tile->tileStencilStateSuppressed());

  SUBCASE("a NaN offset counts as a change") {
    // From 0 to NaN the comparison fails and NaN counts as non-zero, so updateTileStencil
    // suppresses the stencil.
    tile->setVerticalOffset(std::nanf(""));
    Update(*tile);
    CHECK(tile->tileStencilStateSuppressed());
  }
  SUBCASE("removal resets the offset and the fade") {
    tile->setVerticalOffset(2.5f);
    tile->setFadeState(2);
    krvcore::renderer::ios::KRVx_Time clock;
    // A real renderer with a clock, since removeFromRenderer calls into it.
    krvcore::renderer::EntityRenderer renderer{&clock, false, {}};
    tile->removeFromRenderer(&renderer, nullptr, true);
    CHECK(tile->verticalOffset() == 0);
    CHECK(tile->fadeState() == 0);
  }
}

TEST_CASE_FIXTURE(CityFixture, "An underground indoor tile: stencils by fade and by depth") {
  const IndoorID level(0x11, 0xA1);
  auto tile = BuildWithEntities(KRVTileTypeBase(), KRVGLUWFVectorTile::kFlagIndoorStencil, level);
  // The indoor stencil flag marks the level as underground: it uses the indoor-animation stencil
  // rather than the plain tile stencil, and its mask starts hidden.
  CHECK(tile->indoorElevation() == -1);
  CHECK_FALSE(tile->needTileStencil());
  CHECK_FALSE(tile->needTileStencilOnIndoorFootprint());
  CHECK(tile->needTileStencilOnIndoorAnimations());
  REQUIRE(tile->tileMaskEntity());
  CHECK_FALSE(MaskVisible(*tile));
  // One metre below the ground, in world units at the tile's latitude.
  CHECK(tile->calculateZOffset() ==
        doctest::Approx(-Point2D::worldUnitsPerMeterAtLatitude(
                            tile->coords()->southwestCorner().latitude()))
            .epsilon(1e-5));

  // The first update sees the level below the ground and draws it through the indoor bit.
  Update(*tile);
  CHECK(tile->undergroundStencilStateSetup());
  CHECK(StrokeStencil(*tile).get() == shared().checkIndoorStencilState().get());

  // Lifted above the ground, the underground stencil goes.
  tile->setVerticalOffset(-2 * tile->calculateZOffset());
  Update(*tile);
  CHECK_FALSE(tile->undergroundStencilStateSetup());
  CHECK(StrokeStencil(*tile) == nullptr);

  // A fade writes and tests the indoor-animation bits until it ends.
  tile->setFadeState(1);
  Update(*tile);
  CHECK(tile->indoorAnimStencilStateSetup());
  CHECK(MaskVisible(*tile));
  CHECK(MaskStencil(*tile).get() ==
        shared().writeIndoorAnimStencilForTileCoords(*tile->coords()).get());
  CHECK(StrokeStencil(*tile).get() ==
        shared().checkIndoorAnimStencilForTileCoords(*tile->coords()).get());
  // Fade 0 with the animation stencil set up triggers the first step: the states clear and the
  // mask hides.
  tile->setFadeState(0);
  Update(*tile);
  CHECK_FALSE(tile->indoorAnimStencilStateSetup());
  CHECK_FALSE(MaskVisible(*tile));
  CHECK(StrokeStencil(*tile) == nullptr);
}

TEST_CASE_FIXTURE(CityFixture, "A raised indoor tile lifts its groups and mask by its offset") {
  auto tile = BuildWithEntities(KRVTileTypeBase(), KRVGLUWFVectorTile::kFlagIndoorShadow,
                                IndoorID(0x11, 0xA1));
  // The shadow flag marks the level as raised, with a positive offset and the tile stencil on its
  // footprint.
  CHECK(tile->indoorElevation() == 1);
  CHECK(tile->needTileStencilOnIndoorFootprint());
  Update(*tile);
  REQUIRE(tile->totalZOffset() > 0);
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(64, 64, 1.0f);
  auto camera = MakeReffed<krvcore::vector::Camera>(
      target, krvcore::vector::CameraPosition(tile->coords()->center2D(), kZoom, 0, 0, 0));
  auto transform = krvcore::math::Matrix4f::Identity();
  // A translation along x shows that the lift keeps the rest of the transform.
  transform.at(0, 3) = 0.25f;
  tile->applyTransform(transform, camera);
  const auto lifted = tile->tileMaskEntity()->Transform();
  CHECK(lifted.at(0, 3) == 0.25f);
  // applyTransform puts the total offset divided by the eye height in row 2, column 3.
  CHECK(lifted.at(2, 3) == doctest::Approx(tile->totalZOffset() / camera->eye_height()));
}

namespace {

// Draws a tile through a tile bin and a map camera looking straight down at a point.
struct Scene {
  // A square framebuffer of this many pixels.
  static constexpr int kSize = 64;
  platform::ManualTimeScope time{0, 1};
  krvcore::renderer::ios::KRVx_Time clock;
  // The bin's pass order puts the mask's stencil writes before the low pass that tests them.
  krvcore::vector::KRVVectorTileRenderBin* bin = new krvcore::vector::KRVVectorTileRenderBin(
      {passes::kPassIDTileStencil, passes::kPassIDLow});
  krvcore::renderer::EntityRenderer renderer{&clock, false, {bin}};
  reffed_ptr<krvcore::vector::Camera> camera;

  Scene(Point2D target, float zoom) {
    auto renderTarget = MakeReffed<krvcore::renderer::RenderTarget>(kSize, kSize, 1.0f);
    // As the map view sets its target up.
    renderTarget->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    renderTarget->set_depth_test_enabled(false);
    camera = MakeReffed<krvcore::vector::Camera>(
        renderTarget, krvcore::vector::CameraPosition(target, zoom, 0, 0, 0),
        std::vector<krvcore::renderer::PassID>{passes::kPassIDTileStencil, passes::kPassIDLow});
    renderer.AddCamera(camera);
  }

  // One frame in which the tile is updated, transformed and (when asked) added.
  void Frame(const std::shared_ptr<KRVGLUWFVectorTile>& tile, bool add) {
    // The behavior runs inside Draw, so the update and transform use the same camera as the frame.
    auto step = MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
        "tile", [this, tile, add](krvcore::renderer::EntityRenderer* r) {
          tile->updateRenderer(r, nullptr, nullptr, kZoom, 0, nullptr, false);
          tile->applyTransform(
              vector_tile_test::TileUnitsTransform(*tile->coords(), *camera), camera);
          if (add) tile->addToRenderer(r, nullptr, false);
          return true;
        });
    renderer.AddBehavior(step);
    renderer.Draw(true);
  }
};

}  // namespace

TEST_CASE_FIXTURE(CityFixture, "The tile mask keeps a road that leaves the tile inside it") {
  auto tile = BuildWithEntities(KRVTileTypeBase());
  const auto& coords = *tile->coords();
  // The tile's width in world units at kZoom.
  const int32_t size = KRVx_kModel_WorldWidth >> kZoom;
  // Looking at the tile's west edge, half way up: the road runs from the left of the view into
  // the tile on the right.
  Scene scene({coords.southwestX(), coords.southwestY() + size / 2}, kZoom + 2.0f);
  ScopedRenderFramebuffer framebuffer(context.state(), Scene::kSize, Scene::kSize);
  auto red = [](int x) { return Pixel(x, Scene::kSize / 2)[0] > 200; };
  // The park lies 48 to 112 units (12 to 28 pixels) north of the road, 64 units each side of
  // the edge; rows count from the top of the framebuffer or from its bottom.
  auto green = [](int x) {
    int rows = 0;
    for (int y = 0; y < Scene::kSize; ++y) rows += Pixel(x, y)[1] > 200 ? 1 : 0;
    return rows;
  };
  auto clear = [&] {
    context.state()->ClearColor({0, 0, 0, 0});
    context.state()->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  };

  clear();
  scene.Frame(tile, true);
  CHECK(tile->hasBeenDisplayed());
  // The road is red inside the tile at column 48 and masked out at column 16.
  CHECK(red(Scene::kSize * 3 / 4));
  CHECK_FALSE(red(Scene::kSize / 4));
  // About 16 rows of park show inside the tile, none outside it.
  CHECK(std::abs(green(Scene::kSize / 2 + 8) - 16) <= 1);
  CHECK(green(Scene::kSize / 2 - 8) == 0);

  // A lifted tile draws without the tile stencil, so the road shows on both sides.
  tile->setVerticalOffset(1.0f);
  clear();
  // The tile is already in the renderer, so this frame only updates and transforms it.
  scene.Frame(tile, false);
  CHECK(red(Scene::kSize * 3 / 4));
  CHECK(red(Scene::kSize / 4));
  CHECK(green(Scene::kSize / 2 - 8) > 0);
}

namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

std::shared_ptr<KRVx_TVBCAreaRenderOp> LevelBackground(int32_t styleIndex, int32_t grade,
                                                       Local low, Local high) {
  // A stroked area flagged as an indoor level background, with its z grade set.
  auto op = AreaOp(styleIndex, low, high);
  op->setIsStroked(true);
  op->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(true));
  op->setZGrade(grade);
  return op;
}

// Two level backgrounds on plane 2 (grades 5 and 3) and one on plane 3 (grade 1).
std::shared_ptr<KRVVectorTile> LevelTile(int32_t zoom = kZoom) {
  auto message = Message();
  message->coords()->setZoom(zoom);
  // Scaling x and y by the zoom difference keeps the tile over the same ground at a finer zoom.
  message->coords()->setX(kX << (zoom - kZoom));
  message->coords()->setY(kY << (zoom - kZoom));
  message->multiZoomStyleTableArray()->addObject(AreaStyle(105, 0xFF404040, 2));
  message->multiZoomStyleTableArray()->addObject(AreaStyle(106, 0xFF404040, 3));
  auto areas = message->areaGroup()->areaOpArray();
  areas->addObject(LevelBackground(5, 5, {100, 100}, {900, 900}));
  areas->addObject(LevelBackground(5, 3, {1000, 100}, {1900, 900}));
  areas->addObject(LevelBackground(6, 1, {2000, 100}, {2900, 900}));
  return Read(*message);
}

}  // namespace

TEST_CASE_FIXTURE(CityFixture, "An indoor level draws its stencil or shadow area below itself") {
  const IndoorID level(0x11, 0xA1);
  auto model = LevelTile();
  REQUIRE(model);
  auto below = Build(model, KRVGLUWFVectorTile::kFlagIndoorStencil, 0, level);
  auto above = Build(model, KRVGLUWFVectorTile::kFlagIndoorShadow, 0, level);
  // One bound for each of the three level backgrounds.
  REQUIRE(below->indoorBounds().size() == 3);
  below->buildEntitiesWithTileResources(resources);
  above->buildEntitiesWithTileResources(resources);
  for (const auto& tile : {below, above}) {
    auto* group = dynamic_cast<krvcore::vector::GLAreaGroup*>(tile->stencilGroup().get());
    REQUIRE(group);
    REQUIRE_FALSE(group->entities().empty());
    // The lowest plane, one grade below the lowest grade on it (the group numbers its own
    // entities inside that).
    const auto& ordering = group->entities()[0]->z_ordering();
    CHECK(ordering.zoom == kZoom);
    CHECK(ordering.plane == 2);
    // Lowest plane 2, lowest grade on it 3, so grade 3 - 1 = 2.
    CHECK(ordering.grade == 2);
  }
  // Only a level above the ground tests the tile stencil on its footprint.
  auto stencilOf = [](const KRVGLUWFVectorTile& tile) {
    auto* group = static_cast<krvcore::vector::GLAreaGroup*>(tile.stencilGroup().get());
    return group->entities()[0]->State(kEntityStateStencil, passes::kPassIDLow);
  };
  // Before any update, the underground area tests nothing, while the raised one tests the tile
  // stencil from the build.
  CHECK(stencilOf(*below) == nullptr);
  CHECK(stencilOf(*above).get() == shared().checkTileStencilForTileCoords(*above->coords()).get());
  // Below the ground the area writes the indoor bit the other groups test.
  Update(*below);
  // The first update takes the underground level below zero, and updateIndoorStencil gives the
  // area the indoor write state.
  CHECK(stencilOf(*below).get() == shared().writeIndoorStencilState().get());

  // Base-map labels stay off an underground level.
  REQUIRE(below->baseLabelExcludedRegion());
  const auto inside = WorldOf(*below->coords(), {500, 500});
  // (500, 500) lies inside the first background; (500, 2000) lies in none of them.
  CHECK(below->baseLabelExcludedRegion()->ContainsPoint(inside));
  CHECK_FALSE(below->baseLabelExcludedRegion()->ContainsPoint(WorldOf(*below->coords(), {500, 2000})));
  CHECK(above->baseLabelExcludedRegion() == nullptr);

  SUBCASE("an indoor tile without drawable features is empty; an outdoor one never is") {
    auto bare = Read(*Message());
    CHECK(Build(bare, 0, 0, level)->isEmpty());
    CHECK_FALSE(Build(bare)->isEmpty());
    CHECK_FALSE(below->isEmpty());
  }
}

TEST_CASE("Extruded buildings over an indoor map's footprint are drawn as indoor buildings") {
  // Zoom 17: the tile checks for overlaps.
  auto message = TileMessage(17, kX << 3, kY << 3);
  message->multiZoomStyleTableArray()->addObject(AreaStyle(100, kGreen));
  message->multiZoomStyleTableArray()->addObject(VolumeStyle(103, 0xFF808080));
  // A triangular footprint: its rectangle reaches (1000, 1000), its area does not.
  auto footprint = KRVx_TVBCAreaRenderOp::message();
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(vector_tile_test::VarIntPoints({{0, 0}, {1000, 0}, {0, 1000}}));
  for (int32_t i : {0, 1, 2}) polygon->triangleIndexArray()->addInt32(i);
  footprint->setPolygon(polygon);
  footprint->setMultiZoomStyleIndex(0);
  auto building = KRVx_TVINDIndoorBuildingProto::message();
  building->setId_p("0x11:0x22");
  footprint->setExtension(Ext::indoorBuildingMetadata(), building);
  message->areaGroup()->areaOpArray()->addObject(footprint);
  auto volumes = message->volumeGroup()->volumeOpArray();
  volumes->addObject(BuildingOp(1, {100, 100}, {200, 200}, 0, 40));  // on the footprint
  volumes->addObject(BuildingOp(1, {800, 800}, {900, 900}, 0, 40));  // in its corner, off it
  volumes->addObject(BuildingOp(1, {2000, 2000}, {2100, 2100}, 0, 40));  // far away
  auto model = Read(*message);
  REQUIRE(model);
  // The building's lowest x in world units, which the checks compute as origin + local x × unit.
  auto minX = [](const KRVFeaturePtr& f) {
    return static_cast<const KRVBuilding&>(*f).indexedTriangleList().BoundingRectangle().low().x;
  };
  const int32_t origin = model->coords()->southwestX();
  const int32_t unit = 1 << model->coords()->scaleShift();

  auto tile = Build(model);
  // Only the building on the triangle becomes an indoor building; the corner one and the far one
  // stay regular, in their original order.
  REQUIRE(tile->featureData().indoor_buildings->size() == 1);
  CHECK(minX(tile->featureData().indoor_buildings->front()) == origin + 100 * unit);
  REQUIRE(tile->featureData().buildings->size() == 2);
  CHECK(minX((*tile->featureData().buildings)[0]) == origin + 800 * unit);
  CHECK(minX((*tile->featureData().buildings)[1]) == origin + 2000 * unit);

  // At zoom 16 nothing is checked.
  message->coords()->setZoom(16);
  message->coords()->setX(kX << 2);
  message->coords()->setY(kY << 2);
  // At zoom 16 all three volumes stay regular buildings.
  CHECK(Build(Read(*message))->featureData().buildings->size() == 3);
  // The no-buildings flag leaves an empty list.
  CHECK(Build(model, KRVGLUWFVectorTile::kFlagNoBuildings)->featureData().buildings->empty());
}

TEST_CASE_FIXTURE(CityFixture, "Indoor level outlines from zoom 18, shown for the focused level") {
  const IndoorID level(0x11, 0xA1);
  const IndoorID other(0x11, 0xB2);
  auto outlines = [&](int32_t zoom, uint32_t flags) {
    auto tile = Build(LevelTile(zoom), flags, 0, level);
    tile->buildEntitiesWithTileResources(resources);
    return tile;
  };
  // At zoom 17 no outlines are built.
  CHECK(outlines(17, 0)->indoorLevelOutlines().empty());
  struct Case {
    uint32_t flags;
    krvcore::renderer::PassID pass;
  };
  for (const auto& c : {Case{0, passes::kPassIDHigh},
                        Case{KRVGLUWFVectorTile::kFlagOverlayMode, passes::kPassIDOverlay}}) {
    auto tile = outlines(18, c.flags);
    REQUIRE(tile->indoorLevelOutlines().size() == 1);
    const auto& group = tile->indoorLevelOutlines()[0];
    // Also drawn with the layered groups, after them.
    CHECK(tile->layeredGroups().back().get() == group.get());
    REQUIRE_FALSE(group->entities().empty());
    const auto& entity = group->entities()[0];
    CHECK(entity->GetPasses() == std::vector<krvcore::renderer::PassID>{c.pass});

    auto focus = [&](const IndoorID* id) {
      tile->updateRenderer(nullptr, nullptr, nullptr, 18, 0, id, false);
      return entity->IsVisible(c.pass);
    };
    // Only focus on this tile's own level shows the outlines; another level or a null focus hides
    // them.
    CHECK_FALSE(focus(&other));
    CHECK(focus(&level));
    CHECK_FALSE(focus(nullptr));
  }
}

namespace {

constexpr uint32_t kSea = 0xFF2040A0;

// The city tile at other coordinates, under a sea of `seaColor` on the lowest plane from `low`
// to `high`; `extra` adds to the message.
std::shared_ptr<KRVVectorTile> SeaTile(
    int32_t zoom, int32_t x, int32_t y, uint32_t seaColor = kSea, Local low = {0, 0},
    Local high = {kTileUnits, kTileUnits},
    const std::function<void(KRVx_TVBCClientVectorTile&)>& extra = nullptr) {
  auto message = CityMessage();
  message->coords()->setZoom(zoom);
  message->coords()->setX(x);
  message->coords()->setY(y);
  // Style index 5, after the five styles from Message(), on plane -1.
  message->multiZoomStyleTableArray()->addObject(AreaStyle(107, seaColor, -1));  // style 5
  message->areaGroup()->areaOpArray()->addObject(AreaOp(5, low, high));
  if (extra) extra(*message);
  return Read(*message);
}

std::vector<std::array<uint8_t, 4>> AllPixels(int size) {
  std::vector<std::array<uint8_t, 4>> pixels;
  // Row-major order: the pixel at (x, y) has index y × size + x.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) pixels.push_back(Pixel(x, y));
  }
  return pixels;
}

}  // namespace

TEST_CASE_FIXTURE(CityFixture, "Which area a tile may draw with its mask") {
  struct Case {
    const char* name;
    uint32_t color;
    Local low, high;
    std::function<void(KRVx_TVBCClientVectorTile&)> extra;
    bool found;
  };
  // Only the first case yields a background fill; in every case the fold follows whether the fill
  // was found.
  const Case cases[] = {
      {"an opaque sea over the whole tile", kSea, {0, 0}, {kTileUnits, kTileUnits}, nullptr,
       true},
      {"a translucent sea", 0x802040A0, {0, 0}, {kTileUnits, kTileUnits}, nullptr, false},
      {"a sea past the tile's edges", kSea, {-64, -64}, {kTileUnits + 64, kTileUnits + 64},
       nullptr, false},
      {"a sea over half the tile", kSea, {0, 0}, {kTileUnits, kMiddle}, nullptr, false},
      {"an area on a lower plane", kSea, {0, 0}, {kTileUnits, kTileUnits},
       [](KRVx_TVBCClientVectorTile& m) {
         m.multiZoomStyleTableArray()->addObject(AreaStyle(108, kRed, -2));
         m.areaGroup()->areaOpArray()->addObject(AreaOp(6, {10, 10}, {20, 20}));
       },
       false},
      {"another area beside it on its plane", kSea, {0, 0}, {kTileUnits, kTileUnits},
       [](KRVx_TVBCClientVectorTile& m) {
         m.areaGroup()->areaOpArray()->addObject(AreaOp(5, {10, 10}, {20, 20}));
       },
       false},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    auto tile = Build(SeaTile(kZoom, kX, kY, c.color, c.low, c.high, c.extra));
    tile->buildEntitiesWithTileResources(resources);
    CHECK((tile->backgroundFill() != nullptr) == c.found);
    // Nothing else blocks a fold here, so folded equals found.
    tile->setMayFoldBackgroundIntoMask(true);
    CHECK(tile->backgroundFolded() == c.found);
  }
}

TEST_CASE_FIXTURE(CityFixture, "A mask that draws the tile's background leaves every pixel as it was") {
  auto tile = Build(SeaTile(kZoom, kX, kY));
  tile->buildEntitiesWithTileResources(resources);
  REQUIRE(tile->backgroundFill());
  const auto& coords = *tile->coords();
  const int32_t size = KRVx_kModel_WorldWidth >> kZoom;
  // The tile's west edge half way up: outside the tile on the left, the road clipped there.
  Scene scene({coords.southwestX(), coords.southwestY() + size / 2}, kZoom + 2.0f);
  ScopedRenderFramebuffer framebuffer(context.state(), Scene::kSize, Scene::kSize);
  // Each frame starts from the target's clear colour, black.
  auto frame = [&](bool add) {
    scene.Frame(tile, add);
    return AllPixels(Scene::kSize);
  };
  const auto fill = [&] { return tile->backgroundFill()->IsVisible(passes::kPassIDLow); };
  const auto maskColor = [&] {
    // True once the fold has cleared the mask's colour-mask state.
    return tile->tileMaskEntity()->State(krvcore::renderer::kEntityStateColorMask,
                                         passes::kPassIDTileStencil) == nullptr;
  };

  const auto drawn = frame(true);
  CHECK(fill());
  CHECK_FALSE(maskColor());
  // The sea shows inside the tile, the clear colour outside.
  const auto at = [&](int x, int y) { return drawn[static_cast<size_t>(y * Scene::kSize + x)]; };
  // Pixels right of the centre lie in the tile and carry the sea; those on the left stay at the
  // clear colour.
  CHECK(at(60, 20)[2] == 0xA0);
  CHECK(at(4, 20)[2] == 0);
  CHECK(at(36, 44)[1] == 0xFF);

  tile->setMayFoldBackgroundIntoMask(true);
  CHECK(tile->backgroundFolded());
  CHECK_FALSE(fill());
  CHECK(maskColor());
  // Folded, the mask paints the sea itself and the frame is identical pixel for pixel.
  CHECK(frame(false) == drawn);

  // A fading tile blends its sea: the fill draws itself again until the fade ends.
  tile->setFadeState(1);
  // Fade 1 unfolds at once through setFadeState; fade 0 folds again.
  CHECK_FALSE(tile->backgroundFolded());
  CHECK(fill());
  CHECK_FALSE(maskColor());
  tile->setFadeState(0);
  CHECK(tile->backgroundFolded());
  // So does a lifted tile, which draws without its mask.
  tile->setVerticalOffset(1.0f);
  // The offset takes effect only in updateRenderer, which suppresses the tile stencil and so
  // prevents the fold.
  Update(*tile);
  CHECK_FALSE(tile->backgroundFolded());
  tile->setVerticalOffset(0);
  Update(*tile);
  CHECK(tile->backgroundFolded());
  CHECK(frame(false) == drawn);

  // Withdrawing permission shows the fill again with the same pixels.
  tile->setMayFoldBackgroundIntoMask(false);
  CHECK_FALSE(tile->backgroundFolded());
  CHECK(fill());
  CHECK(frame(false) == drawn);
}

TEST_CASE_FIXTURE(CityFixture, "Tiles over the same ground keep their backgrounds apart") {
  // The parity of (x, y, zoom) picks a tile's stencil value: kX is even, kY odd, kZoom even.
  struct Case {
    const char* name;
    int32_t zoom, x, y;
    bool tileFolds, otherFolds;
  };
  // A neighbour lets both tiles fold; a finer tile over the same ground folds alone unless it
  // shares the coarse tile's stencil value two levels down, in which case neither folds.
  const Case cases[] = {
      {"a neighbour", kZoom, kX + 1, kY, true, true},
      {"a finer tile inside it", kZoom + 1, 2 * kX, 2 * kY, false, true},
      {"a tile two levels finer of another stencil value", kZoom + 2, 4 * kX, 4 * kY, false,
       true},
      {"a tile two levels finer of the same stencil value", kZoom + 2, 4 * kX, 4 * kY + 1, false,
       false},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    auto tile = Build(SeaTile(kZoom, kX, kY));
    auto other = Build(SeaTile(c.zoom, c.x, c.y));
    tile->buildEntitiesWithTileResources(resources);
    other->buildEntitiesWithTileResources(resources);
    AllowBackgroundFolds({tile, other});
    CHECK(tile->backgroundFolded() == c.tileFolds);
    CHECK(other->backgroundFolded() == c.otherFolds);
    // Alone, the coarse tile folds again.
    AllowBackgroundFolds({tile});
    CHECK(tile->backgroundFolded());
  }

  // A tile whose features leave its mask (lifted) may draw over any background.
  auto tile = Build(SeaTile(kZoom, kX, kY));
  auto lifted = Build(SeaTile(kZoom, kX + 8, kY));
  tile->buildEntitiesWithTileResources(resources);
  lifted->buildEntitiesWithTileResources(resources);
  // Lifting suppresses the tile stencil, so the lifted tile cannot fold, and it also stops the
  // other tile from folding.
  lifted->setVerticalOffset(1.0f);
  Update(*lifted);
  AllowBackgroundFolds({tile, lifted});
  CHECK_FALSE(tile->backgroundFolded());
  CHECK_FALSE(lifted->backgroundFolded());
}

}  // namespace gl_uwf_vector_tile_cases
