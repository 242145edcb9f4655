/*
 * Checks how an entity takes and gives back uses of its per-pass states and vertex data, including
 * rollback when one fails partway, how replacing or clearing a state while in use moves the use,
 * and the per-pass lookups for passes, matrices and visibility. Each subcase starts from an entity
 * with vertex data on two passes and one blend state shared by both.
 */
#include "renderer/entity.h"

#include <doctest/doctest.h>

#include "renderer/renderer_test_doubles.h"

namespace krvcore::renderer {
namespace {

using renderer_test::RecordingState;
using renderer_test::RecordingVertexData;

// Pass IDs are pointers; three separate arrays give three distinct keys.
const char kP1[] = "kP1";
const char kP2[] = "kP2";
const char kP3[] = "kP3";

TEST_CASE("Entity uses cascade to its states and vertex data") {
  auto entity = base::MakeReffed<Entity>();
  auto blend = base::MakeReffed<RecordingState>(kEntityStateBlend, "blend", nullptr);
  auto data1 = base::MakeReffed<RecordingVertexData>("1", nullptr);
  auto data2 = base::MakeReffed<RecordingVertexData>("2", nullptr);
  entity->SetVertexData(data1, kP1);
  entity->SetVertexData(data2, kP2);
  entity->SetState(blend, kP1);
  entity->SetState(blend, kP2);
  CHECK(blend->use_count() == 0);  // nothing is taken before the entity is used

  SUBCASE("first use takes one use per entity pass, last release frees all") {
    REQUIRE(entity->UsingRef());
    // The one blend object sits in both passes, so it holds one use per pass, 2 in all, yet it is
    // created only once.
    CHECK(blend->use_count() == 2);
    CHECK(data1->use_count() == 1);
    CHECK(blend->created == 1);
    entity->UsingUnref();
    CHECK(blend->use_count() == 0);
    CHECK(blend->freed == 1);
    CHECK(data2->frees == 1);
  }
  SUBCASE("a failure on the second of three passes gives back exactly what was taken") {
    auto data3 = base::MakeReffed<RecordingVertexData>("3", nullptr);
    entity->SetVertexData(data3, kP3);
    data2->set_fail(true);
    // Vertex data are taken before any state: with data2 failing, data1 is given back and blend is
    // never created.
    CHECK_FALSE(entity->UsingRef());
    CHECK(entity->use_count() == 0);
    for (auto* d : {data1.get(), data2.get(), data3.get()}) CHECK(d->use_count() == 0);
    // Every upload of data1 is matched by a free.
    CHECK(data1->frees == data1->uploads);
    CHECK(blend->use_count() == 0);
    CHECK(blend->created == 0);
  }
  SUBCASE("a failing state gives back the vertex data and the earlier states") {
    auto shader = base::MakeReffed<RecordingState>(kEntityStateShader, "shader", nullptr);
    shader->set_fail(true);
    entity->SetState(shader, kP2);
    CHECK_FALSE(entity->UsingRef());
    CHECK(blend->use_count() == 0);
    CHECK(blend->freed == blend->created);
    CHECK(data1->use_count() == 0);
  }
  SUBCASE("replacing a state while in use hands the use over") {
    REQUIRE(entity->UsingRef());
    auto other = base::MakeReffed<RecordingState>(kEntityStateBlend, "other", nullptr);
    // Swapping blend for other in kP1 moves one use: blend keeps only its kP2 use.
    CHECK(entity->SetState(other, kP1));
    CHECK(blend->use_count() == 1);
    CHECK(other->use_count() == 1);
    // The same object again: its only use is given up and taken again.
    CHECK(entity->SetState(other, kP1));
    CHECK(other->use_count() == 1);
    CHECK(other->created == 2);
    CHECK(other->freed == 1);
    auto broken = base::MakeReffed<RecordingState>(kEntityStateBlend, "broken", nullptr);
    broken->set_fail(true);
    // A replacement that fails leaves the slot empty and still gives up the state it replaced.
    CHECK_FALSE(entity->SetState(broken, kP1));
    CHECK(entity->State(kEntityStateBlend, kP1) == nullptr);
    CHECK(other->use_count() == 0);
    // Clearing the kP2 slot releases blend's last use.
    entity->ClearState(kEntityStateBlend, kP2);
    CHECK(blend->use_count() == 0);
    entity->UsingUnref();
    CHECK(data1->use_count() == 0);
  }
  SUBCASE("a use nobody took is not given up") {
    // An unref without a matching UsingRef changes no counts and frees nothing.
    entity->UsingUnref();
    CHECK(entity->use_count() == 0);
    CHECK(data1->frees == 0);
  }
}

TEST_CASE("Entity passes and cached matrices") {
  auto entity = base::MakeReffed<Entity>();
  // Pointers that compare in the opposite order of first use.
  const char* later = std::less<PassID>()(kP1, kP2) ? kP2 : kP1;
  const char* earlier = std::less<PassID>()(kP1, kP2) ? kP1 : kP2;
  entity->FindOrCreatePassInfo(later);
  entity->FindOrCreatePassInfo(earlier);
  CHECK(entity->GetPasses() == std::vector<PassID>{later, earlier});
  // A pass never created falls back to an identity matrix, version 0 and not visible.
  CHECK(entity->MVPMatrix(kP3) == math::Matrix4f::Identity());
  CHECK(entity->CameraVPVersion(kP3) == 0);
  CHECK_FALSE(entity->ShouldDraw(kP1));  // no vertex data
  entity->SetVertexData(base::MakeReffed<RecordingVertexData>("d", nullptr), kP1);
  CHECK(entity->ShouldDraw(kP1));
  entity->SetVisibility(kP1, false);
  CHECK_FALSE(entity->ShouldDraw(kP1));
  CHECK_FALSE(entity->IsVisible(kP3));
}

TEST_CASE("Entity state text names the slot") {
  auto state = base::MakeReffed<RecordingState>(kEntityStateColorMask, "m", nullptr);
  CHECK(state->StringValue() == "<EntityState (subclass): state=ColorMask>");
  // 12 is one past the last slot.
  CHECK(std::string(EntityState::DisplayName(12)) == "UnknownEntityState");
  CHECK(base::MakeReffed<Entity>()->StringValue() == "<Entity>");
}

}  // namespace
}  // namespace krvcore::renderer
