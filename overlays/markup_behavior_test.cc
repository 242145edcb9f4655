// The markup behaviour's commits on a real renderer over the map's bins: operations apply in
// call order, tap items are handed over after the frame, instances update when the camera moves
// and once after it stops, and only when they need it do they rebuild.

#include "overlays/markup_behavior.h"

#include <doctest/doctest.h>

#include <memory>
#include <vector>

#include "model/krv_polygon_2d.h"
#include "overlays/colored_polyline_instance.h"
#include "overlays/markup_polygon_instance.h"
#include "overlays/markup_tap_item.h"
#include "overlays/markup_test_support.h"
#include "renderer/entity_renderer.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::CameraPosition;
using krvcore::vector::KRVMarkupPolygonInstance;
using markup_testing::MarkupRenderer;
using markup_testing::TapPair;

constexpr Point2D kCenter = markup_testing::kTestTarget;

reffed_ptr<KRVMarkupPolygonInstance> Square(uint64_t id, bool tappable, int32_t half = 5000) {
  auto polygon = KRVPolygon2D::polygonForPoints(
      {{kCenter.x - half, kCenter.y - half}, {kCenter.x + half, kCenter.y - half},
       {kCenter.x + half, kCenter.y + half}, {kCenter.x - half, kCenter.y + half}});
  auto style = KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor({1, 0, 0, 1}), nullptr);
  auto tap = tappable ? std::make_shared<KRVMarkupPolygonTapItem>(polygon, id, nullptr) : nullptr;
  return MakeReffed<KRVMarkupPolygonInstance>(polygon, style,
                                              krvcore::vector::kGeometryScaleModeFixed, id, tap,
                                              0x80000000u);
}

TEST_CASE_FIXTURE(MarkupRenderer, "Add and remove before a frame draw nothing") {
  auto square = Square(1, true);
  behavior->AddInstance(square);
  behavior->RemoveInstance(1);
  CHECK(taps.empty());  // nothing is handed over before the frame
  Frame();
  CHECK(square->entities().empty());
  CHECK(behavior->GetInstances().empty());
  CHECK(taps == std::vector<TapPair>{{nullptr, square->tapItem()}, {square->tapItem(), nullptr}});
}

TEST_CASE_FIXTURE(MarkupRenderer, "Replacing, removing and clearing in call order") {
  auto first = Square(1, true);
  behavior->AddInstance(first);
  Frame();
  REQUIRE(first->entities().size() == 1);
  const auto firstFill = first->entities()[0];
  CHECK(InBin(firstFill));
  taps.clear();

  SUBCASE("clear then add leaves only the added item") {
    auto second = Square(2, true);
    behavior->ClearInstances();
    behavior->AddInstance(second);
    Frame();
    REQUIRE(behavior->GetInstances().size() == 1);
    CHECK(behavior->GetInstances()[0] == second);
    CHECK_FALSE(InBin(firstFill));
    REQUIRE(second->entities().size() == 1);
    CHECK(InBin(second->entities()[0]));
    CHECK(taps == std::vector<TapPair>{{first->tapItem(), nullptr}, {nullptr, second->tapItem()}});
  }
  SUBCASE("a swap replaces the entities in the same commit and the tap item in place") {
    auto replacement = Square(1, true, 8000);
    behavior->SwapInstance(1, replacement);
    Frame();
    CHECK_FALSE(InBin(firstFill));
    REQUIRE(replacement->entities().size() == 1);
    CHECK(InBin(replacement->entities()[0]));
    CHECK(taps == std::vector<TapPair>{{first->tapItem(), replacement->tapItem()}});
  }
  SUBCASE("an untappable replacement takes the tap item away") {
    behavior->SwapInstance(1, Square(1, false));
    Frame();
    CHECK(taps == std::vector<TapPair>{{first->tapItem(), nullptr}});
  }
  SUBCASE("unknown ids: a removal does nothing, a swap adds") {
    behavior->RemoveInstance(42);
    behavior->SwapInstance(43, Square(43, false));
    Frame();
    CHECK(behavior->GetInstances().size() == 2);
    CHECK(InBin(firstFill));
    CHECK(taps.empty());
  }
}

TEST_CASE_FIXTURE(MarkupRenderer, "Redraws follow the camera and the queue") {
  auto square = Square(1, false);
  behavior->AddInstance(square);
  Frame();
  Frame();  // the update one frame after the camera was first seen
  // An empty queue and a still camera ask for nothing.
  CHECK_FALSE(Frame());
  const auto fill = square->entities()[0];
  const auto before = fill->Transform();

  MoveTo({kCenter.x + 3000, kCenter.y}, camera->GetCameraPosition().zoom());
  CHECK(Frame());
  // Panning moves the entity, it does not rebuild it.
  REQUIRE(square->entities().size() == 1);
  CHECK(square->entities()[0] == fill);
  CHECK(fill->Transform().at(0, 3) != before.at(0, 3));
  // Once more after the camera stopped, then quiet again.
  CHECK(Frame());
  CHECK_FALSE(Frame());
  // A new item is a change of its own.
  behavior->AddInstance(Square(2, false));
  CHECK(Frame());
  CHECK_FALSE(Frame());
}

TEST_CASE("A renderer without a markup bin gets no markup entities") {
  platform::ManualTimeScope time;
  renderer_gl_test::ScopedKRVContext context;
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::EntityRenderer renderer{&clock, false, {}};
  auto camera = MakeReffed<krvcore::vector::Camera>(
      MakeReffed<krvcore::renderer::RenderTarget>(320, 480, 1),
      CameraPosition(kCenter, 12, 0, 0, 0));
  auto behavior = MakeReffed<krvcore::vector::KRVMarkupBehavior>(nullptr);
  behavior->SetupRenderer(krvcore::renderer::KRVVectorMap::kPassIDMarkup, &renderer, camera,
                          nullptr, nullptr);
  renderer.AddBehavior(behavior);
  auto square = Square(1, false);
  behavior->AddInstance(square);
  renderer.Draw(false);
  renderer.Draw(false);
  CHECK(square->entities().empty());
  CHECK(behavior->GetInstances().size() == 1);
}

TEST_CASE_FIXTURE(MarkupRenderer, "A mostly hidden line rebuilds clipped while zooming") {
  // A line from the view's centre 200 views to the east: its start is on screen.
  const std::vector<Point2D> points{kCenter, {kCenter.x + 40000000, kCenter.y}};
  const uint32_t red = 0xFF0000FF;
  auto line = MakeReffed<krvcore::vector::ColoredPolylineInstance>(
      points, std::vector<krvcore::vector::ColorSpan>{{{red, red}, 1}}, nullptr, 4, 1, nullptr,
      0x80000000u);
  MoveTo(kCenter, 12);
  behavior->AddInstance(line);
  Frame();
  // The first build sees a new zoom and little of the line: clipped to the view.
  CHECK(line->clipped());
  REQUIRE(line->builtPieces().size() == 1);
  CHECK(line->builtPieces()[0].back().x < 40000000);
  // The next update at the same zoom builds it whole.
  Frame();
  CHECK_FALSE(line->clipped());
  REQUIRE(line->builtPieces().size() == 1);
  CHECK(line->builtPieces()[0].back().x == 40000000);
  const auto whole = line->entities();

  // A pan at fixed zoom rebuilds nothing.
  MoveTo({kCenter.x + 20000, kCenter.y}, 12);
  Frame();
  Frame();
  CHECK(line->entities() == whole);

  // A zoom change with only one end on screen: clipped again, then whole at that zoom.
  MoveTo(kCenter, 13);
  Frame();
  CHECK(line->clipped());
  CHECK(line->entities() != whole);
  CHECK(line->builtPieces()[0].back().x < 40000000);
  Frame();
  CHECK_FALSE(line->clipped());
  CHECK(line->builtPieces()[0].back().x == 40000000);
}

}  // namespace
