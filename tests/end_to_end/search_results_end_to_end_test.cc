// The search-results layer of a map view fed by the demo's map server: a query naming a town the
// base map does not label at this zoom shows that town's name as a search-result label (in the
// search-result passes, in the search-result colour, at the town); an empty query takes it away.

#include <doctest/doctest.h>

#include <cmath>
#include <numbers>
#include <memory>
#include <string>

#include "labels/gl_label.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_view.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "proto/messages/search_params.pb.h"
#include "proto/messages/spotlight_description.pb.h"
#include "renderer/vector_map_passes.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace {

using end_to_end::Near;
namespace passes = krvcore::renderer::KRVVectorMap;

constexpr double kSearchSize = 320;
constexpr double kTownLatitude = -5;
constexpr double kTownLongitude = -5;
constexpr float kSearchZoom = 6;
constexpr int kSearchTolerance = 40;

// The island with a small town in its west, too small for the base map's names at kSearchZoom.
std::shared_ptr<const tile_maker::Geodata> IslandWithTown() {
  auto data = std::make_shared<tile_maker::Geodata>(*tile_maker::Island());
  tile_maker::City town;
  town.name = "Smallham";
  town.population = 2'000;
  town.lng = kTownLongitude;
  town.lat = kTownLatitude;
  data->cities.push_back(town);
  return data;
}

struct SearchMap {
  SearchMap() {
    REQUIRE(tile_maker::VectorTileMaker::MinimumPopulation(static_cast<int>(kSearchZoom)) > 2'000);
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame(
        {0, 0, kSearchSize, kSearchSize},
        KRVCameraPosition::cameraWithLatitude(kTownLatitude, kTownLongitude, kSearchZoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    window->addSubview(map);
    window->makeKeyAndVisible();
    labels =
        std::dynamic_pointer_cast<KRVLabelsEntityProvider>(map->mapView()->labelsEntityProvider());
    REQUIRE(labels);
  }

  // The shown search-result label of the town, or null.
  krvcore::base::reffed_ptr<krvcore::vector::GLLabel> townLabel() const {
    for (const auto& label : labels->renderedLabels()) {
      if (label->is_search_result() &&
          label->StringValue().find("Smallham") != std::string::npos) {
        return label;
      }
    }
    return nullptr;
  }

  // Runs until the map is ready for a snapshot as it stands, its labeller at rest and the town's
  // label shown or not. Loaded search tiles settle the map before the labeller has placed their
  // labels, so readiness is read at the moment. The labeller at rest (no pass running, a quiet
  // frame) matters as well: a pass shows a label at one of its slices but reports it to the map
  // only when it finishes.
  void settle(bool shown) {
    REQUIRE(graph.runUntil([&] {
      return delegate->readyNow(*map) && labels->visibleLabelsAreStable() &&
             (townLabel() != nullptr) == shown;
    }));
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }

  // Pixels of the search-result text colour within a box around the town.
  int searchInkNearTown() const {
    const auto p = map->projection().pointForCoordinate({kTownLatitude, kTownLongitude});
    const double scale = image->scale();
    int count = 0;
    for (int y = static_cast<int>((p.y - 20) * scale); y < (p.y + 20) * scale; ++y) {
      for (int x = static_cast<int>((p.x - 60) * scale); x < (p.x + 60) * scale; ++x) {
        if (Near(image->rgbaAt(x, y), tile_maker::kSearchResultTextColor, kSearchTolerance))
          ++count;
      }
    }
    return count;
  }

  end_to_end::MapServerGraph graph{IslandWithTown()};
  std::shared_ptr<platform::Window> window =
      platform::Window::create({0, 0, kSearchSize, kSearchSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<end_to_end::ReadyDelegate> delegate =
      std::make_shared<end_to_end::ReadyDelegate>();
  std::shared_ptr<KRVLabelsEntityProvider> labels;
  std::shared_ptr<platform::Image> image;
};

}  // namespace

TEST_CASE("A searched town's name shows as a search result at the town, and goes with the query") {
  SearchMap m;
  m.settle(false);
  CHECK(m.searchInkNearTown() == 0);

  // Any case of the name finds it.
  m.map->updateSpotlightQuery("smallham");
  REQUIRE(m.map->searchLayerProvider());
  auto description = m.map->spotlightDescription();
  REQUIRE(description);
  CHECK(description->searchParams()->query() == "smallham");
  CHECK(description->searchParams()->isDense());
  m.settle(true);
  auto label = m.townLabel();
  REQUIRE(label);
  CHECK(label->GetTextStrokesPassID() == passes::kPassIDSearchResultTextStrokes);
  CHECK(label->GetTextOutlinesPassID() == passes::kPassIDSearchResultTextOutlines);
  // The label stands at the town: its centre in world units (2^30 around the globe, x east from
  // the prime meridian, y north), written out here, within a few points.
  const double townX = kTownLongitude / 360 * std::exp2(30);
  const double townY =
      std::asinh(std::tan(kTownLatitude * std::numbers::pi / 180)) / std::numbers::pi / 2 *
      std::exp2(30);
  const double unitsPerPoint = std::exp2(30 - kSearchZoom) / 256;
  CHECK(std::abs(label->LabelCenter().x - townX) < 4 * unitsPerPoint);
  CHECK(std::abs(label->LabelCenter().y - townY) < 12 * unitsPerPoint);
  CHECK(m.searchInkNearTown() > 20);

  // The description handed out is a copy: changing it changes nothing on the map.
  description->searchParams()->setQuery("elsewhere");
  CHECK(m.map->spotlightDescription()->searchParams()->query() == "smallham");

  m.map->updateSpotlightQuery("");
  CHECK_FALSE(m.map->searchLayerProvider());
  CHECK_FALSE(m.map->spotlightDescription());
  m.settle(false);
  CHECK(m.searchInkNearTown() == 0);
}

TEST_CASE("A query that names no town shows no search result") {
  SearchMap m;
  m.map->updateSpotlightQuery("Nowhereville");
  REQUIRE(m.map->searchLayerProvider());
  m.settle(false);
  CHECK(m.searchInkNearTown() == 0);
  // The server was asked, with the query.
  bool asked = false;
  for (const auto& line : m.graph.maps.log()) {
    asked = asked || line.find("query \"Nowhereville\"") != std::string::npos;
  }
  CHECK(asked);
}
