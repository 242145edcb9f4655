/*
 * Checks the order KRVVectorMapEntity::Compare gives and the string forms of the z-orders. It then
 * drives KRVVectorTileRenderBin through a fixture whose entities write "draw <label>" to a shared
 * log when drawn, so each test compares that log with the expected draw order. The fixture builds
 * a manual clock, a renderer, an 8 x 8 target and a camera over four passes, and the bin uses the
 * same pass list. LevelBin, level_count and the entities' use_count show how levels are created
 * and deleted and which camera they get.
 */
#include "vector/vector_tile_render_bin.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/renderer_test_doubles.h"
#include "renderer/sorted_render_bin.h"
#include "renderer/vector_map_passes.h"
#include "vector/vector_map_entity.h"

namespace krvcore::vector {
namespace {

using renderer::PassID;
using renderer_test::EventLog;
using renderer_test::RecordingVertexData;
namespace passes = renderer::KRVVectorMap;

// A tile bin over the low, roads, high and one-way-arrow passes with one camera, and map
// entities whose draws are written to a log.
struct TileBinFixture {
  platform::ManualTimeScope time{0, 1};
  renderer::ios::KRVx_Time clock;
  EventLog log;
  renderer::EntityRenderer renderer{&clock, false, {}};
  base::reffed_ptr<renderer::RenderTarget> target =
      base::MakeReffed<renderer::ViewRenderTarget>(8, 8, 1.0f);
  std::vector<PassID> pass_list{passes::kPassIDLow, passes::kPassIDRoads, passes::kPassIDHigh,
                                passes::kPassIDOneWayArrows};
  // Declared after target and pass_list because members initialise in declaration order, and
  // MakeCamera reads both.
  base::reffed_ptr<renderer::Camera3D> camera = MakeCamera();
  KRVVectorTileRenderBin bin{pass_list};

  base::reffed_ptr<renderer::Camera3D> MakeCamera() {
    return base::MakeReffed<renderer::Camera3D>(target, pass_list, 0.1f, 20.f, 1.f);
  }
  base::reffed_ptr<KRVVectorMapEntity> MakeEntity(const std::string& label, ZOrdering order,
                                                  std::vector<PassID> entity_passes) {
    auto entity = base::MakeReffed<KRVVectorMapEntity>(order);
    for (PassID pass : entity_passes) {
      // One vertex data per listed pass, so the entity draws only in those passes.
      entity->SetVertexData(base::MakeReffed<RecordingVertexData>(label, &log), pass);
    }
    return entity;
  }
};

TEST_CASE("Map entity comparison is the z-order, then the address") {
  struct Case {
    ZOrdering low;
    ZOrdering high;
  };
  // Each pair in ascending order: signed zoom, plane and grade; unsigned sublayer and grade
  // position, where 0xFFFFFFFF comes last.
  const Case cases[] = {
      {{13, 9, 9, 9, 9}, {14, 0, 0, 0, 0}},
      {{14, -1, 5, 0, 0}, {14, 0, 0, 0, 0}},
      {{14, 0, -3, 7, 7}, {14, 0, 2, 0, 0}},
      {{14, 0, 0, 1, 0}, {14, 0, 0, 0xFFFFFFFFu, 0}},
      {{14, 0, 0, 0, 5}, {14, 0, 0, 0, 0x80000000u}},
  };
  // Each pair must be strictly ordered in one direction only, which Compare needs to act as a sort
  // order.
  for (const Case& c : cases) {
    INFO(c.low.StringValue(), " < ", c.high.StringValue());
    base::reffed_ptr<renderer::BaseEntity> low = base::MakeReffed<KRVVectorMapEntity>(c.low);
    base::reffed_ptr<renderer::BaseEntity> high = base::MakeReffed<KRVVectorMapEntity>(c.high);
    CHECK(KRVVectorMapEntity::Compare(low, high));
    CHECK_FALSE(KRVVectorMapEntity::Compare(high, low));
  }
  // Equal keys: the lower address goes first, and an entity never precedes itself.
  base::reffed_ptr<renderer::BaseEntity> a = base::MakeReffed<KRVVectorMapEntity>(ZOrdering{3});
  base::reffed_ptr<renderer::BaseEntity> b = base::MakeReffed<KRVVectorMapEntity>(ZOrdering{3});
  // Equal keys fall back to the address, so the expected result depends on where the two entities
  // were allocated.
  CHECK(KRVVectorMapEntity::Compare(a, b) == (a.get() < b.get()));
  CHECK(KRVVectorMapEntity::Compare(b, a) == (b.get() < a.get()));
  CHECK_FALSE(KRVVectorMapEntity::Compare(a, a));

  // A sublayer of 0xFFFFFFFF prints as s=-1.
  CHECK(ZOrdering{14, -2, 3, 0xFFFFFFFFu, 1}.StringValue() == "<ZOrdering: Z=14 p=-2 g=3 s=-1 w=1>");
  CHECK(PlaneGradeZOrdering{1, 2}.StringValue() == "<PlaneGradeZOrdering: p=1 g=2}>");
  CHECK(PlaneGradeZOrdering{1, 2} < PlaneGradeZOrdering{2, -5});
  CHECK(static_cast<const renderer::BaseEntity&>(*a).StringValue() ==
        "<KRVVectorMapEntity: order=<ZOrdering: Z=3 p=0 g=0 s=0 w=0>>");
}

TEST_CASE_FIXTURE(TileBinFixture, "Tile bin draws every pass of a coarser level first") {
  bin.SetCamera(camera);
  auto roads14 = MakeEntity("roads14", {14}, {passes::kPassIDRoads});
  auto low15 = MakeEntity("low15", {15}, {passes::kPassIDLow});
  auto low14 = MakeEntity("low14", {14, 1}, {passes::kPassIDLow});
  auto arrows14 = MakeEntity("arrows14", {14, -1}, {passes::kPassIDOneWayArrows});
  bin.AddEntity(low15);
  bin.AddEntity(arrows14);
  bin.AddEntity(roads14);
  bin.AddEntity(low14);
  bin.Draw(&renderer);
  // Passes are the outer loop inside a level; levels ascend.
  CHECK(log == EventLog{"draw low14", "draw roads14", "draw arrows14", "draw low15"});
  CHECK(bin.level_count() == 2);
  CHECK(bin.StringValue() ==
        "<KRVVectorTileRenderBin : { kPassIDLow kPassIDRoads kPassIDHigh kPassIDOneWayArrows }>");
}

TEST_CASE_FIXTURE(TileBinFixture, "Tile bin leaves out zooms 0 and 23 and keeps equal keys") {
  bin.SetCamera(camera);
  auto z0 = MakeEntity("z0", {0}, {passes::kPassIDLow});
  auto z23 = MakeEntity("z23", {23}, {passes::kPassIDLow});
  auto z1 = MakeEntity("z1", {1}, {passes::kPassIDLow});
  auto z22 = MakeEntity("z22", {22}, {passes::kPassIDLow});
  bin.AddEntity(z0);
  bin.AddEntity(z23);
  bin.AddEntity(z22);
  bin.AddEntity(z1);
  // A use_count of 0 shows that no level bin holds the rejected entities.
  CHECK(z0->use_count() == 0);
  CHECK(z23->use_count() == 0);
  CHECK(bin.LevelBin(0) == nullptr);
  CHECK(bin.LevelBin(23) == nullptr);

  auto twin_a = MakeEntity("twin_a", {5}, {passes::kPassIDLow});
  auto twin_b = MakeEntity("twin_b", {5}, {passes::kPassIDLow});
  bin.AddEntity(twin_a);
  bin.AddEntity(twin_b);
  REQUIRE(bin.LevelBin(5) != nullptr);
  // Both twins are kept even though their keys are equal, because Compare separates them by
  // address.
  CHECK(bin.LevelBin(5)->entity_count() == 2);
  bin.Draw(&renderer);
  const bool a_first = twin_a.get() < twin_b.get();
  CHECK(log == EventLog{"draw z1", a_first ? "draw twin_a" : "draw twin_b",
                        a_first ? "draw twin_b" : "draw twin_a", "draw z22"});

  // Removing an entity that was never added touches nothing.
  bin.RemoveEntity(z23);
  // The never-added z23 finds no level, so levels 1, 5 and 22 remain.
  CHECK(bin.level_count() == 3);
}

TEST_CASE_FIXTURE(TileBinFixture, "Tile bin levels come and go and keep the camera they got") {
  auto first = MakeEntity("first", {12}, {passes::kPassIDHigh});
  bin.AddEntity(first);
  bin.Draw(&renderer);
  // Draw returns at once without a camera. The level was still created, with no camera.
  CHECK(log.empty());  // no camera, nothing drawn
  CHECK(bin.LevelBin(12)->camera() == nullptr);

  bin.SetCamera(camera);
  CHECK(bin.LevelBin(12)->camera() == camera.get());
  auto second_camera = MakeCamera();
  bin.SetCamera(second_camera);
  CHECK(bin.camera() == second_camera.get());
  // The level keeps the first camera, while the bin itself now reports the second.
  CHECK(bin.LevelBin(12)->camera() == camera.get());

  auto other = MakeEntity("other", {13}, {passes::kPassIDHigh});
  bin.AddEntity(other);
  // A level created after the switch takes the bin's current camera.
  CHECK(bin.LevelBin(13)->camera() == second_camera.get());

  bin.RemoveEntity(first);
  // Removing the only entity of zoom 12 deleted its level.
  CHECK(bin.LevelBin(12) == nullptr);
  CHECK(first->use_count() == 0);
  bin.AddEntity(first);
  REQUIRE(bin.LevelBin(12) != nullptr);
  // Re-adding creates a fresh level, which gets the second camera instead of the first.
  CHECK(bin.LevelBin(12)->camera() == second_camera.get());
  CHECK(first->use_count() == 1);
}

}  // namespace
}  // namespace krvcore::vector
