/*
 * Builds and queries a quad tree that picks a zoom table per tile type for a location.
 * quadTreeWithProto turns each regional mapping into one KRVZoomTable, or the shared one-to-one
 * table when the mapping is invalid. It attaches that table for every tile type of each region at
 * the node the region's x, y and zoom address. Lookups follow a point's tile path from the root
 * and take the first non-root table for the type, else the root's, else the empty table. One mutex
 * guards the tree, the per-center cache and the set of reported types; methods ending in Locked
 * expect it held.
 */
#include "tiles/zoom_table_quad_tree.h"

#include "base/internal_report.h"
#include "base/string_printf.h"
#include "model/model_constants.h"
#include "platform/foundation/exception.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/pb_array.h"

namespace {

using krvcore::utils::krvutils::KRVx_StringPrintf;

constexpr int32_t kMaxTileZoom = KRVx_kModel_MaxZoom;

std::vector<int32_t> TileZoomsOfMapping(const KRVx_PXHRegionalZoomMappingProto& mapping) {
  std::vector<int32_t> zooms;
  // An absent or empty array gives an empty list, which callers read as the implied range from min
  // active to max camera zoom.
  if (auto array = mapping.tileZoomArray(); array && array->count() > 0) {
    zooms = KRVx_MakeInt32VectorFromPBArray(*array);
  }
  return zooms;
}

std::vector<std::shared_ptr<KRVx_PXHQleTileProto>> RegionsOfMapping(
    const KRVx_PXHRegionalZoomMappingProto& mapping) {
  std::vector<std::shared_ptr<KRVx_PXHQleTileProto>> regions;
  if (auto array = mapping.regionArray()) {
    for (const auto& object : array->objects()) {
      // Entries of another message type are skipped rather than rejected.
      if (auto region = std::dynamic_pointer_cast<KRVx_PXHQleTileProto>(object)) {
        regions.push_back(region);
      }
    }
  }
  return regions;
}

}  // namespace

// KRVQuadTreeNode

std::shared_ptr<const KRVZoomTable> KRVQuadTreeNode::zoomTableForTileType(
    const TileTypePtr& type) const {
  auto it = zoomTables_.find(type);
  return it == zoomTables_.end() ? nullptr : it->second;
}

std::shared_ptr<KRVQuadTreeNode> KRVQuadTreeNode::childAtIndex(uint32_t index) const {
  // childIndexForFinalX only yields 0 to 3, so this throws only for indices from other callers.
  if (index >= 4) {
    throw platform::Exception(platform::kRangeException,
                              KRVx_StringPrintf("index (%u) out of range (%u)", index, 3u));
  }
  return children_[index];
}

uint32_t KRVQuadTreeNode::childIndexForFinalX(int32_t x, int32_t y, int32_t zoomOffset) {
  // Bit zoomOffset of x becomes bit 0 of the index, and the same bit of y becomes bit 1. Example:
  // x = 5, y = 2; offset 0 gives 1 + 2 * 0 = 1, and offset 1 gives 0 + 2 * 1 = 2.
  return static_cast<uint32_t>(((x >> zoomOffset) & 1) + 2 * ((y >> zoomOffset) & 1));
}

bool KRVQuadTreeNode::isEmpty() const {
  if (!zoomTables_.empty()) return false;
  for (const auto& child : children_) {
    if (child) return false;
  }
  return true;
}

void KRVQuadTreeNode::addZoomTable(std::shared_ptr<const KRVZoomTable> table, int32_t finalX,
                                   int32_t finalY, int32_t zoomOffset, const TileTypePtr& type) {
  KRVQuadTreeNode* node = this;
  // Descends zoomOffset levels, taking the most significant remaining bit first and creating
  // missing nodes. Example: x = 5, y = 2, zoom 3 follows child indices 1, 2, 1; zoom 0 stores on
  // this node itself.
  for (int32_t offset = zoomOffset; offset >= 1; --offset) {
    auto& child = node->children_[childIndexForFinalX(finalX, finalY, offset - 1)];
    if (!child) child = std::make_shared<KRVQuadTreeNode>();
    node = child.get();
  }
  // A later table for the same node and type replaces the earlier one.
  node->zoomTables_[type] = std::move(table);
}

std::string KRVQuadTreeNode::stringValue() const {
  const std::string tables =
      zoomTables_.empty() ? std::string("zt=-")
                          : KRVx_StringPrintf("zt=%p", static_cast<const void*>(&zoomTables_));
  std::string children[4];
  for (int i = 0; i < 4; ++i) children[i] = children_[i] ? children_[i]->stringValue() : "-";
  return KRVx_StringPrintf("(%s: 0:%s, 1:%s, 2:%s, 3:%s)", tables.c_str(), children[0].c_str(),
                           children[1].c_str(), children[2].c_str(), children[3].c_str());
}

std::string KRVQuadTreeNode::description() const {
  return KRVx_StringPrintf("KRVQuadTreeNode %p: %s", static_cast<const void*>(this),
                           stringValue().c_str());
}

// KRVZoomTableQuadTree

KRVZoomTableQuadTree::KRVZoomTableQuadTree(std::shared_ptr<KRVQuadTreeNode> root,
                                           bool baseZoomTableComplete, size_t refusedMappingCount,
                                           size_t droppedRegionCount)
    : root_(std::move(root)),
      baseZoomTableComplete_(baseZoomTableComplete),
      refusedMappingCount_(refusedMappingCount),
      droppedRegionCount_(droppedRegionCount) {}

std::optional<std::string> KRVZoomTableQuadTree::invalidReasonForMapping(
    const KRVx_PXHRegionalZoomMappingProto& mapping) {
  // Checks run in order and the first failure is returned; std::nullopt means the mapping may be
  // built.
  const int32_t n = mapping.numTileZoomsPerCameraZoom();
  const int32_t minActive = mapping.minActiveCameraZoom();
  const int32_t maxCamera = mapping.maxCameraZoom();
  if (n < 1) return KRVx_StringPrintf("%d tile zooms per camera zoom", n);
  if (minActive > maxCamera) {
    return KRVx_StringPrintf("min active camera zoom %d above max camera zoom %d", minActive,
                             maxCamera);
  }
  std::vector<int32_t> zooms = TileZoomsOfMapping(mapping);
  if (zooms.empty()) {
    // The implied list runs from the first active zoom to the last camera zoom; checking its
    // ends checks every entry without building it.
    if (minActive < 0 || maxCamera > kMaxTileZoom) {
      return KRVx_StringPrintf("implied tile zooms %d..%d outside 0..%d", minActive, maxCamera,
                               kMaxTileZoom);
    }
  } else {
    for (size_t i = 0; i < zooms.size(); ++i) {
      if (zooms[i] < 0 || zooms[i] > kMaxTileZoom) {
        return KRVx_StringPrintf("tile zoom %d outside 0..%d", zooms[i], kMaxTileZoom);
      }
      // Equal neighbours pass, so repeated tile zooms are allowed; only a drop, such as 2 after 3,
      // is refused.
      if (i > 0 && zooms[i] < zooms[i - 1]) {
        return KRVx_StringPrintf("tile zoom %d after %d", zooms[i], zooms[i - 1]);
      }
    }
  }
  return std::nullopt;
}

std::shared_ptr<KRVZoomTableQuadTree> KRVZoomTableQuadTree::quadTreeWithProto(
    const KRVx_PXHTileZoomProgressionProto* proto) {
  // No progression means no tree at all, which differs from a tree with no mappings.
  if (proto == nullptr) return nullptr;
  auto root = std::make_shared<KRVQuadTreeNode>();
  size_t refused = 0;
  size_t dropped = 0;
  if (auto mappings = proto->zoomMappingArray()) {
    for (const auto& object : mappings->objects()) {
      auto mapping = std::dynamic_pointer_cast<KRVx_PXHRegionalZoomMappingProto>(object);
      if (!mapping) continue;
      std::shared_ptr<const KRVZoomTable> table;
      if (auto reason = invalidReasonForMapping(*mapping)) {
        KRV_REPORT_ERROR_INTERNAL("Invalid regional zoom mapping (%s); using one-to-one zooms",
                                  reason->c_str());
        ++refused;
        // A refused mapping still places the one-to-one table at each of its regions.
        table = KRVZoomTable::oneToOneZoomTable();
      } else {
        std::vector<int32_t> zooms = TileZoomsOfMapping(*mapping);
        if (zooms.empty()) {
          // A valid mapping with no tile zooms implies min active to max camera zoom; for example,
          // 10..12 gives tile zooms [10, 11, 12].
          for (int32_t z = mapping->minActiveCameraZoom(); z <= mapping->maxCameraZoom(); ++z) {
            zooms.push_back(z);
          }
        }
        table = std::make_shared<const KRVZoomTable>(
            std::move(zooms), mapping->minActiveCameraZoom(), mapping->numTileZoomsPerCameraZoom(),
            mapping->maxCameraZoom());
      }
      size_t droppedHere = 0;
      for (const auto& region : RegionsOfMapping(*mapping)) {
        // A region beyond the pyramid has no place in the tree (and its path would need shifts
        // past the word); the rest of the mapping still applies to its good regions, which would
        // otherwise ask for tile zooms the server may not serve.
        const int32_t zoom = region->zoomLevel();
        if (zoom < 0 || zoom > kMaxTileZoom) {
          ++droppedHere;
          continue;
        }
        auto flags = region->tileFlagsArray();
        // A region without tile flags adds nothing and is not counted as dropped; flags that name
        // no tile type are skipped the same way.
        if (!flags) continue;
        for (uint32_t flag : KRVx_MakeUInt32VectorFromPBArray(*flags)) {
          if (auto type = KRVTileType::tileTypeByTileFlags(flag)) {
            // Every region and tile type of the mapping shares this one table object.
            root->addZoomTable(table, region->tileIndexX(), region->tileIndexY(), zoom, type);
          }
        }
      }
      if (droppedHere > 0) {
        KRV_REPORT_ERROR_INTERNAL(
            "Dropped %zu regions outside zoom 0..%d of a regional zoom mapping", droppedHere,
            kMaxTileZoom);
        dropped += droppedHere;
      }
    }
  }
  return std::make_shared<KRVZoomTableQuadTree>(std::move(root), proto->containsFullBaseZoomTable(),
                                                refused, dropped);
}

std::shared_ptr<const KRVZoomTable> KRVZoomTableQuadTree::searchLocked(int32_t x, int32_t y,
                                                                       int32_t zoom,
                                                                       const TileTypePtr& type) {
  const KRVQuadTreeNode* node = root_.get();
  // offset counts the levels still below the current node, so the walk goes at most zoom levels
  // deep.
  int32_t offset = zoom;
  while (true) {
    if (node != root_.get()) {
      // The root is skipped here so that a regional table on the path wins over it. Returning at
      // the first match makes the shallowest regional table win over deeper ones.
      if (auto table = node->zoomTableForTileType(type)) return table;
    }
    // The deepest level has no children to descend to; it ends like an absent child.
    std::shared_ptr<KRVQuadTreeNode> child;
    if (offset >= 1) {
      child = node->childAtIndex(KRVQuadTreeNode::childIndexForFinalX(x, y, offset - 1));
    }
    if (!child) break;
    node = child.get();
    --offset;
  }
  if (auto table = root_->zoomTableForTileType(type)) return table;
  // set::insert returns true only the first time, so each type is reported at most once per tree.
  // A type first seen while the tree is empty is marked but never reported.
  if (missingTileTypesLogged_.insert(type).second && !root_->isEmpty()) {
    KRVReportErrorInternal(true, nullptr, nullptr, 0, nullptr,
                           "KRVZoomTableQuadTree lacks root zoom table for tile type %s",
                           type ? type->stringValue().c_str() : "(null)");
  }
  return KRVZoomTable::emptyZoomTable();
}

std::shared_ptr<const KRVZoomTable> KRVZoomTableQuadTree::searchAtPointLocked(
    const krvcore::model::Point2D& p, const TileTypePtr& type) {
  krvcore::model::Point2D point = p;
  // The point is resolved to its tile at the model's maximum zoom, so the search can reach regions
  // of any zoom up to that depth.
  auto coords = KRVTileCoords::coordsContainingZoom(KRVx_kModel_MaxZoom, point);
  // With no containing tile the search uses zoom 0, which consults only the root.
  if (!coords) return searchLocked(0, 0, 0, type);
  return searchLocked(coords->x(), coords->y(), coords->zoom(), type);
}

std::shared_ptr<const KRVZoomTable> KRVZoomTableQuadTree::zoomTableForCenterPoint(
    const krvcore::model::Point2D& p, const TileTypePtr& type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The cache holds results for a single center point. A new point drops every cached type, while
  // a repeated point answers an already looked-up type from the cache without searching.
  if (p != cachedViewportCenter_) {
    cachedZoomTables_.clear();
  } else if (auto it = cachedZoomTables_.find(type); it != cachedZoomTables_.end()) {
    return it->second;
  }
  cachedViewportCenter_ = p;
  auto table = searchAtPointLocked(p, type);
  if (table) cachedZoomTables_[type] = table;
  return table;
}

std::shared_ptr<const KRVZoomTable> KRVZoomTableQuadTree::zoomTableForCenterOfTileCoords(
    const std::shared_ptr<const KRVTileCoords>& coords, const TileTypePtr& type) {
  // A null coords pointer searches at a default-constructed point. The center is computed before
  // locking, and results are not cached.
  const krvcore::model::Point2D center = coords ? coords->center2D() : krvcore::model::Point2D{};
  std::lock_guard<std::mutex> lock(mutex_);
  return searchAtPointLocked(center, type);
}

int32_t KRVZoomTableQuadTree::nextMultiZoomForCenterOfTileCoords(
    const std::shared_ptr<const KRVTileCoords>& coords, const TileTypePtr& type) {
  // The search uses the multi-zoom styles tile type rather than the given type; a null type stays
  // null.
  const TileTypePtr styleType = type ? type->multiZoomStylesTileType() : nullptr;
  auto table = zoomTableForCenterOfTileCoords(coords, styleType);
  const int32_t child = (table && coords) ? table->childZoomForTileZoom(coords->zoom()) : -1;
  // Example: with the one-to-one table, zoom 14 gives 15; at zoom 21 there is no child, so the
  // fallback 21 is returned.
  return child >= 0 ? child : 21;
}

void KRVZoomTableQuadTree::addZoomTable(std::shared_ptr<const KRVZoomTable> table,
                                        const KRVTileCoords& coords, const TileTypePtr& type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The tile's zoom is the depth, so zoom 0 replaces the root's table for the type.
  root_->addZoomTable(std::move(table), coords.x(), coords.y(), coords.zoom(), type);
}

std::string KRVZoomTableQuadTree::description() const {
  return KRVx_StringPrintf("KRVZoomTableQuadTree %p: %s", static_cast<const void*>(this),
                           root_->stringValue().c_str());
}
