// Land and sea of the made tiles over the real geodata, against a point-in-polygon answer worked
// out here on the same rings as the topology reads them: where rings cross the antimeridian, the
// tiles must not turn a band of latitude round the world from land to sea or back.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "proto/coded_input_stream.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/pb_array.h"
#include "tests/support/test_paths.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/tile_geometry.h"
#include "tools/tile_maker/topojson_topology.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace tile_maker {
namespace {

const std::string kModules = krv_testing::RepoRoot() + "/tools/wirecheck/node_modules";

// Mercator y growing north, with the tiles' latitude limit.
double MercatorY(double lat) {
  const double phi = std::clamp(lat, -85.05112878, 85.05112878) * std::numbers::pi / 180;
  return std::asinh(std::tan(phi));
}

// A longitude difference taken the short way round, in (−180, 180].
double Wrapped(double degrees) {
  double d = std::fmod(degrees, 360);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// Whether a polygon of the data holds the point: a ray due north along the point's meridian
// crosses its rings an odd number of times. Each edge goes the short way round the globe and
// runs straight in Mercator, as the tiles draw it. A ray to the north pole also counts a coast
// round the south pole once, which is right for a point inside it.
bool Holds(const Polygon& polygon, double lng, double lat) {
  const double y = MercatorY(lat);
  int crossings = 0;
  for (const Ring& ring : polygon) {
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      const LngLat& a = ring[i];
      const LngLat& b = ring[i + 1];
      const double span = Wrapped(b.lng - a.lng);
      if (span == 0) continue;
      const double along = Wrapped(lng - a.lng);
      const bool within = span > 0 ? (along >= 0 && along < span) : (along <= 0 && along > span);
      if (!within) continue;
      const double t = along / span;
      const double edgeY = MercatorY(a.lat) + t * (MercatorY(b.lat) - MercatorY(a.lat));
      if (edgeY > y) ++crossings;
    }
  }
  return crossings % 2 == 1;
}

bool DataSaysLand(const std::vector<Polygon>& land, double lng, double lat) {
  return std::any_of(land.begin(), land.end(),
                     [&](const Polygon& polygon) { return Holds(polygon, lng, lat); });
}

std::vector<LocalPoint> DecodePoints(const platform::Data& data) {
  auto stream = KRVx_PBCodedInputStream::streamWithData(data);
  std::vector<LocalPoint> points;
  while (!stream->isAtEnd()) {
    const double x = stream->readSInt32();
    const double y = stream->readSInt32();
    points.push_back({x, y});
  }
  return points;
}

bool InTriangle(const LocalPoint& p, const LocalPoint& a, const LocalPoint& b,
                const LocalPoint& c) {
  const double d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  const double d2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
  const double d3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// Whether the tile of this zoom holding the point covers it with a land area's triangles.
bool TileSaysLand(const VectorTileMaker& maker, int zoom, double lng, double lat) {
  const double scale = std::ldexp(1.0, zoom);
  const double worldY = (1 - MercatorY(lat) / std::numbers::pi) / 2;
  const TileFrame frame{zoom, std::min(static_cast<int>((lng + 180) / 360 * scale), int(scale) - 1),
                        std::min(static_cast<int>(worldY * scale), int(scale) - 1)};
  const LocalPoint p = frame.Project({lng, lat});
  auto tile = maker.Make(frame.zoom, frame.x, frame.y);
  REQUIRE(tile);
  for (const auto& object : tile->areaGroup()->areaOpArray()->objects()) {
    auto op = std::static_pointer_cast<KRVx_TVBCAreaRenderOp>(object);
    if (op->multiZoomStyleId() != DemoStyleId(kStyleLand)) continue;
    const std::vector<LocalPoint> v = DecodePoints(op->polygon()->loopData());
    const auto indices = KRVx_MakeInt32VectorFromPBArray(*op->polygon()->triangleIndexArray());
    for (size_t k = 0; k + 2 < indices.size(); k += 3) {
      if (InTriangle(p, v.at(indices[k]), v.at(indices[k + 1]), v.at(indices[k + 2]))) return true;
    }
  }
  return false;
}

TEST_CASE("Made tiles put land and sea where the geodata does, also across the antimeridian") {
  const std::vector<Polygon> land = [] {
    std::vector<Polygon> polygons;
    const auto topology = TopoJSONTopology::ReadFile(kModules + "/world-atlas/land-50m.json");
    for (const Geometry& geometry : topology.Object("land")) {
      polygons.insert(polygons.end(), geometry.polygons.begin(), geometry.polygons.end());
    }
    return polygons;
  }();
  const VectorTileMaker maker(std::make_shared<const Geodata>(Geodata::Load(kModules)));

  struct Place {
    double lng, lat;
  };
  std::vector<Place> places;
  // The far north, round the world: the bands between the antimeridian jumps of Afro-Eurasia's
  // ring (65.07° to 69.0° N) and of Wrangel Island's (71.0° to 71.5° N) among them.
  for (double lat : {61.3, 64.1, 65.6, 66.4, 67.2, 68.3, 70.1, 71.2, 71.4, 73.7, 78.9}) {
    for (double lng = -177.7; lng < 180; lng += 12.9) places.push_back({lng, lat});
  }
  // Across the thin Fiji sliver at the antimeridian (16.49° to 16.54° S), through La Paz.
  for (double lng : {-68.15, -150.3, 20.7, 100.1, 179.993, -179.97}) {
    places.push_back({lng, -16.52});
  }
  // Round Fiji.
  for (double lat = -19.3; lat <= -15.5; lat += 0.55) {
    for (double lng = 176.8; lng <= 182; lng += 0.65) {
      places.push_back({lng > 180 ? lng - 360 : lng, lat});
    }
  }

  int land_count = 0;
  int sea_count = 0;
  for (const Place& place : places) {
    CAPTURE(place.lng);
    CAPTURE(place.lat);
    const bool expected = DataSaysLand(land, place.lng, place.lat);
    (expected ? land_count : sea_count)++;
    // Zoom 9: a quarter-pixel of simplification is some 75 m, well inside the coast's
    // distance from points this coarse.
    CHECK(TileSaysLand(maker, 9, place.lng, place.lat) == expected);
  }
  // The table holds both.
  CHECK(land_count > 40);
  CHECK(sea_count > 40);
}

}  // namespace
}  // namespace tile_maker
