#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Which tile zoom is shown at which camera zoom, for one tile type in one region. Step i of the
// table covers camera zooms [min active + i/n, min active + (i+1)/n). Immutable and shared.
class KRVZoomTable {
 public:
  KRVZoomTable(std::vector<int32_t> tileZooms, int32_t minActiveCameraZoom,
               int32_t numTileZoomsPerCameraZoom, int32_t maxCameraZoom);
  // The empty table: no tile zooms, every camera zoom below maxCameraZoom + 1 gives -1.
  explicit KRVZoomTable(int32_t maxCameraZoom);

  static std::shared_ptr<const KRVZoomTable> emptyZoomTable();
  // Tile zooms 0..21: camera zoom z shows tile zoom floor(z).
  static std::shared_ptr<const KRVZoomTable> oneToOneZoomTable();

  // -1 below the first step (and for NaN), the last tile zoom beyond the last step.
  int32_t tileZoomForCameraZoom(float cameraZoom) const;
  // The next smaller / larger distinct tile zoom of the table, -1 when none or out of range.
  int32_t parentZoomForTileZoom(int32_t zoom) const;
  int32_t childZoomForTileZoom(int32_t zoom) const;
  bool hasTileZoom(int32_t zoom) const;
  // Camera zoom from which the tile zoom (or the next distinct one) is shown; -1 when unset.
  float minCameraZoomForTileZoom(int32_t zoom) const;
  float minCameraZoomForNextTileZoom(int32_t zoom) const;

  const std::vector<int32_t>& tileZooms() const { return tileZooms_; }
  int32_t numTileZoomsPerCameraZoom() const { return numTileZoomsPerCameraZoom_; }
  int32_t minActiveCameraZoom() const { return minActiveCameraZoom_; }
  int32_t maxCameraZoom() const { return maxCameraZoom_; }
  int32_t minTileZoom() const { return minTileZoom_; }
  int32_t maxTileZoom() const { return maxTileZoom_; }
  std::string description() const;

 private:
  std::vector<int32_t> tileZooms_;
  int32_t numTileZoomsPerCameraZoom_;
  int32_t minActiveCameraZoom_;
  int32_t maxCameraZoom_;
  int32_t minTileZoom_;
  int32_t maxTileZoom_;
  std::vector<int32_t> parentZoom_;
  std::vector<int32_t> childZoom_;
  std::vector<float> minCameraZoomForTileZoom_;
  std::vector<float> minCameraZoomForNextTileZoom_;
  std::set<int32_t> distinctZooms_;
};
