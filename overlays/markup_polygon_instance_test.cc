// Polygon markup on a real renderer over the map's bins: shapes of more vertices than 16-bit
// indices name still get their fill and every outline, and what cannot be drawn is logged once.

#include "overlays/markup_polygon_instance.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/krv_polygon_2d.h"
#include "overlays/markup_test_support.h"
#include "platform/foundation/log_sink.h"

namespace markup_polygon_instance_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::KRVMarkupPolygonInstance;
using markup_testing::MarkupRenderer;

constexpr Point2D kCentre = markup_testing::kTestTarget;

// n points round the view's target at the radius, in world units; clockwise for a hole.
std::vector<Point2D> Ring(int n, double radius, bool clockwise) {
  std::vector<Point2D> points;
  points.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = (clockwise ? -2 : 2) * M_PI * i / n;
    points.push_back({kCentre.x + static_cast<int32_t>(std::lround(radius * std::cos(a))),
                      kCentre.y + static_cast<int32_t>(std::lround(radius * std::sin(a)))});
  }
  return points;
}

reffed_ptr<KRVMarkupPolygonInstance> Instance(uint64_t id, std::shared_ptr<KRVPolygon2D> polygon,
                                              KRVPolylineDrawStyle::Ptr outline) {
  auto style = KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor({0, 1, 0, 0.5}),
                                                       std::move(outline));
  return MakeReffed<KRVMarkupPolygonInstance>(std::move(polygon), style,
                                              krvcore::vector::kGeometryScaleModeFixed, id,
                                              nullptr, 0x80000000u);
}

TEST_CASE_FIXTURE(MarkupRenderer, "A polygon past 16-bit indices gets its fill and every outline") {
  platform::ScopedLogCapture log;
  // A ring of 100,000 vertices some 220 km round the view's target, with a hole of 30,000: its
  // outlines extrude into several times as many vertices.
  const auto polygon = KRVPolygon2D::polygonForPoints(Ring(100000, 6e6, false),
                                                      {Ring(30000, 2e6, true)});
  REQUIRE(polygon->contourList()->vertices_.size() > 100000);
  auto instance =
      Instance(1, polygon, KRVPolylineDrawStyle::styleWithStrokeWidth(2, KRVMakeColor({0, 0, 1, 1}), 0));
  behavior->AddInstance(instance);
  Frame();
  // The fill, then the outer outline and the hole's.
  REQUIRE(instance->entities().size() == 3);
  for (const auto& entity : instance->entities()) {
    CHECK(InBin(entity));
    const auto data = entity->GetVertexData(krvcore::renderer::KRVVectorMap::kPassIDMarkup);
    REQUIRE(data);
    // Each drawn as a sequence of 16-bit meshes.
    CHECK(data->StringValue().find("VertexDataSequence") != std::string::npos);
  }
  CHECK(log.lines().empty());
}

TEST_CASE_FIXTURE(MarkupRenderer, "What a polygon cannot draw is logged once in its life") {
  platform::ScopedLogCapture log;
  const auto polygon = KRVPolygon2D::polygonForPoints(Ring(8, 30000, false), {Ring(4, 5000, true)});
  // A style list draws nothing of its own: no outline can be made of it.
  auto instance = Instance(7, polygon, KRVPolylineDrawStyle::styleWithStyleList({}, {}));
  behavior->AddInstance(instance);
  Frame();
  // The fill is drawn all the same.
  REQUIRE(instance->entities().size() == 1);
  CHECK(InBin(instance->entities()[0]));
  REQUIRE(log.lines().size() == 1);
  CHECK(log.lines()[0] ==
        "Polygon 7 of 12 vertices: 2 of its 2 outlines cannot be drawn");
  // Rebuilt at another zoom: nothing more is said.
  MoveTo(kCentre, 13);
  Frame();
  Frame();
  CHECK(instance->entities().size() == 1);
  CHECK(log.lines().size() == 1);
}

}  // namespace markup_polygon_instance_cases
