#include <doctest/doctest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mapview/map_view.h"
#include "mapview/map_view_test_fixture.h"
#include "mapview/ui_settings.h"
#include "platform/foundation/exception.h"

namespace {

// Registries stand for what the tile services make; the map view only holds and compares them,
// so each is a distinct handle, and the maker records what it styled with what.
std::shared_ptr<KRVTileServiceRegistry> NewRegistry() {
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<KRVTileServiceRegistry>(
      owner, reinterpret_cast<KRVTileServiceRegistry*>(owner.get()));
}

class TestStyledMaker : public KRVStyledVectorTileServicesMaker {
 public:
  struct Made {
    std::shared_ptr<KRVTileServiceRegistry> base;
    std::optional<std::string> style;
    // Kept alive so that no later registry takes its address.
    std::shared_ptr<KRVTileServiceRegistry> styled;
  };
  std::shared_ptr<KRVTileServiceRegistry> initWithRegistry(
      const std::shared_ptr<KRVTileServiceRegistry>& registry,
      const std::optional<std::string>& mapStyle) const override {
    auto styled = NewRegistry();
    made[styled.get()] = Made{registry, mapStyle, styled};
    return styled;
  }
  mutable std::map<const KRVTileServiceRegistry*, Made> made;
};

class StyledServices : public TestMapViewServices {
 public:
  std::shared_ptr<KRVTileServiceRegistry> tileServiceRegistry() const override {
    return registry;
  }
  std::shared_ptr<const KRVStyledVectorTileServicesMaker> styledVectorTileServicesMaker()
      const override {
    return maker;
  }
  std::shared_ptr<KRVTileServiceRegistry> registry = NewRegistry();
  std::shared_ptr<TestStyledMaker> maker = std::make_shared<TestStyledMaker>();
};

TEST_CASE_FIXTURE(PublicMapViewFixture, "Map types set the inner view's image and vector modes") {
  map->mapView()->setTilesEntityProvider(tiles);
  struct Case {
    uint32_t type;
    int image, vector;
  };
  const Case cases[] = {{2, 1, 0}, {3, 2, 1}, {4, 1, 1}, {5, 0, 0}, {1, 0, 1}};
  for (const Case& c : cases) {
    CAPTURE(c.type);
    map->setMapType(c.type);
    CHECK(map->mapType() == c.type);
    CHECK(tiles->imageMode == c.image);
    CHECK(tiles->vectorMode == c.vector);
  }
  // Another value changes no mode but is kept.
  map->setMapType(9);
  CHECK(map->mapType() == 9);
  CHECK(tiles->imageMode == 0);
  CHECK(tiles->vectorMode == 1);
  CHECK(events->Count("ot") == 7);  // creation and the six calls

  map->setBuildingsEnabled(false);
  CHECK_FALSE(map->buildingsEnabled());
  CHECK(events->Count("obd") == 1);
}

// Two types that are not normal share the graph's registry, so the registry alone says nothing
// of a change between them: the controls must hear of every one.
TEST_CASE("Every map type change reaches the controls, between any two types") {
  PublicMapViewFixture fixture;
  auto services = std::make_shared<StyledServices>();
  auto map = KRVMapView::mapWithIndividualBackend(services, {0, 0, 100, 100}, nullptr);
  auto settings = map->settings();
  auto view = settings->settingsView();
  for (const bool styled : {false, true}) {
    map->setMapStyle(styled ? std::make_shared<KRVMapStyle>("s.t:1|p.v:off") : nullptr);
    for (const bool switchHidden : {false, true}) {
      settings->setCopyrightTextHidden(switchHidden);
      for (uint32_t from = kKRVTypeNormal; from <= kKRVTypeNone; ++from) {
        for (uint32_t to = kKRVTypeNormal; to <= kKRVTypeNone; ++to) {
          if (from == to) continue;
          CAPTURE(styled);
          CAPTURE(switchHidden);
          CAPTURE(from);
          CAPTURE(to);
          map->setMapType(from);
          map->setMapType(to);
          // Type 5 never shows copyright text; the others show the switch's state.
          CHECK(view->copyrightTextHidden() == (to == kKRVTypeNone || switchHidden));
          // Light text over imagery, and over a styled normal map.
          CHECK(view->lightTextOnDarkBackground() ==
                (to == kKRVTypeSatellite || to == kKRVTypeHybrid ||
                 (to == kKRVTypeNormal && styled)));
          CHECK(settings->copyrightTextHidden() == switchHidden);
        }
      }
    }
  }
}

TEST_CASE("The tile-service registry carries the map style of the normal map") {
  PublicMapViewFixture fixture;
  auto services = std::make_shared<StyledServices>();
  auto map = KRVMapView::mapWithIndividualBackend(services, {0, 0, 100, 100}, nullptr);
  // What the current registry was styled from; none for an unstyled one.
  auto current = [&]() -> std::optional<TestStyledMaker::Made> {
    auto it = services->maker->made.find(map->currentTileServiceRegistry().get());
    if (it == services->maker->made.end()) return std::nullopt;
    return it->second;
  };
  REQUIRE(current());
  CHECK(current()->base == services->registry);  // styled even without a style
  CHECK_FALSE(current()->style);
  CHECK(services->maker->made.size() == 1);

  auto style = std::make_shared<KRVMapStyle>("s.t:1|p.v:off");
  map->setMapStyle(style);
  CHECK(current()->style.value_or("") == "s.t:1|p.v:off");
  CHECK(services->maker->made.size() == 2);
  CHECK(fixture.events->Count("ss") == 1);
  CHECK(map->settings()->settingsView()->lightTextOnDarkBackground());

  SUBCASE("the same paint string again changes nothing") {
    map->setMapStyle(std::make_shared<KRVMapStyle>("s.t:1|p.v:off"));
    CHECK(services->maker->made.size() == 2);
  }
  SUBCASE("other map types use the graph's own registry; normal restyles") {
    map->setMapType(kKRVTypeSatellite);
    CHECK(map->currentTileServiceRegistry() == services->registry);
    map->setMapType(kKRVTypeNormal);
    CHECK(current()->style.value_or("") == "s.t:1|p.v:off");
    CHECK(services->maker->made.size() == 3);
  }
  SUBCASE("no style") {
    map->setMapStyle(nullptr);
    CHECK_FALSE(current()->style);
    CHECK(fixture.events->Count("ssn") == 1);
  }
}

TEST_CASE("Map settings are changed on the main thread only") {
  PublicMapViewFixture fixture;
  std::vector<std::string> raised;
  std::thread([&] {
    auto attempt = [&](auto call) {
      try {
        call();
      } catch (const platform::Exception& e) {
        raised.push_back(e.name());
      }
    };
    attempt([&] { fixture.map->setMapType(kKRVTypeHybrid); });
    attempt([&] { fixture.map->setCamera(nullptr); });
    attempt([&] { fixture.map->setMapStyle(nullptr); });
  }).join();
  CHECK(raised == std::vector<std::string>(3, "KRVThreadException"));
  CHECK(fixture.map->mapType() == kKRVTypeNormal);
}

}  // namespace
