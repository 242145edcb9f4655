/*
 * Tests for GLBuildingGroup that build groups from features placed on one zoom-16 tile with the
 * fixture's building styles. They check how features are packed into subsets, which features are
 * left out, how buildings grow when added with animation, how indoor buildings fade, that only the
 * nearest roof of a pixel is drawn, and how the buildings frustum hides or fades subsets. Drawing
 * cases render each frame through a bin that runs the buildings depth pass before the colour pass
 * and then read single pixels back. Pixel checks compare the red channel with the roof colour 211
 * at alpha 160 over black, within 2.
 */
#include "vector/gl_building_group.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/log_sink.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/vector_map_passes.h"
#include "tiles/area.h"
#include "vector/building_test_support.h"
#include "vector/gl_building_group_fade_behavior.h"

namespace gl_building_group_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point3D;
using krvcore::vector::GL3DBuildingGroupSubset;
using krvcore::vector::GLBuildingGroup;
using krvcore::vector::GLExtrudedBuildingGroupSubset;
using vector_group_test::TileView;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// Fixed zoom for the tile and for the style table, so the building styles apply to every feature
// placed here.
constexpr int32_t kZoom = 16;

struct GroupFixture : vector_group_test::ResourcesFixture {
  // Coordinates of a tile near the middle of the zoom-16 grid; every feature and view in the
  // fixture is placed relative to it.
  vector_group_test::TilePlacement place{KRVTileCoords(kZoom, 32768, 32767)};
  std::shared_ptr<KRVStyleTable> styles = vector_group_test::BuildingStyles(kZoom);

  // Builds a group over the fixture tile from the features in their given order; indoor selects
  // whether the group takes part in the indoor zoom fade.
  reffed_ptr<GLBuildingGroup> Group(const std::vector<KRVFeaturePtr>& features,
                                    bool indoor = false) {
    return MakeReffed<GLBuildingGroup>(place.tile, features, *styles, resources, indoor, true);
  }

  // Both building passes in one bin: every depth first, then every colour.
  static krvcore::renderer::OrderedRenderBin* Bin() {
    // Each call makes a new bin, so every TileView gets one of its own.
    return new krvcore::renderer::OrderedRenderBin(std::vector<krvcore::renderer::PassID>{
        passes::kPassIDBuildingsDepth, passes::kPassIDBuildingsColor});
  }
};

// Four mesh vertices at height 0.1 in tile fractions, alternating between y 0.1 and 0.3, for the
// index list {0, 1, 2, 3} or for out-of-range indices.
std::vector<Point3D> Zigzag(const vector_group_test::TilePlacement& place) {
  return {place.At3D(0.1, 0.1, 0.1), place.At3D(0.2, 0.3, 0.1), place.At3D(0.3, 0.1, 0.1),
          place.At3D(0.4, 0.3, 0.1)};
}

// An all-zero RGBA pixel is what the tests treat as nothing drawn there.
bool IsBackground(const std::array<uint8_t, 4>& pixel) {
  return pixel == std::array<uint8_t, 4>{0, 0, 0, 0};
}

}  // namespace

TEST_CASE_FIXTURE(GroupFixture, "Buildings are packed into subsets by kind and 16-bit size") {
  auto flat = place.Mesh(1, Zigzag(place), {{0, 1, 2, 3}}, false);
  auto smooth = place.Mesh(1, Zigzag(place), {{0, 1, 2, 3}}, true);
  SUBCASE("footprints, then flat and smooth meshes") {
    // Expected order: the two footprints share the extruded subset, the two copies of the flat
    // mesh share one 3D subset, and the smooth mesh gets a 3D subset of its own.
    auto group = Group({place.Box(1, 0.1, 0.1, 0.2, 0.2, 0.1), place.Box(2, 0.3, 0.3, 0.4, 0.4, 0.2),
                        flat, flat, smooth});
    const auto& subsets = group->subsets();
    REQUIRE(subsets.size() == 3);
    CHECK(dynamic_cast<GLExtrudedBuildingGroupSubset*>(subsets[0].get())->NumBuildings() == 2);
    auto* flats = dynamic_cast<GL3DBuildingGroupSubset*>(subsets[1].get());
    auto* smooths = dynamic_cast<GL3DBuildingGroupSubset*>(subsets[2].get());
    REQUIRE(flats != nullptr);
    REQUIRE(smooths != nullptr);
    CHECK(flats->NumBuildings() == 2);
    CHECK_FALSE(flats->smooth_shaded());
    CHECK(smooths->smooth_shaded());
  }
  SUBCASE("a footprint past 65,535 indices is left out and the next one still drawn") {
    platform::ScopedLogCapture log;
    // 21,846 triangles over one point's corner: 65,538 roof indices.
    auto huge = place.Building(1, {place.At(0.5, 0.5), place.At(0.6, 0.5), place.At(0.6, 0.6)},
                               std::vector<int>(65538, 0), {0, 1}, 0.1);
    auto small = place.Box(1, 0.1, 0.1, 0.2, 0.2, 0.1);
    // The oversized footprint is tried first and then in the middle: the counts are 1 and 2 kept
    // buildings, so the footprints after it still go into the same subset.
    for (const auto& features : {std::vector<KRVFeaturePtr>{huge, small},
                                 std::vector<KRVFeaturePtr>{small, huge, small}}) {
      auto group = Group(features);
      REQUIRE(group->subsets().size() == 1);
      CHECK(group->subsets()[0]->NumBuildings() == features.size() - 1);
      CHECK(group->dropped_building_count() == 1);
    }
    // A drop builds one log line per group that names the tile's coordinates.
    CHECK(log.contains("Dropped 1 buildings of tile " + place.tile.stringValue()));
  }
  SUBCASE("full subsets are finished and new ones started") {
    // Each box needs 30 fill indices: 2,184 fit a subset, the next starts another.
    std::vector<KRVFeaturePtr> boxes(2185, place.Box(1, 0.1, 0.1, 0.2, 0.2, 0.1));
    auto group = Group(boxes);
    // 2,184 boxes use 65,520 indices; the 2,185th would reach 65,550, which is past 65,535, so it
    // opens a second subset.
    REQUIRE(group->subsets().size() == 2);
    CHECK(group->subsets()[0]->NumBuildings() == 2184);
    CHECK(group->subsets()[1]->NumBuildings() == 1);
  }
  SUBCASE("features whose indices name points they lack are left out, reported once") {
    platform::ScopedLogCapture log;
    // Two points but a wall index of 5, so this one is left out.
    auto wall_past_points = place.Building(1, {place.At(0.5, 0.5), place.At(0.6, 0.5)}, {},
                                           {0, 1, 1, 5}, 0.1);
    // Two points but a roof index of 2, so this one is left out as well.
    auto roof_past_points = place.Building(1, {place.At(0.5, 0.5), place.At(0.6, 0.5)},
                                           {0, 1, 2}, {}, 0.1);
    // The zigzag has points 0 to 3, so an index of 4 is out of range.
    auto mesh_past_points = place.Mesh(1, Zigzag(place), {}, false, {0, 4});
    auto group = Group({wall_past_points, place.Box(1, 0.1, 0.1, 0.2, 0.2, 0.1), roof_past_points,
                        mesh_past_points});
    CHECK(group->dropped_building_count() == 3);
    REQUIRE(group->subsets().size() == 1);
    CHECK(group->subsets()[0]->NumBuildings() == 1);
    const auto lines = log.lines();
    // The three dropped features produce one summary line, not one line per feature.
    CHECK(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Dropped 3 buildings") != std::string::npos;
          }) == 1);
  }
  SUBCASE("a list that starts with neither kind makes no subsets") {
    // An area feature is neither a footprint nor a mesh; as the first feature it stops any subset
    // being made, even for the box that follows it.
    auto area = std::make_shared<KRVArea>(
        KRVRenderOpInfo(0, nullptr, 0, 0), krvcore::model::FeatureID{},
        krvcore::model::IndexedTriangleList2D(std::vector<krvcore::model::Point2D>{}, std::vector<int>{}),
        std::vector<uint16_t>{},
        vector_group_test::StyleID{1, KRVStyleTypeArea}, 0);
    CHECK(Group({area, place.Box(1, 0.1, 0.1, 0.2, 0.2, 0.1)})->subsets().empty());
    CHECK(Group({})->subsets().empty());
  }
}

TEST_CASE_FIXTURE(GroupFixture, "Buildings grow out of the ground over 0.4 s") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  TileView view(place.tile, Bin());
  // Half as high as the eye: from straight above, the roof shows twice as wide as the footprint,
  // so a point of the ground just outside the footprint is hidden by the building once grown.
  const double height = view.camera()->eye_height() / 2 / place.size;
  // The footprint covers 0.4 to 0.6, so the probe at 0.65 is ground that the fully grown roof
  // covers and the flat roof leaves bare.
  auto group = Group({place.Box(1, 0.4, 0.4, 0.6, 0.6, height)});
  REQUIRE(group->subsets().size() == 1);
  const auto& subset = *group->subsets()[0];
  const auto transform = view.TileTransform();
  group->SetTransform(transform, view.camera());
  // How much the fill entity's z scale differs from the tile's, which is the height scale that the
  // group applied.
  auto z_scale = [&] { return subset.fill_entity()->Transform().at(2, 2) / transform.at(2, 2); };
  auto renderer = view.renderer();

  SUBCASE("animated: eased growth, outlines only at full height, then the behaviour ends") {
    group->AddEntitiesToRenderer(renderer, nullptr, true);
    REQUIRE(group->animation_behavior() != nullptr);
    view.Frame(context.state());
    // At the first frame after an animated addition no time has passed, so the building is flat
    // and the ground at 0.65 still shows.
    CHECK(group->height_scale() == 0.0f);
    CHECK(IsBackground(view.PixelAt(0.65, 0.5)));
    CHECK_FALSE(subset.strokes_visible());
    // The roof lies on the ground: its colour, alpha 160 over black.
    CHECK(std::abs(view.PixelAt(0.5, 0.5)[0] - 211 * 160 / 255) <= 2);

    view.time().advanceSeconds(0.1);
    view.Frame(context.state());
    // The values follow 2t² over the first half: 0.1 s is t = 0.25, which gives 0.125; 0.2 s is t
    // = 0.5, which gives 0.5.
    CHECK(group->height_scale() == doctest::Approx(0.125));
    CHECK(z_scale() == doctest::Approx(0.125));
    view.time().advanceSeconds(0.1);
    view.Frame(context.state());
    CHECK(group->height_scale() == doctest::Approx(0.5));
    CHECK_FALSE(subset.strokes_visible());
    // The outline entity is scaled together with the fill even while the strokes are hidden.
    CHECK(subset.outline_entity()->Transform().at(2, 2) == subset.fill_entity()->Transform().at(2, 2));

    view.time().advanceSeconds(0.2);
    view.Frame(context.state());
    CHECK(group->height_scale() == 1.0f);
    CHECK(z_scale() == 1.0f);
    CHECK(subset.strokes_visible());
    CHECK_FALSE(IsBackground(view.PixelAt(0.65, 0.5)));
    // On reaching full height the group lets go of its behaviour, and the renderer has removed it
    // by the next frame.
    CHECK(group->animation_behavior() == nullptr);
    view.Frame(context.state());
    CHECK(renderer->behavior_count() == 0);
  }
  SUBCASE("added without animation: full height and outlines at once") {
    group->AddEntitiesToRenderer(renderer, nullptr, false);
    // With no animation the full height and the strokes are set at once, before any frame, and no
    // behaviour is added.
    CHECK(group->height_scale() == 1.0f);
    CHECK(subset.strokes_visible());
    view.Frame(context.state());
    CHECK(renderer->behavior_count() == 0);
    CHECK_FALSE(IsBackground(view.PixelAt(0.65, 0.5)));
  }
  SUBCASE("removed while growing: the behaviour ends, and the next addition grows from 0") {
    group->AddEntitiesToRenderer(renderer, nullptr, true);
    view.Frame(context.state());
    view.time().advanceSeconds(0.2);
    view.Frame(context.state());
    CHECK(group->height_scale() > 0.0f);
    group->RemoveEntitiesFromRenderer(renderer, nullptr);
    // Removal resets the height to 0 and ends the behaviour, so a later addition starts flat.
    CHECK(group->height_scale() == 0.0f);
    view.Frame(context.state());
    view.Frame(context.state());
    CHECK(renderer->behavior_count() == 0);
    CHECK(IsBackground(view.PixelAt(0.5, 0.5)));

    group->AddEntitiesToRenderer(renderer, nullptr, true);
    view.time().advanceSeconds(0.2);
    view.Frame(context.state());
    // Time that passes before the first frame after an addition is not counted, so the building is
    // still flat.
    CHECK(group->height_scale() == 0.0f);
    // Added again while still growing: the first behaviour is let go and ends by itself.
    group->AddEntitiesToRenderer(renderer, nullptr, true);
    view.Frame(context.state());
    view.Frame(context.state());
    // Only the behaviour of the latest addition remains.
    CHECK(renderer->behavior_count() == 1);
  }
}

TEST_CASE_FIXTURE(GroupFixture, "Buildings with indoor data fade by zoom when indoor maps are on") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  TileView view(place.tile, Bin());
  const auto& map = *resources->resources();
  // One fade behaviour drives both the plain and the fading buildings alpha shader states.
  auto fade = MakeReffed<krvcore::vector::GLBuildingGroupFadeBehavior>(
      std::vector<reffed_ptr<krvcore::renderer::AlphaShaderState>>{
          map.buildingsAlphaShader(), map.buildingsFadingAlphaShader()},
      true);
  fade->SetZoom(18.5f);
  view.renderer()->AddBehavior(fade);
  auto box = place.Box(1, 0.4, 0.4, 0.6, 0.6, 0.01);
  auto indoor = Group({box}, true);
  indoor->SetTransform(view.TileTransform(), view.camera());
  indoor->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state());
  // At zoom 18.5 the behaviour sets the shared buildings alpha to 0.325.
  CHECK(map.buildingsAlphaShader()->alpha() == doctest::Approx(0.325f));
  // The roof's alpha of 160 scaled by 0.325, over black.
  CHECK(std::abs(view.PixelAt(0.5, 0.5)[0] - 211 * 160 * 0.325 / 255) <= 2);

  // A building without indoor data keeps its colour.
  indoor->RemoveEntitiesFromRenderer(view.renderer(), nullptr);
  auto plain = Group({box}, false);
  plain->SetTransform(view.TileTransform(), view.camera());
  plain->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state());
  // The fade behaviour is still on the renderer, yet the roof of a group built without indoor data
  // is drawn at its full alpha.
  CHECK(std::abs(view.PixelAt(0.5, 0.5)[0] - 211 * 160 / 255) <= 2);
}

TEST_CASE_FIXTURE(GroupFixture, "Only the nearest building surface of a pixel is drawn") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  TileView view(place.tile, Bin());
  // Two roofs over the same footprint: the translucent lower one must not show through.
  auto group = Group({place.Box(1, 0.4, 0.4, 0.6, 0.6, 0.02), place.Box(1, 0.4, 0.4, 0.6, 0.6, 0.04)});
  group->SetTransform(view.TileTransform(), view.camera());
  group->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state());
  // If both roofs were blended, the lower one (about 132) would show through the upper and give
  // about 182; the depth pass keeps only the nearer roof, so the value stays at about 132.
  CHECK(std::abs(view.PixelAt(0.5, 0.5)[0] - 211 * 160 / 255) <= 2);
}

TEST_CASE_FIXTURE(GroupFixture, "On tablets the buildings frustum hides and fades buildings") {
  auto group = Group({place.Box(1, 0.4, 0.4, 0.6, 0.6, 0.1)});
  const auto& subset = *group->subsets().at(0);
  SUBCASE("looking straight down: shown without fading") {
    TileView view(place.tile, Bin());
    // The subset flags are set from the camera alone, without adding the group to a renderer.
    group->ApplyBuildingsFrustum(view.camera());
    CHECK(subset.visible());
    CHECK_FALSE(subset.use_fading_shaders());
  }
  SUBCASE("tilted over a tile much larger than the view: shown, fading") {
    // The extra arguments give a tilted view, with the tile larger than the view as the subcase
    // names.
    TileView view(place.tile, Bin(), 0.7, 3);
    group->ApplyBuildingsFrustum(view.camera());
    CHECK(subset.visible());
    CHECK(subset.use_fading_shaders());
  }
  SUBCASE("tilted over another tile far away: hidden") {
    TileView view(KRVTileCoords(kZoom, 100, 100), Bin(), 0.7);
    group->ApplyBuildingsFrustum(view.camera());
    CHECK_FALSE(subset.visible());
    // A hidden subset also hides its fill entity in the colour pass.
    CHECK_FALSE(subset.fill_entity()->IsVisible(passes::kPassIDBuildingsColor));
  }
}

}  // namespace gl_building_group_cases
