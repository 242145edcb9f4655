// The tile coordinate generators driven by the real map camera: the tiles they choose must cover
// exactly the visible ground, which the test computes on its own by casting rays through the
// screen.

#include <doctest/doctest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include "base/log_test_util.h"
#include "model/model_constants.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_coordinate_generator_labeling.h"
#include "tiles/tile_coordinate_generator_multi_zoom.h"
#include "tiles/zoom_table_quad_tree_test_support.h"
#include "vector/camera.h"
#include "vector/camera_test_support.h"

namespace krvcore::vector::camera_tile_coverage_cases {
namespace {

using testing::CameraCase;
using testing::GroundRayCaster;
using testing::kCameraCases;
using testing::MakeCamera;
using Key = std::tuple<int32_t, int32_t, int32_t>;

// Degrees to radians for the camera angles below.
constexpr double kDeg = std::numbers::pi / 180;

// Collects (zoom, x, y) triples in a set. Duplicates collapse, so comparing the set's size with
// the array's finds repeated tiles, and two arrays compare regardless of order.
std::set<Key> KeysOf(const KRVTileCoords::Array& coords) {
  std::set<Key> keys;
  for (const auto& c : coords) keys.insert({c->zoom(), c->x(), c->y()});
  return keys;
}

// The tile of a zoom under a ground point, or nothing beyond the poles.
std::optional<Key> TileUnder(double x, double y, int zoom) {
  // World x is shifted by half a world and reduced modulo the world width, and rows count down
  // from the north edge. At zoom 1, for example, the edge is half the world, so x just east of
  // -half gives column 0 and y just below +half gives row 0. The min clamps a value rounded onto
  // the far edge into the last column or row.
  const double world = KRVx_kModel_WorldWidth;
  const double half = KRVx_kModel_HalfWorldWidth;
  if (y <= -half || y > half) return std::nullopt;
  const double wrapped = x + half - std::floor((x + half) / world) * world;
  const double edge = world / std::exp2(zoom);
  const int32_t column = std::min<int32_t>(static_cast<int32_t>(wrapped / edge), (1 << zoom) - 1);
  const int32_t row = std::min<int32_t>(static_cast<int32_t>((half - y) / edge), (1 << zoom) - 1);
  return Key{zoom, column, row};
}

// Whether the convex quadrilateral and the axis-aligned square meet, by separating axes, with a
// small allowance for the rounding of the camera's corners.
bool QuadMeetsSquare(const std::pair<double, double> (&quad)[4], double x0, double y0,
                     double edge) {
  // Four world units of allowance; it is scaled by the axis length because the axes are not
  // normalised.
  const double slack = 4;
  const double sq[4][2] = {{x0, y0}, {x0 + edge, y0}, {x0 + edge, y0 + edge}, {x0, y0 + edge}};
  // Projects both shapes onto the axis and reports a gap wider than the allowance.
  auto separated = [&](double ax, double ay) {
    double qmin = INFINITY, qmax = -INFINITY, smin = INFINITY, smax = -INFINITY;
    for (const auto& q : quad) {
      qmin = std::min(qmin, q.first * ax + q.second * ay);
      qmax = std::max(qmax, q.first * ax + q.second * ay);
    }
    for (const auto& s : sq) {
      smin = std::min(smin, s[0] * ax + s[1] * ay);
      smax = std::max(smax, s[0] * ax + s[1] * ay);
    }
    const double length = std::hypot(ax, ay);
    return qmax + slack * length < smin || smax + slack * length < qmin;
  };
  // For two convex shapes these axes suffice: the square's own normals (x and y), then the normal
  // of each quadrilateral edge.
  if (separated(1, 0) || separated(0, 1)) return false;
  for (int i = 0; i < 4; ++i) {
    const auto& a = quad[i];
    const auto& b = quad[(i + 1) % 4];
    if (separated(-(b.second - a.second), b.first - a.first)) return false;
  }
  return true;
}

TEST_CASE("generated tiles cover exactly the visible ground") {
  for (const CameraCase& c : kCameraCases) {
    CAPTURE(c.name);
    // A generator follows the token of one camera; each camera of the table gets its own.
    auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
    auto camera = MakeCamera(c);
    const auto coords = generator->tileCoordsArrayForCamera(*camera, false);
    REQUIRE(coords);
    // With one-to-one zoom levels every tile is at the floor of the camera zoom, e.g. 14.5 gives
    // 14.
    const int zoom = static_cast<int>(std::floor(c.zoom));
    const std::set<Key> keys = KeysOf(*coords);
    // Equal sizes mean that no tile is listed twice.
    CHECK(keys.size() == coords->size());
    for (const Key& k : keys) CHECK(std::get<0>(k) == zoom);

    const GroundRayCaster caster(c);
    // TopRow is negative when the whole screen shows ground; sampling then starts at row 0.
    const double top = std::max(0.0, caster.TopRow());
    // Every sampled visible ground point lies in a generated tile.
    const int steps = 60;
    // A 61 by 61 grid of rays across the full width, from the top visible row down to the bottom
    // edge.
    for (int i = 0; i <= steps; ++i) {
      for (int j = 0; j <= steps; ++j) {
        const double px = c.width_px * i / static_cast<double>(steps);
        const double py = top + (c.height_px - top) * j / static_cast<double>(steps);
        const auto ground = caster.Ground(px, py);
        // Every sampled row lies at or below the top visible row, so each ray must come down to
        // the ground.
        REQUIRE(ground.has_value());
        const auto tile = TileUnder(ground->first, ground->second, zoom);
        // Ground beyond a pole belongs to no tile and is skipped.
        if (!tile) continue;
        CAPTURE(px);
        CAPTURE(py);
        CHECK(keys.count(*tile) == 1);
      }
    }
    // Every generated tile touches the visible ground.
    const std::pair<double, double> quad[4] = {
        *caster.Ground(0, c.height_px), *caster.Ground(c.width_px, c.height_px),
        *caster.Ground(c.width_px, top), *caster.Ground(0, top)};
    const double edge = KRVx_kModel_WorldWidth / std::exp2(zoom);
    for (const auto& tile : *coords) {
      CAPTURE(tile->description());
      // southwestX is in world bounds while the caster's corners are unwrapped. Whole-world shifts
      // bring the tile's centre within half a world of the first corner.
      double x0 = tile->southwestX();
      // The copy of the tile on the footprint's side of the antimeridian.
      while (x0 + edge / 2 < quad[0].first - KRVx_kModel_HalfWorldWidth)
        x0 += KRVx_kModel_WorldWidth;
      while (x0 + edge / 2 > quad[0].first + KRVx_kModel_HalfWorldWidth)
        x0 -= KRVx_kModel_WorldWidth;
      CHECK(QuadMeetsSquare(quad, x0, tile->southwestY(), edge));
    }
  }
}

TEST_CASE("a camera looking at the south pole gets tiles") {
  // Tilted towards the pole, its footprint reaches from just south of the equator to far beyond
  // the pole, where a row computed in 32 bits would wrap to the north and empty the cover.
  const CameraCase c{"south pole", {0, -KRVx_kModel_HalfWorldWidth}, 3, 60, 180, 400, 1600, 1};
  auto camera = MakeCamera(c);
  // The footprint must reach at least this far south for the case to test what it describes.
  REQUIRE(camera->GetFrustumProjection().BoundingBox().wrappedLow().y < -1700000000);
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  const auto coords = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(coords);
  CHECK_FALSE(coords->empty());
  bool lastRow = false;
  for (const auto& tile : *coords) {
    // At zoom 3 the rows run 0 to 7 from north to south. No tile may come from rows 0 to 2, and
    // the southernmost row 7 must be present.
    CHECK(tile->y() >= 3);
    lastRow = lastRow || tile->y() == 7;
  }
  CHECK(lastRow);
}

TEST_CASE("generator cache follows the camera token and the navigation flag") {
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  auto camera = MakeCamera(kCameraCases[1]);
  const int64_t state = generator->generatorState();
  const auto first = generator->tileCoordsArrayForCamera(*camera, false);
  // The same camera and flag give back the very same cached array.
  CHECK(generator->tileCoordsArrayForCamera(*camera, false) == first);
  const auto navigation = generator->tileCoordsArrayForCamera(*camera, true);
  // The navigation flag gets an array of its own, holding the same tiles.
  CHECK(navigation != first);
  CHECK(KeysOf(*navigation) == KeysOf(*first));
  // A new bearing moves the camera token, so a fresh array is built, while generatorState stays
  // where it was.
  camera->SetCameraPosition(camera->GetCameraPosition().PositionWithBearing(0.1));
  const auto moved = generator->tileCoordsArrayForCamera(*camera, true);
  CHECK(moved != navigation);
  CHECK(generator->generatorState() == state);
  auto params = std::make_shared<const platform::Value::Dictionary>(
      platform::Value::Dictionary{{"style", platform::Value(std::string("night"))}});
  // New request parameters raise generatorState by one, and the tiles built afterwards carry them.
  generator->setRequestParams(params);
  CHECK(generator->generatorState() == state + 1);
  const auto styled = generator->tileCoordsArrayForCamera(*camera, true);
  REQUIRE(styled);
  REQUIRE_FALSE(styled->empty());
  CHECK(styled->front()->requestParams());
  // Request parameters change what the tiles carry, not which tiles are chosen.
  CHECK(KeysOf(*styled) == KeysOf(*moved));
}

TEST_CASE("a tilted footprint leaves out the bounding box corners in order") {
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  auto camera = MakeCamera(kCameraCases[2]);
  const auto coords = generator->tileCoordsArrayForCamera(*camera, false);
  // Case 2 is at zoom 12, so this is the full bounding-box cover at the generator's own zoom.
  const auto box = KRVTileCoords::coordsOverlappingWrappedRectangle2D(
      camera->GetFrustumProjection().BoundingBox(), 12);
  REQUIRE(box);
  REQUIRE(coords);
  // Tilted 60 degrees and rotated, the footprint is no rectangle, so some tiles of the box are
  // dropped.
  CHECK(coords->size() < box->size());
  // The kept tiles keep the cover's order.
  size_t at = 0;
  for (const auto& c : *box) {
    if (at < coords->size() && c->isEqual((*coords)[at].get())) ++at;
  }
  CHECK(at == coords->size());
}

TEST_CASE("labelling generator covers the labelling footprint") {
  auto labeling = KRVLabelingGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeApiTileOverlay(), KRVTileTypeApiTileOverlay(), nullptr);
  auto plain = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  auto camera = MakeCamera(kCameraCases[2]);
  const auto labels = labeling->tileCoordsArrayForCamera(*camera, false);
  const auto view = plain->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(labels);
  REQUIRE(view);
  // At this tilt the labelling footprint is smaller than the view's, so it needs fewer tiles, and
  // each of them must meet it.
  CHECK(labels->size() < view->size());
  for (const auto& c : *labels) {
    CHECK(camera->GetLabelingFrustumProjection().IntersectsRegion2D(c->bound2D()));
  }
}

TEST_CASE("multi-zoom generator refines tiles drawn too large") {
  auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeApiTileOverlay(), KRVTileTypeApiTileOverlay(), nullptr);
  // Straight down at zoom 10.5 a tile of zoom 10 is drawn about 362 pixels wide.
  auto target = base::MakeReffed<renderer::RenderTarget>(800, 600, 1);
  auto camera = base::MakeReffed<Camera>(target, CameraPosition({0, 0}, 10.5f, 0, 0, 0));
  // With no edge limit set, the zoom-10.5 camera gets only zoom-10 tiles.
  const auto coarse = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(coarse);
  for (const auto& c : *coarse) CHECK(c->zoom() == 10);
  // Setting a new limit raises generatorState once; setting the same value again leaves it.
  const int64_t state = generator->generatorState();
  generator->setMaxTileEdgeLength(256);
  CHECK(generator->generatorState() == state + 1);
  generator->setMaxTileEdgeLength(256);
  CHECK(generator->generatorState() == state + 1);
  const auto fine = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(fine);
  // Under the 256-pixel limit each zoom-10 tile, about 362 pixels wide, becomes zoom-11 tiles of
  // about 181 pixels, each within 256 by 256 pixels of area.
  for (const auto& c : *fine) {
    CHECK(c->zoom() == 11);
    CHECK(camera->GetFrustumProjection().IntersectsRegion2D(c->bound2D()));
    CHECK(camera->ComputeRect2DScreenProjectedArea(c->bound2D()) <= 256 * 256);
  }
  // Every child of a coarse tile that touches the screen is there.
  size_t expected = 0;
  // Counts every child of a coarse tile that meets the footprint; the fine array must hold exactly
  // that many.
  for (const auto& c : *coarse) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        KRVTileCoords child(11, c->x() * 2 + i, c->y() * 2 + j);
        if (camera->GetFrustumProjection().IntersectsRegion2D(child.bound2D())) ++expected;
      }
    }
  }
  CHECK(fine->size() == expected);
}

TEST_CASE("projected tile areas saturate before the unsigned comparison") {
  struct Case {
    float area;
    uint64_t expected;
  } const cases[] = {
      {std::nanf(""), 0},    {-5, 0},
      {65536.5f, 65536},     {INFINITY, UINT64_MAX},
      {FLT_MAX, UINT64_MAX}, {1.9e19f, UINT64_MAX},
  };
  for (const Case& c : cases) {
    CAPTURE(c.area);
    CHECK(KRVMultiZoomGLTileCoordsGenerator::SaturatedArea(c.area) == c.expected);
  }
  SUBCASE("a degenerate camera keeps its tiles instead of refining them without end") {
    auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
        KRVTileTypeApiTileOverlay(), KRVTileTypeApiTileOverlay(), nullptr);
    generator->setMaxTileEdgeLength(64);
    auto camera = MakeCamera(kCameraCases[0]);
    const auto before = generator->tileCoordsArrayForCamera(*camera, false);
    REQUIRE(before);
    // Zero size makes the camera degenerate. The generator must still return an array, with no
    // tile repeated.
    camera->SetRenderDimensions(0, 0);
    const auto after = generator->tileCoordsArrayForCamera(*camera, false);
    REQUIRE(after);
    CHECK(KeysOf(*after).size() == after->size());
  }
}

}  // namespace
}  // namespace krvcore::vector::camera_tile_coverage_cases

namespace krvcore::vector::camera_tile_coverage_cases {
namespace {

using tiles_testing::TreeSource;

std::shared_ptr<KRVZoomTableQuadTree> TreeWithBaseTable(std::shared_ptr<const KRVZoomTable> t) {
  // The root node alone carries the given table, for base tiles at its position 0, 0, 0.
  auto root = std::make_shared<KRVQuadTreeNode>();
  root->addZoomTable(std::move(t), 0, 0, 0, KRVTileTypeBase());
  return std::make_shared<KRVZoomTableQuadTree>(root, true);
}

TEST_CASE("generators take the zoom table of the client parameters") {
  auto source = std::make_shared<TreeSource>();
  auto generator = KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeBase(), KRVTileTypeTraffic(), source);
  auto camera = MakeCamera(kCameraCases[1]);
  // No tree yet: zoom 0, which no cover produces.
  CHECK(generator->zoomLevelForCameraPosition(*camera, false) == 0);
  auto none = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(none);
  CHECK(none->empty());
  // Neither a missing tree nor the empty one the parameters start with says what exists.
  CHECK_FALSE(generator->knowsWhichTilesExist(false));
  // A tree whose root has no tables: still unknown, and the zoom is now -1 instead of 0.
  source->tree = std::make_shared<KRVZoomTableQuadTree>(std::make_shared<KRVQuadTreeNode>(), false);
  CHECK_FALSE(generator->knowsWhichTilesExist(false));
  CHECK(generator->zoomLevelForCameraPosition(*camera, false) == -1);
  // The one-to-one generator needs no tree to know.
  CHECK(KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels()->knowsWhichTilesExist(false));

  source->tree = TreeWithBaseTable(
      std::make_shared<const KRVZoomTable>(std::vector<int32_t>{4, 8, 12}, 0, 1, 21));
  // For case 1's camera at zoom 14.5, the table {4, 8, 12} yields tile zoom 12.
  CHECK(generator->zoomLevelForCameraPosition(*camera, false) == 12);
  // The navigation type has no table anywhere: the empty table shows nothing.
  CHECK(generator->zoomLevelForCameraPosition(*camera, true) == -1);
  // Zoom -1 gives a null array, not an empty one.
  CHECK(generator->tileCoordsArrayForCamera(*camera, true) == nullptr);
  // Known all the same: the server's tables have no tiles of that type.
  CHECK(generator->knowsWhichTilesExist(true));
  CHECK(generator->knowsWhichTilesExist(false));

  struct Update {
    const char* name;
    platform::Value info;
    bool clears;
  } const updates[] = {
      {"tile zoom progression", platform::Value::Dictionary{{"5", platform::Value(true)}}, true},
      {"false value", platform::Value::Dictionary{{"5", platform::Value(false)}}, false},
      {"other groups only", platform::Value::Dictionary{{"8", platform::Value(true)}}, false},
      {"no user information", platform::Value(), false},
  };
  for (const Update& u : updates) {
    CAPTURE(u.name);
    const auto cached = generator->tileCoordsArrayForCamera(*camera, false);
    const int64_t state = generator->generatorState();
    platform::NotificationCenter::defaultCenter()->post(platform::Notification{
        // The aliasing shared_ptr shares ownership with source and points at it as the sender.
        kKRVClientParametersUpdated, std::shared_ptr<void>(source, source.get()), u.info});
    CHECK((generator->generatorState() != state) == u.clears);
    CHECK((generator->tileCoordsArrayForCamera(*camera, false) != cached) == u.clears);
  }
  CHECK(generator->description().find("navTileType") != std::string::npos);
}

TEST_CASE("a frame needing 10,000 tiles or more keeps them all") {
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  auto target = base::MakeReffed<renderer::RenderTarget>(800, 600, 1);
  // Low and tilted: the ground is visible almost to the horizon, 2^18 world units away.
  auto camera = base::MakeReffed<Camera>(target, CameraPosition({0, 0}, 20, 75 * kDeg, 0, 0));
  const auto coords = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(coords);
  // The count reaches kMaxPossibleCoords and equals the number of box tiles that meet the
  // footprint, so nothing is cut off.
  CHECK(coords->size() >= KRVGLTileCoordsGenerator::kMaxPossibleCoords);
  const auto frustum = camera->GetFrustumProjection();
  const auto box = KRVTileCoords::coordsOverlappingWrappedRectangle2D(frustum.BoundingBox(), 20);
  REQUIRE(box);
  size_t touching = 0;
  for (const auto& c : *box) touching += frustum.IntersectsRegion2D(c->bound2D()) ? 1 : 0;
  CHECK(coords->size() == touching);
}

TEST_CASE("a zoom table far finer than the camera gives no tiles instead of exhausting memory") {
  auto source = std::make_shared<TreeSource>();
  // Every camera zoom shows tile zoom 30: a screen at zoom 10 would need about 2^40 tiles.
  source->tree =
      TreeWithBaseTable(std::make_shared<const KRVZoomTable>(std::vector<int32_t>{30}, 0, 1, 21));
  auto generator =
      KRVGLTileCoordsGenerator::generatorForTileTypeForZoomTable(KRVTileTypeBase(), source);
  auto camera = MakeCamera(kCameraCases[0]);
  // The table sends the zoom-10 camera to tile zoom 30.
  REQUIRE(generator->zoomLevelForCameraPosition(*camera, false) == 30);
  const auto coords = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(coords);
  // Too many tiles gives an array that is non-null but empty.
  CHECK(coords->empty());
}

TEST_CASE("multi-zoom generator leaves tiles unrefined when the table jumps too far") {
  auto source = std::make_shared<TreeSource>();
  source->tree = TreeWithBaseTable(
      std::make_shared<const KRVZoomTable>(std::vector<int32_t>{11, 30}, 10, 1, 21));
  auto generator = KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
      KRVTileTypeBase(), KRVTileTypeTraffic(), source);
  generator->setMaxTileEdgeLength(128);
  // Straight down at zoom 10.5 a tile of zoom 11 is drawn about 181 pixels wide, but its
  // children are nineteen zooms further down: half a million squared of them.
  auto target = base::MakeReffed<renderer::RenderTarget>(800, 600, 1);
  auto camera = base::MakeReffed<Camera>(target, CameraPosition({0, 0}, 10.5f, 0, 0, 0));
  REQUIRE(generator->zoomLevelForCameraPosition(*camera, false) == 11);
  const auto coords = generator->tileCoordsArrayForCamera(*camera, false);
  REQUIRE(coords);
  CHECK_FALSE(coords->empty());
  // The tiles stay at zoom 11 instead of being replaced by children.
  for (const auto& c : *coords) CHECK(c->zoom() == 11);
}

}  // namespace
}  // namespace krvcore::vector::camera_tile_coverage_cases
