/*
 * Holds one zoom level of the tile pyramid. The level's image is the full image shifted right by
 * maxZoom − zoom and cut into a columns × rows grid, with each cell covering yawPerTile_ by
 * polarPerTile_ radians of the sphere. Each cell holds at most one entity, null while unloaded.
 * SetEntityAt keeps those entities in step with a renderer and sets changed_. The queries map a
 * yaw/polar rectangle onto cells, wrapping columns around the turn and clamping rows, and write
 * the matching TileIndex values to an inserter for Panorama to combine.
 */
#include "panoramas/engine/panorama_level_data.h"

#include <algorithm>
#include <cmath>

#include "panoramas/engine/spherical_vertex_data.h"
#include "panoramas/kerbline_angles.h"
#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

namespace {

// Vertices along each side of a tile's sphere patch.
constexpr int kTileMeshSide = 25;

int CeilDiv(int a, int b) {
  // Float ceiling: 1000 / 512 = 1.95 rounds up to 2.
  return static_cast<int>(std::ceil(static_cast<float>(a) / static_cast<float>(b)));
}

// The partial size of the last tile along an axis, or the full size.
int EdgeTileSize(int index, int count, int scaledImage, int tile) {
  // A 1000-wide scaled image in 512-wide tiles has 2 columns: column 0 is 512 wide and column 1 is
  // 1000 % 512 = 488. A 1024-wide image gives 512 for both.
  if (index != count - 1) return tile;
  const int rest = scaledImage % tile;
  return rest == 0 ? tile : rest;
}

}  // namespace

PanoramaLevelData::PanoramaLevelData(int zoom, int tileWidth, int tileHeight, int imageWidth,
                                     int imageHeight)
    : zoom_(zoom),
      tileWidth_(tileWidth),
      tileHeight_(tileHeight),
      imageWidth_(imageWidth),
      imageHeight_(imageHeight) {
  const int maxZoom = CalculateMaxZoom(imageWidth, imageHeight, tileWidth, tileHeight);
  // The finest level (zoom == maxZoom) uses the full image, and each coarser level halves it once
  // more. A zoom beyond maxZoom is treated as full size.
  shift_ = zoom > maxZoom ? 0 : maxZoom - zoom;
  columns_ = CeilDiv(imageWidth >> shift_, tileWidth);
  rows_ = CeilDiv(imageHeight >> shift_, tileHeight);
  // Width 13312 with 512-wide tiles at shift 2 gives 3328 pixels and 7 columns of 512·2π/3328 ≈
  // 0.967 rad. The 7 columns reach 6.77 rad, so the last one is partial.
  yawPerTile_ =
      static_cast<float>(tileWidth) * kKerblineTwoPi / static_cast<float>(imageWidth >> shift_);
  polarPerTile_ =
      static_cast<float>(tileHeight) * kKerblinePi / static_cast<float>(imageHeight >> shift_);
  // One slot per cell, all null until tiles arrive.
  entities_.resize(static_cast<size_t>(columns_) * rows_);
}

std::pair<int, int> PanoramaLevelData::TileSizeAt(int x, int y) const {
  return {EdgeTileSize(x, columns_, imageWidth_ >> shift_, tileWidth_),
          EdgeTileSize(y, rows_, imageHeight_ >> shift_, tileHeight_)};
}

RadianRectangle PanoramaLevelData::TileExtentsAt(int x, int y) const {
  // Rows are clamped but columns are not, so a column index past the grid maps onto a later turn
  // around the sphere.
  y = std::clamp(y, 0, rows_ - 1);
  // In the 7-column example, column 6 spans 5.80 to min(6.77, 2π) = 2π, and column 13 ends at 4π.
  const float yawFrom = static_cast<float>(x) * yawPerTile_;
  // The last column of every turn around the sphere ends at its full turn, even when partial.
  const float yawTo = std::min(static_cast<float>(x + 1) * yawPerTile_,
                               static_cast<float>(x / columns_ + 1) * kKerblineTwoPi);
  const float polarFrom = static_cast<float>(y) * polarPerTile_;
  // Rows work the same way: 1664 pixels of height in 512-high tiles gives 4 rows of 0.967 rad, and
  // the fourth stops at π instead of 3.87.
  const float polarTo = std::min(static_cast<float>(y + 1) * polarPerTile_, kKerblinePi);
  return {std::min(yawFrom, yawTo), std::min(polarFrom, polarTo), std::max(yawFrom, yawTo),
          std::max(polarFrom, polarTo)};
}

base::reffed_ptr<krvcore::renderer::VertexData> PanoramaLevelData::CreateVBO(
    int x, int y, const PanoramaDepth* depth) const {
  const auto [width, height] = TileSizeAt(x, y);
  // The fraction of a full tile that an edge tile fills, for example 488/512 ≈ 0.953, passed to
  // the mesh builder together with the tile's angular extent.
  const float uScale = static_cast<float>(width) / static_cast<float>(tileWidth_);
  const float vScale = static_cast<float>(height) / static_cast<float>(tileHeight_);
  const RadianRectangle extents = TileExtentsAt(x, y);
  return CreateSphericalVertexData(kTileMeshSide, kTileMeshSide, extents.minYaw, extents.minPolar,
                                   extents.maxYaw - extents.minYaw,
                                   extents.maxPolar - extents.minPolar, uScale, vScale, depth);
}

base::reffed_ptr<krvcore::renderer::Entity> PanoramaLevelData::EntityAt(int x, int y) const {
  // A cell outside the grid reads as empty instead of indexing past the vector.
  return Contains(x, y) ? entities_[SlotOf(x, y)] : nullptr;
}

bool PanoramaLevelData::HasEntityAt(int x, int y) const {
  return Contains(x, y) && entities_[SlotOf(x, y)] != nullptr;
}

void PanoramaLevelData::SetEntityAt(int x, int y,
                                    base::reffed_ptr<krvcore::renderer::Entity> entity,
                                    krvcore::renderer::EntityRenderer* renderer) {
  if (!Contains(x, y)) return;
  base::reffed_ptr<krvcore::renderer::Entity>& slot = entities_[SlotOf(x, y)];
  // The old entity leaves the renderer before the new one is added. With a null renderer only the
  // slot changes, and a null entity just empties the slot. An out-of-grid cell returns before
  // changed_ is set.
  if (slot != nullptr && renderer != nullptr) renderer->RemoveEntity(slot);
  slot = std::move(entity);
  if (slot != nullptr && renderer != nullptr) renderer->AddEntity(slot);
  changed_ = true;
}

void PanoramaLevelData::RemoveAllEntities(krvcore::renderer::EntityRenderer* renderer) {
  for (base::reffed_ptr<krvcore::renderer::Entity>& slot : entities_) {
    if (slot != nullptr && renderer != nullptr) renderer->RemoveEntity(slot);
    slot = nullptr;
  }
  changed_ = true;
}

void PanoramaLevelData::SetVisibility(krvcore::renderer::PassID pass, bool visible) {
  for (const auto& entity : entities_) {
    // Only entities present now are switched; a tile added later sets its own visibility in
    // Panorama::SetTileAt.
    if (entity != nullptr) entity->SetVisibility(pass, visible);
  }
}

bool PanoramaLevelData::IsFullyLoaded() const {
  // An empty grid counts as fully loaded.
  return std::all_of(entities_.begin(), entities_.end(),
                     [](const auto& entity) { return entity != nullptr; });
}

TileIndex PanoramaLevelData::IndexAt(float yaw, float polar) const {
  // A direction that is not a number has no tile; it falls to the first one rather than to an
  // undefined integer conversion.
  if (!std::isfinite(yaw)) yaw = 0;
  if (std::isnan(polar)) polar = 0;
  yaw = WrapKerblineYaw(yaw);
  polar = std::clamp(polar, 0.0f, kKerblinePi);
  // Truncation picks the cell: yaw 1.0 with 0.967 rad per tile falls in column 1.
  return {zoom_, static_cast<int>(yaw / yawPerTile_), static_cast<int>(polar / polarPerTile_)};
}

TileIndex PanoramaLevelData::NormalizedIndex(int x, int y) const {
  // Columns wrap in both directions, so with 7 columns −1 becomes 6 and 9 becomes 2; rows clamp
  // instead.
  if (x < 0 || x >= columns_) x = ((x % columns_) + columns_) % columns_;
  return {zoom_, x, std::clamp(y, 0, rows_ - 1)};
}

void PanoramaLevelData::QueryAllTiles(TileIndexInserter out) const {
  for (int x = 0; x < columns_; ++x) {
    for (int y = 0; y < rows_; ++y) *out++ = TileIndex{zoom_, x, y};
  }
}

void PanoramaLevelData::QueryTilesByLoadStatus(TileLoadedCriteria criterion,
                                               TileIndexInserter out) const {
  for (int x = 0; x < columns_; ++x) {
    for (int y = 0; y < rows_; ++y) {
      const bool loaded = entities_[SlotOf(x, y)] != nullptr;
      // kLoadedAny takes every cell, kLoaded takes the filled ones, and any other criterion takes
      // the empty ones.
      if (criterion == kLoadedAny || (criterion == kLoaded) == loaded) {
        *out++ = TileIndex{zoom_, x, y};
      }
    }
  }
}

void PanoramaLevelData::QueryTilesByCameraRegion(TileCameraCriteria criterion,
                                                 const RadianRectangle& rect,
                                                 TileIndexInserter out) const {
  if (criterion == kCameraAny) {
    QueryAllTiles(out);
    return;
  }
  // Any other camera criterion writes nothing.
  if (criterion != kInCamera && criterion != kOffCamera) return;
  TileIndexSet inside;
  // A rectangle with a non-finite edge leaves inside empty, so kInCamera yields nothing and
  // kOffCamera yields every cell.
  const bool finite = std::isfinite(rect.minYaw) && std::isfinite(rect.maxYaw) &&
                      std::isfinite(rect.minPolar) && std::isfinite(rect.maxPolar);
  // A window wider than two turns sees everything; clamping its candidates keeps the loop bounded.
  const float yawLimit = 2.0f * kKerblineTwoPi + yawPerTile_;
  if (finite) {
    // Candidate columns may run negative or past the grid: a rectangle from −0.5 to 0.5 rad with
    // 0.967 rad tiles tries columns −1 to 1.
    const int fromX =
        static_cast<int>(std::floor(std::clamp(rect.minYaw, -yawLimit, yawLimit) / yawPerTile_));
    const int toX =
        static_cast<int>(std::ceil(std::clamp(rect.maxYaw, -yawLimit, yawLimit) / yawPerTile_));
    const int fromY =
        static_cast<int>(std::floor(std::clamp(rect.minPolar, 0.0f, kKerblinePi) / polarPerTile_));
    const int toY =
        static_cast<int>(std::ceil(std::clamp(rect.maxPolar, 0.0f, kKerblinePi) / polarPerTile_));
    for (int x = fromX; x <= toX; ++x) {
      for (int y = fromY; y <= toY; ++y) {
        const RadianRectangle tile = TileExtentsAt(x, y);
        // The overlap is strict, so touching edges do not count. Column 1 starts at 0.967 and
        // misses; column −1 spans −0.967 to 0, hits, and is stored as column 6.
        if (tile.maxYaw > rect.minYaw && tile.maxPolar > rect.minPolar &&
            rect.maxYaw > tile.minYaw && rect.maxPolar > tile.minPolar) {
          // The set merges the same cell when it is reached from different turns.
          inside.insert(NormalizedIndex(x, y));
        }
      }
    }
  }
  if (criterion == kInCamera) {
    for (const TileIndex& index : inside) *out++ = index;
    return;
  }
  // Off camera is the complement of inside over the grid.
  for (int x = 0; x < columns_; ++x) {
    for (int y = 0; y < rows_; ++y) {
      if (!inside.count(TileIndex{zoom_, x, y})) *out++ = TileIndex{zoom_, x, y};
    }
  }
}

}  // namespace krvcore::kerbline
