/*
 * Builds client vector tile messages for the base map, traffic and search-result layers from the
 * shared Geodata. Each maker checks the coordinate, builds a TileFrame, and appends ops in z-grade
 * order. Geometry follows one path: project longitude/latitude into tile-local units, simplify,
 * clip to 0...kTileExtent, round to whole units, drop repeated points, and write the result as
 * absolute zig-zag varints. Areas also go through FillPolygon, which triangulates them and records
 * loop breaks and unstroked edges. City selection assumes Geodata's cities are sorted by
 * population, largest first.
 */
#include "tools/tile_maker/vector_tile_maker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_output_stream.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/indoor_buildings.h"
#include "tools/tile_maker/polygon_triangulator.h"
#include "tools/tile_maker/tile_geometry.h"

namespace tile_maker {
namespace {

// Raw values that EmptyTile casts to the vertex-encoding and vertex-resolution enums.
constexpr int32_t kEncodingVarInt = 1;
constexpr int32_t kResolutionFinest = 1;
// kTileExtent units across a 256-pixel tile. With an extent of 4,096 that is 16 units per pixel,
// which makes the simplification tolerance 4 units.
constexpr double kUnitsPerPixel = kTileExtent / 256;
constexpr double kSimplifyTolerance = kUnitsPerPixel / 4;
// Caps both the cities a base tile shows and the search results one tile carries.
constexpr size_t kMaxSettlementsPerTile = 300;
// Settlement circles are 16-sided polygons.
constexpr int kCircleSteps = 16;

// Z grades, bottom to top.
enum Grade : int32_t { kGradeWater = 0, kGradeLand = 1, kGradeSettlement = 2, kGradeBorder = 3,
                       kGradeLabel = 4 };

struct IntPoint {
  int32_t x;
  int32_t y;
  bool operator==(const IntPoint&) const = default;
};

// Writes x then y of each point as zig-zag varints, with no deltas between points. The flush is
// needed before the memory stream's bytes are complete.
platform::Data Encode(const std::vector<IntPoint>& points) {
  auto bytes = std::make_shared<PBMemoryOutputStream>();
  auto stream = KRVx_PBCodedOutputStream::streamWithOutputStream(bytes);
  for (const IntPoint& p : points) {
    stream->writeSInt32NoTag(p.x);
    stream->writeSInt32NoTag(p.y);
  }
  stream->flush();
  return bytes->data();
}

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
IntPoint Round(const LocalPoint& p) {
  return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
}

// A clipped ring rounded to whole units, without repeated points; empty below three points.
std::vector<IntPoint> RoundRing(const std::vector<LocalPoint>& ring) {
  // Collapses runs of consecutive points that round to the same unit.
  std::vector<IntPoint> out;
  for (const LocalPoint& p : ring) {
    IntPoint q = Round(p);
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  // Rings that collapse below a triangle are dropped entirely, and callers treat the empty result
  // as a ring that misses the tile.
  if (out.size() < 3) out.clear();
  return out;
}

// True for an edge lying exactly on one of the tile's four sides. Both ends share x equal to 0 or
// the extent, or share y likewise. Any such ring edge matches, whether clipping made it or not.
bool OnTileBoundary(const IntPoint& a, const IntPoint& b) {
  const int32_t extent = static_cast<int32_t>(kTileExtent);
  return (a.x == b.x && (a.x == 0 || a.x == extent)) || (a.y == b.y && (a.y == 0 || a.y == extent));
}

// Fills one area op's polygon from rings already clipped to the tile: the rings' points, then
// any points the tessellator added (as a last loop whose edges are all unstroked), the
// triangles, and the cut edges along the tile boundary marked unstroked.
bool FillPolygon(const std::vector<std::vector<IntPoint>>& rings, KRVx_TVBCPolyPolygon* polygon) {
  std::vector<std::vector<LocalPoint>> local;
  for (const auto& ring : rings) {
    std::vector<LocalPoint> points;
    for (const IntPoint& p : ring) points.push_back({double(p.x), double(p.y)});
    local.push_back(std::move(points));
  }
  // The vertex numbering below assumes triangulation.vertices holds the rings' points in ring
  // order, followed by the `added` points; the triangle indices refer to that concatenation.
  Triangulation triangulation = TriangulateRings(local);
  // No triangles means no op; callers then drop the area.
  if (triangulation.indices.empty()) return false;

  std::vector<IntPoint> vertices;
  for (const LocalPoint& p : triangulation.vertices) vertices.push_back(Round(p));
  size_t start = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    // Each ring after the first starts a loop at its first vertex's index. With a 5-point outer
    // ring and a 4-point hole, the loop breaks are [5].
    if (r > 0) polygon->loopBreakArray()->addInt32(static_cast<int32_t>(start));
    const size_t n = rings[r].size();
    for (size_t i = 0; i < n; ++i) {
      // Edge i runs from point i to point i+1, wrapping to the first point, and is numbered by its
      // start vertex start + i.
      if (OnTileBoundary(rings[r][i], rings[r][(i + 1) % n])) {
        polygon->unstrokedEdgeArray()->addInt32(static_cast<int32_t>(start + i));
      }
    }
    start += n;
  }
  // Points the tessellator added form a final loop, and every edge of it is unstroked so no
  // outline is drawn through the interior.
  if (triangulation.added > 0) {
    polygon->loopBreakArray()->addInt32(static_cast<int32_t>(start));
    for (size_t i = start; i < vertices.size(); ++i) {
      polygon->unstrokedEdgeArray()->addInt32(static_cast<int32_t>(i));
    }
  }
  for (int index : triangulation.indices) polygon->triangleIndexArray()->addInt32(index);
  polygon->setLoopData(Encode(vertices));
  polygon->setVertexCount(static_cast<int32_t>(vertices.size()));
  return true;
}

std::shared_ptr<KRVx_TVBCAreaRenderOp> AreaOp(int32_t style, int32_t grade) {
  auto op = KRVx_TVBCAreaRenderOp::message();
  op->setMultiZoomStyleId(DemoStyleId(style));
  op->setZGrade(grade);
  return op;
}

// Also used for lines, which need no closing.
std::vector<LocalPoint> ProjectRing(const TileFrame& frame, const Ring& ring) {
  std::vector<LocalPoint> points;
  points.reserve(ring.size());
  for (const LngLat& p : ring) points.push_back(frame.Project(p));
  return points;
}

// w, s, e, n are the tile's degree bounds. land_boxes is indexed in step with land, so shapes
// whose boxes miss the bounds are skipped before projection.
void AddLand(const Geodata& data, const TileFrame& frame, double w, double s, double e, double n,
             KRVx_TVBCClientVectorTile* tile) {
  for (size_t i = 0; i < data.land.size(); ++i) {
    if (!data.land_boxes[i].Intersects(w, s, e, n)) continue;
    std::vector<std::vector<IntPoint>> rings;
    for (size_t r = 0; r < data.land[i].size(); ++r) {
      std::vector<LocalPoint> simplified =
          Simplify(ProjectRing(frame, data.land[i][r]), kSimplifyTolerance);
      std::vector<IntPoint> ring = RoundRing(ClipRing(simplified, 0, kTileExtent).points);
      if (ring.empty()) {
        if (r == 0) break;  // the outer ring misses the tile: so do its holes
        continue;
      }
      rings.push_back(std::move(ring));
    }
    if (rings.empty()) continue;
    auto op = AreaOp(kStyleLand, kGradeLand);
    // Stroked areas draw outlines on every edge except those FillPolygon marked unstroked.
    op->setIsStroked(true);
    if (FillPolygon(rings, op->polygon().get())) tile->areaGroup()->areaOpArray()->addObject(op);
  }
}

// The margin admits cities just outside the tile, so a marker that straddles the edge appears in
// both tiles. The test is half-open: x or y equal to the extent belongs to the next tile.
std::vector<const City*> CitiesInTile(const Geodata& data, int zoom, double marginPixels,
                                      const TileFrame& frame) {
  std::vector<const City*> found;
  const int64_t minimum = VectorTileMaker::MinimumPopulation(zoom);
  const double margin = marginPixels * kUnitsPerPixel;
  for (const City& city : data.cities) {
    if (city.population < minimum) break;  // most populous first
    const LocalPoint p = frame.Project({city.lng, city.lat});
    if (p.x < -margin || p.y < -margin || p.x >= kTileExtent + margin ||
        p.y >= kTileExtent + margin) {
      continue;
    }
    found.push_back(&city);
    // Stops after the cap; because cities are in population order, the cap keeps the most
    // populous.
    if (found.size() >= kMaxSettlementsPerTile) break;
  }
  return found;
}

void AddSettlements(const Geodata& data, const TileFrame& frame, KRVx_TVBCClientVectorTile* tile) {
  // An 8-pixel margin matches SettlementRadiusPixels' upper clamp, so every circle that reaches
  // into the tile has its centre within the margin.
  for (const City* city : CitiesInTile(data, frame.zoom, 8, frame)) {
    const LocalPoint centre = frame.Project({city->lng, city->lat});
    const double radius = VectorTileMaker::SettlementRadiusPixels(city->population) * kUnitsPerPixel;
    std::vector<LocalPoint> circle;
    for (int k = 0; k < kCircleSteps; ++k) {
      const double a = 2 * std::numbers::pi * k / kCircleSteps;
      circle.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    // Circles partly outside are cut at the boundary, and their cut edges become unstroked in
    // FillPolygon.
    std::vector<IntPoint> ring = RoundRing(ClipRing(circle, 0, kTileExtent).points);
    if (ring.empty()) continue;
    auto op = AreaOp(kStyleSettlement, kGradeSettlement);
    // Settlement areas are not stroked.
    if (FillPolygon({ring}, op->polygon().get())) tile->areaGroup()->areaOpArray()->addObject(op);
  }
}

// One line op for each piece of the line inside the tile.
void AddLineOps(const TileFrame& frame, const std::vector<LngLat>& line, int32_t style,
                int32_t grade, KRVx_TVBCClientVectorTile* tile) {
  // Simplifying happens before clipping, so the tolerance applies to the whole line rather than to
  // each piece.
  const std::vector<LocalPoint> projected = Simplify(ProjectRing(frame, line), kSimplifyTolerance);
  for (const auto& piece : ClipLine(projected, 0, kTileExtent)) {
    std::vector<IntPoint> points;
    for (const LocalPoint& p : piece) {
      IntPoint q = Round(p);
      if (points.empty() || !(points.back() == q)) points.push_back(q);
    }
    // Pieces that round to a single point are dropped.
    if (points.size() < 2) continue;
    auto op = KRVx_TVBCLineRenderOp::message();
    op->setVertexData(Encode(points));
    op->setVertexCount(static_cast<int32_t>(points.size()));
    op->setMultiZoomStyleId(DemoStyleId(style));
    op->setZGrade(grade);
    tile->lineGroup()->lineOpArray()->addObject(op);
  }
}

void AddBorders(const Geodata& data, const TileFrame& frame, double w, double s, double e,
                double n, KRVx_TVBCClientVectorTile* tile) {
  for (size_t i = 0; i < data.borders.size(); ++i) {
    if (!data.border_boxes[i].Intersects(w, s, e, n)) continue;
    AddLineOps(frame, data.borders[i], kStyleBorder, kGradeBorder, tile);
  }
}

// The city's interactivity: its feature id when it has one.
std::shared_ptr<KRVx_TVBCInteractivityMetadata> CityInteractivity(const City& city) {
  auto interactivity = KRVx_TVBCInteractivityMetadata::message();
  // Cities whose id is 0 get metadata with no cell id or fingerprint set.
  if (auto id = VectorTileMaker::FeatureIDForCity(city.id)) {
    interactivity->setCellId(id->cellId);
    interactivity->setFprint(id->fprint);
  }
  return interactivity;
}

std::shared_ptr<KRVx_TVBCLabelRenderOp> CityLabelOp(const Geodata& data, const TileFrame& frame,
                                                   const City& city, int32_t style) {
  // The label's position uses the rounded, unmargined projection of the city.
  const IntPoint p = Round(frame.Project({city.lng, city.lat}));
  auto op = VectorTileMaker::PointLabelOp(p.x, p.y, city.name, style);
  op->setRank(VectorTileMaker::RankForPopulation(city.population));
  op->setZGrade(kGradeLabel);
  // Ranks are coarse, so towns of one rank would otherwise be ordered by where their features
  // happen to sit in memory: the more populous town labels first, in every tile alike.
  op->setZWithinGrade(static_cast<uint32_t>(data.cities.size() - (&city - data.cities.data())));
  // The interactivity extension is attached only when the city has a feature id.
  if (VectorTileMaker::FeatureIDForCity(city.id)) {
    op->setExtension(KRVx_TVBCClientVectorTileExtensionsRoot::interactivityMetadataForLabel(),
                     CityInteractivity(city));
  }
  return op;
}

void AddCityLabels(const Geodata& data, const TileFrame& frame, KRVx_TVBCClientVectorTile* tile) {
  for (const City* city : CitiesInTile(data, frame.zoom, 0, frame)) {
    tile->labelGroup()->labelOpArray()->addObject(CityLabelOp(data, frame, *city, kStyleCityLabel));
  }
}

// Every maker starts from this tile, so coordinates, vertex options and edition are set the same
// way in each.
std::shared_ptr<KRVx_TVBCClientVectorTile> EmptyTile(int zoom, int x, int y) {
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(zoom);
  tile->coords()->setX(x);
  tile->coords()->setY(y);
  tile->tileOptions()->setVertexEncoding(static_cast<KRVx_TVBCVertexEncoding>(kEncodingVarInt));
  tile->tileOptions()->setVertexResolution(
      static_cast<KRVx_TVBCVertexResolution>(kResolutionFinest));
  tile->setMajorEpoch(kTileMakerEdition);
  return tile;
}

// An empty tile that carries the demo's styles as its own: for the layers whose tile type the
// client draws with no global style table.
std::shared_ptr<KRVx_TVBCClientVectorTile> StyledTile(int zoom, int x, int y) {
  auto tile = EmptyTile(zoom, x, y);
  // Appends styles 0...kDemoStyleCount-1 in order, so a style's table position equals its index.
  for (int32_t i = 0; i < kDemoStyleCount; ++i) {
    tile->multiZoomStyleTableArray()->addObject(DemoStyle(i, /*global=*/false));
  }
  return tile;
}

bool SameIgnoringASCIICase(const std::string& a, const std::string& b) {
  // std::ranges::equal also requires equal lengths, so a prefix of a name does not match.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

int32_t VectorTileMaker::TrafficSpeedClass(size_t shapeIndex) {
  // Speed classes cycle with the shape index: 0, 1, ..., kTrafficSpeedClassCount-1, then 0 again.
  return static_cast<int32_t>(shapeIndex % kTrafficSpeedClassCount);
}

std::shared_ptr<KRVx_TVBCClientVectorTile> VectorTileMaker::MakeTraffic(int zoom, int x,
                                                                      int y) const {
  if (!IsServedTile(zoom, x, y)) return nullptr;
  const TileFrame frame{zoom, x, y};
  double w, s, e, n;
  // Fills w, s, e, n with the tile's degree bounds widened by the margin argument. They are used
  // only to skip shapes by their boxes.
  frame.Bounds(0.02, &w, &s, &e, &n);
  auto tile = StyledTile(zoom, x, y);
  const Geodata& data = *geodata_;
  auto add = [&](const std::vector<LngLat>& line, size_t shape) {
    AddLineOps(frame, line, kStyleTrafficFast + TrafficSpeedClass(shape), kGradeBorder, tile.get());
  };
  // The counter advances for every border and every land ring, drawn or not. A shape therefore
  // gets the same speed class in every tile.
  size_t shape = 0;
  for (size_t i = 0; i < data.borders.size(); ++i, ++shape) {
    if (data.border_boxes[i].Intersects(w, s, e, n)) add(data.borders[i], shape);
  }
  for (size_t i = 0; i < data.land.size(); ++i) {
    for (const Ring& ring : data.land[i]) {
      if (data.land_boxes[i].Intersects(w, s, e, n) && !ring.empty()) {
        std::vector<LngLat> closed = ring;
        // Repeats the first point so the line also runs along the ring's closing edge.
        closed.push_back(ring.front());
        add(closed, shape);
      }
      ++shape;
    }
  }
  return tile;
}

std::shared_ptr<KRVx_TVBCClientVectorTile> VectorTileMaker::MakeSearchResults(
    int zoom, int x, int y, const std::string& query) const {
  if (!IsServedTile(zoom, x, y)) return nullptr;
  const TileFrame frame{zoom, x, y};
  auto tile = EmptyTile(zoom, x, y);
  // An empty query still yields a valid tile, just one with no labels, rather than null.
  if (query.empty()) return tile;
  size_t found = 0;
  for (const City& city : geodata_->cities) {
    if (!SameIgnoringASCIICase(city.name, query)) continue;
    const LocalPoint p = frame.Project({city.lng, city.lat});
    // No margin and half-open bounds, so each matching city is labelled in exactly one tile of a
    // zoom.
    if (p.x < 0 || p.y < 0 || p.x >= kTileExtent || p.y >= kTileExtent) continue;
    // CityLabelOp may attach interactivity already; setting the extension again replaces it with
    // the search-result version.
    auto op = CityLabelOp(*geodata_, frame, city, kStyleSearchResultLabel);
    auto interactivity = CityInteractivity(city);
    interactivity->setIsSearchResult(true);
    interactivity->setDisplayName(city.name);
    op->setExtension(KRVx_TVBCClientVectorTileExtensionsRoot::interactivityMetadataForLabel(),
                     interactivity);
    tile->labelGroup()->labelOpArray()->addObject(op);
    if (++found >= kMaxSettlementsPerTile) break;
  }
  return tile;
}

std::optional<VectorTileMaker::CityFeatureID> VectorTileMaker::FeatureIDForCity(int64_t geonamesId) {
  // 0 stands for a city without an id.
  if (geonamesId == 0) return std::nullopt;
  const auto id = static_cast<uint64_t>(geonamesId);
  return CityFeatureID{id, id * 0x9E3779B97F4A7C15ull};
}

int64_t VectorTileMaker::MinimumPopulation(int zoom) {
  static constexpr int64_t kByZoom[] = {5'000'000, 3'000'000, 2'000'000, 1'000'000, 500'000,
                                        200'000,   100'000,   50'000,    20'000,    10'000};
  // Negative zooms use the zoom-0 threshold. Zooms past the table use 1,000; for example, zoom 4
  // needs 500,000 and zoom 12 needs 1,000.
  if (zoom < 0) return kByZoom[0];
  if (zoom < static_cast<int>(std::size(kByZoom))) return kByZoom[zoom];
  return 1'000;
}

int32_t VectorTileMaker::RankForPopulation(int64_t population) {
  if (population < 1) return 0;
  // Ten times the base-10 logarithm, truncated. A population of 1,000,000 gives 60, 50,000 gives
  // 46, and anything up to 9 gives 0.
  return static_cast<int32_t>(std::clamp(std::log10(double(population)) * 10, 0.0, 100.0));
}

double VectorTileMaker::SettlementRadiusPixels(int64_t population) {
  // Populations below 1,000 count as 1,000 and give the minimum of 1.5 pixels. 1,000,000 gives 1.5
  // + 1.3 × 3 = 5.4. The 8-pixel cap is reached at 100,000,000.
  const double scale = std::log10(std::max<double>(population, 1000) / 1000);
  return std::clamp(1.5 + 1.3 * scale, 1.5, 8.0);
}

std::shared_ptr<KRVx_TVBCClientVectorTile> VectorTileMaker::Make(int zoom, int x, int y) const {
  if (!IsServedTile(zoom, x, y)) return nullptr;
  const TileFrame frame{zoom, x, y};
  double w, s, e, n;
  frame.Bounds(0.02, &w, &s, &e, &n);

  auto tile = EmptyTile(zoom, x, y);
  // The sea is added first, at the lowest grade, and covers the whole tile, so everything after
  // draws over it.
  auto sea = AreaOp(kStyleWater, kGradeWater);
  sea->setIsFullCoverage(true);
  tile->areaGroup()->areaOpArray()->addObject(sea);
  // Calls run bottom grade to top, and each op is appended after the ones already in the tile.
  AddLand(*geodata_, frame, w, s, e, n, tile.get());
  AddSettlements(*geodata_, frame, tile.get());
  AddBorders(*geodata_, frame, w, s, e, n, tile.get());
  AddCityLabels(*geodata_, frame, tile.get());
  AddIndoorBuildings(geodata_->indoor_buildings, frame, tile.get());
  return tile;
}

std::shared_ptr<KRVx_TVBCClientVectorTile> VectorTileMaker::EmptyTileMessage(int zoom, int x,
                                                                           int y) {
  return EmptyTile(zoom, x, y);
}

std::shared_ptr<KRVx_TVBCLabelRenderOp> VectorTileMaker::PointLabelOp(int32_t x, int32_t y,
                                                                      const std::string& text,
                                                                      int32_t style) {
  auto op = KRVx_TVBCLabelRenderOp::message();
  // The label's anchor is encoded as one absolute point in the same varint form as the geometry.
  op->pointPosition()->position()->setPointData(Encode({{x, y}}));
  auto element = KRVx_TVBCLabelElement::message();
  element->setText(text);
  op->primary()->elementArray()->addObject(element);
  // The style id is set both on the primary element group and on the op itself.
  op->primary()->setMultiZoomStyleId(DemoStyleId(style));
  op->setMultiZoomStyleId(DemoStyleId(style));
  return op;
}

platform::Data VectorTileMaker::EmptyTileBytes(int zoom, int x, int y) {
  // Unserved coordinates give empty data, the same result MakeBytes gives when there is no tile.
  if (!IsServedTile(zoom, x, y)) return {};
  return EmptyTile(zoom, x, y)->data();
}

platform::Data VectorTileMaker::MakeBytes(int zoom, int x, int y) const {
  auto tile = Make(zoom, x, y);
  return tile ? tile->data() : platform::Data();
}

}  // namespace tile_maker
