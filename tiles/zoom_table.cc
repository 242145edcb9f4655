/*
 * Turns a list of tile zooms, one per fraction of a camera zoom, into lookups between camera zooms
 * and tile zooms. The constructor precomputes vectors indexed by tile zoom and sized to the
 * largest one. They hold the camera zoom at which each tile zoom and its successor start, plus
 * parent and child links between distinct zooms; nothing changes afterwards. Lookups outside these
 * vectors fall back to -1 through EntryOr.
 */
#include "tiles/zoom_table.h"

#include <algorithm>
#include <cmath>

#include "base/string_printf.h"

namespace {

// Entry `index` of a per-tile-zoom vector, or `fallback` outside it.
template <typename T>
T EntryOr(const std::vector<T>& v, int64_t index, T fallback) {
  if (index < 0 || index >= static_cast<int64_t>(v.size())) return fallback;
  return v[static_cast<size_t>(index)];
}

template <typename T>
void SetEntry(std::vector<T>& v, int64_t index, T value) {
  // A table whose zooms do not rise, or that starts above its first zoom, would otherwise write
  // outside the per-zoom vectors; such entries are simply not recorded.
  if (index < 0 || index >= static_cast<int64_t>(v.size())) return;
  v[static_cast<size_t>(index)] = value;
}

// Sizes of the per-tile-zoom vectors: max tile zoom + 1, none for a negative maximum.
size_t PerZoomSize(int32_t maxTileZoom) {
  return maxTileZoom < 0 ? 0 : static_cast<size_t>(maxTileZoom) + 1;
}

}  // namespace

KRVZoomTable::KRVZoomTable(std::vector<int32_t> tileZooms, int32_t minActiveCameraZoom,
                           int32_t numTileZoomsPerCameraZoom, int32_t maxCameraZoom)
    : tileZooms_(std::move(tileZooms)),
      numTileZoomsPerCameraZoom_(numTileZoomsPerCameraZoom),
      minActiveCameraZoom_(minActiveCameraZoom),
      maxCameraZoom_(maxCameraZoom),
      minTileZoom_(tileZooms_.empty() ? -1 : tileZooms_.front()),
      maxTileZoom_(tileZooms_.empty() ? -1 : tileZooms_.back()) {
  const size_t size = PerZoomSize(maxTileZoom_);
  minCameraZoomForTileZoom_.assign(size, -1.0f);
  minCameraZoomForNextTileZoom_.assign(size, -1.0f);
  // prevTile is the lowest tile zoom not yet filled. Starting it at the first active camera zoom
  // means that, when the list begins at 3 and minActiveCameraZoom is 0, tile zooms 0..2 get camera
  // zoom 0.
  int64_t prevTile = minActiveCameraZoom_;
  float prevCam = static_cast<float>(minActiveCameraZoom_);
  // Each list entry covers 1/n of a camera zoom; with n = 2, successive entries start half a
  // camera zoom apart.
  const float step = 1.0f / static_cast<float>(numTileZoomsPerCameraZoom_);
  for (size_t i = 0; i < tileZooms_.size(); ++i) {
    const int32_t t = tileZooms_[i];
    distinctZooms_.insert(t);
    // A repeated tile zoom keeps the camera zoom of its first step. Example: zooms [0, 0, 1], min
    // active 0, n = 2. Step 1 is skipped and step 2 gives cam 1.0, so zoom 0 starts at 0, its next
    // zoom at 1.0, and zoom 1 at 1.0.
    if (EntryOr(minCameraZoomForTileZoom_, t, -1.0f) >= 0) continue;
    const float cam = static_cast<float>(minActiveCameraZoom_) + static_cast<float>(i) * step;
    // Zooms below 0 are never recorded, so a far-negative start need not be walked.
    if (prevTile < -1) prevTile = -1;
    // Tile zooms the list skips, such as 1 in [0, 2], take the previous step's camera zoom as
    // their start and the current one as the start of the next zoom.
    for (; prevTile < t; ++prevTile) {
      SetEntry(minCameraZoomForTileZoom_, prevTile, prevCam);
      SetEntry(minCameraZoomForNextTileZoom_, prevTile, cam);
    }
    SetEntry(minCameraZoomForTileZoom_, prevTile, cam);
    prevCam = cam;
  }
  parentZoom_.assign(size, -1);
  childZoom_.assign(size, -1);
  int32_t p = -1;
  // The set iterates in ascending order, so each zoom's parent is the previous distinct zoom. For
  // [0, 2, 5], parent(2) = 0 and child(2) = 5; the smallest zoom has no parent and the largest no
  // child.
  for (int32_t z : distinctZooms_) {
    SetEntry(parentZoom_, z, p);
    if (p >= 0) SetEntry(childZoom_, p, z);
    p = z;
  }
}

// The empty table has no tile zooms and sizes its vectors to maxCameraZoom + 1, all -1. Because
// minActiveCameraZoom is maxCameraZoom + 1, camera zooms from there on return maxTileZoom, which
// equals maxCameraZoom.
KRVZoomTable::KRVZoomTable(int32_t maxCameraZoom)
    : numTileZoomsPerCameraZoom_(1),
      minActiveCameraZoom_(maxCameraZoom + 1),
      maxCameraZoom_(maxCameraZoom),
      minTileZoom_(-1),
      maxTileZoom_(maxCameraZoom) {
  const size_t size = PerZoomSize(maxTileZoom_);
  minCameraZoomForTileZoom_.assign(size, -1.0f);
  minCameraZoomForNextTileZoom_.assign(size, -1.0f);
  parentZoom_.assign(size, -1);
  childZoom_.assign(size, -1);
}

std::shared_ptr<const KRVZoomTable> KRVZoomTable::emptyZoomTable() {
  // The heap-held pointer is never deleted, so the shared table outlives static destruction. The
  // function-local static is initialized once, even under concurrent first calls.
  static const auto* table =
      new std::shared_ptr<const KRVZoomTable>(std::make_shared<const KRVZoomTable>(21));
  return *table;
}

std::shared_ptr<const KRVZoomTable> KRVZoomTable::oneToOneZoomTable() {
  static const auto* table = [] {
    std::vector<int32_t> zooms;
    for (int32_t z = 0; z <= 21; ++z) zooms.push_back(z);
    return new std::shared_ptr<const KRVZoomTable>(
        std::make_shared<const KRVZoomTable>(std::move(zooms), 0, 1, 21));
  }();
  return *table;
}

int32_t KRVZoomTable::tileZoomForCameraZoom(float cameraZoom) const {
  // Example: min active 3, n = 2, zooms [2, 2, 4, 5]. Camera zoom 4.2 gives floor(1.2 * 2) = 2 and
  // tile zoom 4; 6.0 gives 6, past the list, so 5; 2.9 gives -1.
  const double step =
      std::floor(static_cast<double>((cameraZoom - static_cast<float>(minActiveCameraZoom_)) *
                                     static_cast<float>(numTileZoomsPerCameraZoom_)));
  // Written so that NaN lands on the "below the table" answer.
  if (!(step >= 0)) return -1;
  if (step >= static_cast<double>(tileZooms_.size())) return maxTileZoom_;
  return tileZooms_[static_cast<size_t>(step)];
}

int32_t KRVZoomTable::parentZoomForTileZoom(int32_t zoom) const {
  return EntryOr(parentZoom_, zoom, -1);
}

int32_t KRVZoomTable::childZoomForTileZoom(int32_t zoom) const {
  return EntryOr(childZoom_, zoom, -1);
}

bool KRVZoomTable::hasTileZoom(int32_t zoom) const {
  // Negative zooms are reported absent even if the list held them.
  return zoom >= 0 && distinctZooms_.count(zoom) > 0;
}

float KRVZoomTable::minCameraZoomForTileZoom(int32_t zoom) const {
  return EntryOr(minCameraZoomForTileZoom_, zoom, -1.0f);
}

float KRVZoomTable::minCameraZoomForNextTileZoom(int32_t zoom) const {
  return EntryOr(minCameraZoomForNextTileZoom_, zoom, -1.0f);
}

std::string KRVZoomTable::description() const {
  std::string zooms;
  for (size_t i = 0; i < tileZooms_.size(); ++i) {
    if (i > 0) zooms += ", ";
    zooms += std::to_string(tileZooms_[i]);
  }
  return krvcore::utils::krvutils::KRVx_StringPrintf("KRVZoomTable %p: tileZooms:[%s]",
                                                     static_cast<const void*>(this), zooms.c_str());
}
