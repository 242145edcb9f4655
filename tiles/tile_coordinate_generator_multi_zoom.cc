#include "tiles/tile_coordinate_generator_multi_zoom.h"

#include <cmath>
#include <limits>

#include "base/internal_report.h"
#include "model/model_constants.h"
#include "tiles/tile_type.h"

std::shared_ptr<KRVMultiZoomGLTileCoordsGenerator>
KRVMultiZoomGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
    TileTypePtr tileType, TileTypePtr navigationTileType,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) {
  return makeObserving<KRVMultiZoomGLTileCoordsGenerator>(
      std::move(tileType), std::move(navigationTileType), std::move(clientParameters));
}

std::shared_ptr<KRVMultiZoomGLTileCoordsGenerator>
KRVMultiZoomGLTileCoordsGenerator::generatorForOneToOneZoomLevels() {
  // A client-only tile type always takes the one-to-one table.
  auto tileType = KRVTileTypeApiTileOverlay();
  return generatorForTileTypeForZoomTable(tileType, tileType, nullptr);
}

uint64_t KRVMultiZoomGLTileCoordsGenerator::maxTileEdgeLength() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return maxTileEdgeLength_;
}

void KRVMultiZoomGLTileCoordsGenerator::setMaxTileEdgeLength(uint64_t length) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (length == maxTileEdgeLength_) return;
  maxTileEdgeLength_ = length;
  clearCachedCoordsLocked();
}

uint64_t KRVMultiZoomGLTileCoordsGenerator::SaturatedArea(float area) {
  if (std::isnan(area) || area <= 0) return 0;
  // 2^64 as a double; every value at or above it saturates.
  constexpr double kLimit = 18446744073709551616.0;
  if (static_cast<double>(area) >= kLimit) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(area);
}

KRVTileCoords::Array KRVMultiZoomGLTileCoordsGenerator::processCoordsList(
    KRVTileCoords::Array coords, const KRVTileCoordsGeneratorCamera& camera, bool isNavigation,
    const krvcore::model::WrappedFrustum2D& frustum) {
  const uint64_t m = maxTileEdgeLength();
  if (m == 0) return coords;
  // m x m in 64 bits cannot overflow for any edge a screen can have; larger edges saturate.
  const uint64_t limit = m > 0xFFFFFFFFu ? std::numeric_limits<uint64_t>::max() : m * m;
  KRVTileCoords::Array work = std::move(coords);
  KRVTileCoords::Array result;
  std::shared_ptr<const KRVZoomTable> table;
  bool tableLooked = false;
  for (size_t i = 0; i < work.size(); ++i) {
    const std::shared_ptr<const KRVTileCoords> c = work[i];
    if (c->zoom() >= KRVx_kModel_MaxZoom) {
      result.push_back(c);
      continue;
    }
    const uint64_t area = SaturatedArea(camera.ComputeRect2DScreenProjectedArea(c->bound2D()));
    if (area <= limit) {
      result.push_back(c);
      continue;
    }
    if (!tableLooked) {
      table = zoomTableForCameraPosition(camera, isNavigation);
      tableLooked = true;
    }
    const int32_t childZoom = table ? table->childZoomForTileZoom(c->zoom()) : -1;
    const int32_t d = childZoom - c->zoom();
    // A table never goes back to a coarser zoom, but its child of zoom 30 must stay reachable
    // by shifts of the 32-bit columns.
    if (childZoom < 0 || d <= 0 || d >= 31 || childZoom > KRVx_kModel_MaxZoom) {
      result.push_back(c);
      continue;
    }
    // Each step tests (2^d)^2 children, so a server table that jumps many zooms at once would
    // keep the frame busy for practically ever; such a tile stays unrefined.
    if (d > kMaxRefinementZoomStep) {
      if (!reportedZoomStep_.exchange(true)) {
        KRV_REPORT_ERROR_INTERNAL("Zoom table steps from tile zoom %d to %d; not refined",
                                  c->zoom(), childZoom);
      }
      result.push_back(c);
      continue;
    }
    const int64_t n = int64_t{1} << d;
    const KRVTileCoordsMaker children(childZoom, nullptr);
    for (int64_t i2 = 0; i2 < n; ++i2) {
      for (int64_t j = 0; j < n; ++j) {
        auto child = children.make(static_cast<int32_t>((int64_t{c->x()} << d) + i2),
                                   static_cast<int32_t>((int64_t{c->y()} << d) + j));
        if (frustum.IntersectsRegion2D(child->bound2D())) work.push_back(std::move(child));
      }
    }
  }
  return result;
}
