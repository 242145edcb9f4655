/*
 * Exercises the bins' drawing loop and their bookkeeping of uses. Passes are drawn outermost, and
 * a missing camera draws nothing. Uses stay balanced even when an entity's first use fails. Sorted
 * bins keep one entry per entity in ordering order, whatever the arrival order. Proxy-sorted bins
 * order by keys frozen at annotation, and a camera's use carries through to its target. Entities
 * record their draws per pass into a shared event log.
 */
#include "renderer/render_bin.h"

#include <doctest/doctest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/renderer_test_doubles.h"
#include "renderer/sorted_render_bin.h"

namespace krvcore::renderer {
namespace {

using renderer_test::EventLog;
using renderer_test::RecordingVertexData;

// These are two separate arrays, so their addresses differ and they name two passes.
const char kA[] = "kA";
const char kB[] = "kB";

struct BinFixture {
  platform::ManualTimeScope time{0, 1};
  ios::KRVx_Time clock;
  EventLog log;
  EntityRenderer renderer{&clock, false, {}};
  base::reffed_ptr<RenderTarget> target = base::MakeReffed<ViewRenderTarget>(8, 8, 1.0f);
  base::reffed_ptr<Camera3D> camera =
      base::MakeReffed<Camera3D>(target, std::vector<PassID>{kA, kB}, 0.1f, 20.f, 1.f);

  // Each entity gets vertex data in both passes that logs its label and pass, such as "e1/A", into
  // the fixture's log.
  base::reffed_ptr<Entity> MakeEntity(const std::string& label) {
    auto e = base::MakeReffed<Entity>();
    e->SetVertexData(base::MakeReffed<RecordingVertexData>(label + "/A", &log), kA);
    e->SetVertexData(base::MakeReffed<RecordingVertexData>(label + "/B", &log), kB);
    return e;
  }
};

TEST_CASE_FIXTURE(BinFixture, "Bins draw passes outside and entities inside") {
  OrderedRenderBin bin(std::vector<PassID>{kA, kB});
  auto e1 = MakeEntity("e1");
  auto e2 = MakeEntity("e2");
  bin.AddEntity(e1);
  bin.AddEntity(e2);
  SUBCASE("without a camera nothing is drawn") {
    // No camera was set, so the drawing loop returns before any pass.
    bin.Draw(&renderer);
    CHECK(log.empty());
  }
  SUBCASE("with a camera") {
    bin.SetCamera(camera);
    e1->SetVisibility(kA, false);
    bin.Draw(&renderer);
    // With e1 hidden in kA, pass A draws only e2, then pass B draws both in insertion order.
    CHECK(log == EventLog{"draw e2/A", "draw e1/B", "draw e2/B"});
  }
  SUBCASE("removal by identity, unknown entities ignored") {
    // A fresh entity was never added, so nothing is removed and no use changes.
    bin.RemoveEntity(MakeEntity("stranger"));
    bin.RemoveEntity(e1);
    CHECK(bin.entity_count() == 1);
    CHECK(e1->use_count() == 0);
    CHECK(e2->use_count() == 1);
  }
  CHECK(bin.pass_id_array_string() == "{ kA kB }");
  CHECK(bin.StringValue() == "<OrderedRenderBin: pass_id={ kA kB }>");
}

TEST_CASE_FIXTURE(BinFixture, "An entity whose first use failed leaves the bin balanced") {
  auto e = MakeEntity("e");
  auto* data = static_cast<RecordingVertexData*>(e->GetVertexData(kA).get());
  // From here every use of this data fails, so the entity's use fails too, as the use-count checks
  // show.
  data->set_fail(true);
  SUBCASE("ordered") {
    OrderedRenderBin bin(kA);
    bin.AddEntity(e);
    CHECK(bin.entity_count() == 1);
    CHECK(e->use_count() == 0);
    bin.RemoveEntity(e);
    CHECK(bin.entity_count() == 0);
  }
  SUBCASE("sorted") {
    SortedRenderBin bin(kA);
    bin.AddEntity(e);
    // The failure is cleared before removal, so the closing checks show that removal gave back
    // only the use that add had taken.
    data->set_fail(false);
    bin.RemoveEntity(e);
    CHECK(bin.entity_count() == 0);
  }
  SUBCASE("through the renderer's deferred release") {
    auto* bin = new OrderedRenderBin(kA);
    EntityRenderer own(&clock, false, {bin});
    own.AddEntity(e);
    own.Draw(false);
    data->set_fail(false);  // the renderer's bridging use now succeeds and is given back
    own.RemoveEntity(e);
    own.Draw(false);
    own.Draw(false);
    CHECK(data->frees == data->uploads);
  }
  CHECK(e->use_count() == 0);
  auto* other = static_cast<RecordingVertexData*>(e->GetVertexData(kB).get());
  CHECK(other->frees == other->uploads);
}

TEST_CASE_FIXTURE(BinFixture, "Sorted bins follow their ordering") {
  auto e1 = MakeEntity("e1");
  auto e2 = MakeEntity("e2");
  auto e3 = MakeEntity("e3");
  // The ranks put e2 first, then e3, then e1, unlike the insertion order.
  std::map<const BaseEntity*, int> rank{{e1.get(), 3}, {e2.get(), 1}, {e3.get(), 2}};
  SortedRenderBin bin(kA);
  bin.SetCamera(camera);
  for (auto& e : {e1, e2, e3}) bin.AddEntity(e);
  bin.AddEntity(e1);  // already held: no second entry, no second use
  CHECK(bin.entity_count() == 3);
  CHECK(e1->use_count() == 1);
  bin.SetOrdering(
      [&rank](const base::reffed_ptr<BaseEntity>& a, const base::reffed_ptr<BaseEntity>& b) {
        return rank.at(a.get()) < rank.at(b.get());
      });
  bin.Draw(&renderer);
  CHECK(log == EventLog{"draw e2/A", "draw e3/A", "draw e1/A"});
  CHECK(e2->use_count() == 1);
}

// Arrivals in drawing order take a short path at the end of the set; every other arrival, and
// an entity already held (last, first or in between), must land as a search would place it.
TEST_CASE_FIXTURE(BinFixture, "A sorted bin places entities arriving in any order once each") {
  std::vector<base::reffed_ptr<Entity>> e;
  for (int i = 0; i < 4; ++i) e.push_back(MakeEntity("e" + std::to_string(i)));
  std::map<const BaseEntity*, int> rank;
  for (int i = 0; i < 4; ++i) rank[e[i].get()] = i;
  // Each row is a sequence of indexes into e, with repeats for entities already held.
  const struct {
    const char* name;
    std::vector<int> arrivals;
  } cases[] = {
      {"in order", {0, 1, 2, 3}},
      {"reversed", {3, 2, 1, 0}},
      {"mixed", {2, 0, 3, 1}},
      {"the last again", {0, 1, 2, 3, 3}},
      {"the first and a middle one again", {1, 3, 0, 2, 0, 2}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    log.clear();
    SortedRenderBin bin(kA);
    bin.SetCamera(camera);
    bin.SetOrdering(
        [&rank](const base::reffed_ptr<BaseEntity>& a, const base::reffed_ptr<BaseEntity>& b) {
          return rank.at(a.get()) < rank.at(b.get());
        });
    for (int i : c.arrivals) bin.AddEntity(e[i]);
    CHECK(bin.entity_count() == 4);
    // Repeated arrivals must not take a second use.
    for (const auto& entity : e) CHECK(entity->use_count() == 1);
    bin.Draw(&renderer);
    CHECK(log == EventLog{"draw e0/A", "draw e1/A", "draw e2/A", "draw e3/A"});
  }
  // Each iteration's bin is destroyed at the end of that iteration, giving back every use.
  for (const auto& entity : e) CHECK(entity->use_count() == 0);
}

TEST_CASE_FIXTURE(BinFixture, "Proxy-sorted bins draw in the order of their snapshots") {
  MapProxySortedRenderBin bin(kA);
  bin.SetCamera(camera);
  auto e1 = MakeEntity("e1");
  auto e2 = MakeEntity("e2");
  auto e3 = MakeEntity("e3");
  bin.AnnotateEntityWithProxy(e1, MapProxy{2, 0, 0, e1});
  bin.AnnotateEntityWithProxy(e2, MapProxy{1, 7, 0, e2});
  bin.AnnotateEntityWithProxy(e3, MapProxy{1, 5, 0, e3});
  bin.AnnotateEntityWithProxy(e3, MapProxy{9, 9, 9, e3});  // keeps the first key
  for (auto& e : {e1, e2, e3}) bin.AddEntity(e);
  bin.Draw(&renderer);
  // Tuples compare element by element. e3's {1,5} and e2's {1,7} tie on 1 and split on 5 < 7, and
  // both come before e1's 2.
  CHECK(log == EventLog{"draw e3/A", "draw e2/A", "draw e1/A"});

  auto stranger = MakeEntity("stranger");
  // Without a key the add is refused with an internal error, and no use is taken.
  bin.AddEntity(stranger);
  CHECK(stranger->use_count() == 0);
  bin.RemoveEntity(e3);
  CHECK_FALSE(bin.HasProxy(e3.get()));
  // Removal forgot e3's key, so re-adding it is refused as well; only e1 and e2 remain.
  bin.AddEntity(e3);
  CHECK(bin.entity_count() == 2);
  CHECK(e3->use_count() == 0);
  CHECK(bin.StringValue() == "<ProxySortedRenderBin: pass_id={ kA }>");
}

TEST_CASE_FIXTURE(BinFixture, "A bin holds a use of its camera and through it of the target") {
  auto other_target = base::MakeReffed<ViewRenderTarget>(4, 4, 1.0f);
  auto other = base::MakeReffed<Camera3D>(other_target, std::vector<PassID>{kA}, 0.1f, 2.f, 1.f);
  {
    OrderedRenderBin bin(kA);
    bin.SetCamera(camera);
    // Holding the camera also holds one use of the camera's target.
    CHECK(target->use_count() == 1);
    bin.SetCamera(other);
    CHECK(camera->use_count() == 0);
    CHECK(target->use_count() == 0);
    CHECK(other_target->use_count() == 1);
  }
  // Destroying the bin releases the other camera, and with it that camera's target.
  CHECK(other_target->use_count() == 0);
}

}  // namespace
}  // namespace krvcore::renderer
