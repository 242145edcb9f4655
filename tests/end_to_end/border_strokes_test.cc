// The served island's dashed border as a map view draws it: a border lying exactly on a tile edge
// (the prime meridian is one at every zoom) is inked along its whole length, and its dashes and
// gaps come out as long as the style says.

#include <doctest/doctest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mapview/gl_view_snapshot.h"
#include "mapview/map_view.h"
#include "mapview/projection.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

using end_to_end::Near;
using end_to_end::ReadyDelegate;

constexpr double kBorderSize = 320;

// A normal map of the island split at the given meridian, looking at a point of its border.
struct BorderMap {
  BorderMap(int borderLongitude, double lat, float zoom)
      : graph(tile_maker::Island(borderLongitude)) {
    graph.startWithActiveStyles();
    map =
        KRVMapView::mapWithFrame({0, 0, kBorderSize, kBorderSize},
                                 KRVCameraPosition::cameraWithLatitude(lat, borderLongitude, zoom));
    REQUIRE(map);
    map->setDelegate(delegate);
    map->setMapType(kKRVTypeNormal);
    map->mapView()->setLabelingEnabled(false);
    window->addSubview(map);
    window->makeKeyAndVisible();
    REQUIRE(platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 60));
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }

  // The image column of a longitude and the image rows of the island's latitudes from south to
  // north, one a pixel.
  int column(double lng) const {
    return static_cast<int>(std::floor(map->projection().pointForCoordinate({0, lng}).x *
                                       image->scale()));
  }
  int row(double lat) const {
    return static_cast<int>(std::floor(map->projection().pointForCoordinate({lat, 0}).y *
                                       image->scale()));
  }
  // Whether the row holds border ink in the columns around x: the stroke's colour, or a blend
  // of it with the land well away from the land's own colour.
  bool inked(int x, int y) const {
    for (int dx = -1; dx <= 1; ++dx) {
      const uint32_t rgba = image->rgbaAt(x + dx, y);
      if (Near(rgba, tile_maker::kBorderColor, 12)) return true;
    }
    return false;
  }

  end_to_end::MapServerGraph graph;
  std::shared_ptr<platform::Window> window =
      platform::Window::create({0, 0, kBorderSize, kBorderSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<ReadyDelegate> delegate = std::make_shared<ReadyDelegate>();
  std::shared_ptr<platform::Image> image;
};

// The lengths of the runs of inked and bare rows between two rows, without the partial runs at
// either end.
struct Runs {
  std::vector<int> inked, bare;
};
Runs RunsAlong(const BorderMap& m, int x, int from, int to) {
  Runs runs;
  int length = 0;
  bool state = m.inked(x, from);
  bool first = true;
  for (int y = from; y <= to; ++y) {
    const bool ink = m.inked(x, y);
    if (ink == state) {
      ++length;
      continue;
    }
    if (!first) (state ? runs.inked : runs.bare).push_back(length);
    first = false;
    state = ink;
    length = 1;
  }
  return runs;
}

TEST_CASE("A border on a tile edge is inked along its whole length, once") {
  // Zoom 4: the island spans 10°S to 10°N, across four tiles; the border at 0°E runs on the edge
  // between the western and eastern ones.
  BorderMap m(0, 0, 4);
  const int x = m.column(0);
  const int dashPixels = static_cast<int>(
      std::lround((tile_maker::kBorderDash[0] + tile_maker::kBorderDash[1]) * m.image->scale()));
  int windows = 0;
  int inkedWindows = 0;
  // Every stretch of one dash period along the border, away from the coasts, holds ink.
  for (int top = m.row(9); top + dashPixels <= m.row(-9); top += dashPixels) {
    ++windows;
    bool ink = false;
    for (int y = top; y < top + dashPixels + 1 && !ink; ++y) ink = m.inked(x, y);
    if (ink) ++inkedWindows;
  }
  REQUIRE(windows > 10);
  CHECK(inkedWindows == windows);
  // Drawn once: no ink two pixels and more beside it.
  const int away = static_cast<int>(std::ceil(2 * m.image->scale())) + 1;
  int beside = 0;
  for (int y = m.row(9); y <= m.row(-9); ++y) {
    if (Near(m.image->rgbaAt(x - away, y), tile_maker::kBorderColor, 12) ||
        Near(m.image->rgbaAt(x + away, y), tile_maker::kBorderColor, 12)) {
      ++beside;
    }
  }
  CHECK(beside == 0);
}

TEST_CASE("A dashed border's dashes and gaps are as long as the style says") {
  for (float zoom : {5.0f, 9.0f}) {
    CAPTURE(zoom);
    // Off every tile edge, through the middle of the view.
    BorderMap m(3, 2.3, zoom);
    const double scale = m.image->scale();
    const Runs runs = RunsAlong(m, m.column(3), 8, static_cast<int>(kBorderSize * scale) - 8);
    std::string lengths;
    for (int length : runs.inked) lengths += std::to_string(length) + " ";
    lengths += "/ ";
    for (int length : runs.bare) lengths += std::to_string(length) + " ";
    INFO("dashes / gaps: " << lengths << "at " << scale << " pixels a point");
    REQUIRE(runs.inked.size() >= 8);
    REQUIRE(runs.bare.size() >= 8);
    // Each tile starts the pattern afresh where it cuts the line: a run at a tile edge may be
    // short. All others are as long as the style says, within a pixel.
    auto wrong = [&](const std::vector<int>& measured, int points) {
      int off = 0;
      for (int length : measured) off += std::abs(length - points * scale) > 1 ? 1 : 0;
      return off;
    };
    CHECK(wrong(runs.inked, tile_maker::kBorderDash[0]) <= 2);
    CHECK(wrong(runs.bare, tile_maker::kBorderDash[1]) <= 2);
  }
}

}  // namespace
