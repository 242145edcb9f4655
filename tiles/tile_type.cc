/*
 * Builds one process-wide table of 27 tile types from constant rows on first use and hands out
 * shared pointers into it. Lookups go by row index (GetTileType and the named accessor functions),
 * by tile flags, or as a whole set. Each slot is filled once, so pointer identity stands for the
 * type. The only link between entries is the multi-zoom style override that the type at index 0
 * gets to the type at index 1 while the table is built.
 */
#include "tiles/tile_type.h"

#include <array>
#include <mutex>

#include "base/string_printf.h"

namespace {

// index, map tile type, variant, data type, then D S M I O G C.
constexpr std::array<KRVTileTypeInfo, KRVTileTypeCount> kRows = {{
    {0, 10, 0, 3, true, true, true, true, true, true, false},
    {1, 22, 0, 3, true, true, true, false, true, false, false},
    {2, 20, 0, 3, true, true, true, true, true, false, false},
    {3, 3, 0, 0, false, true, false, false, false, false, false},
    {4, 12, 0, 0, false, true, false, false, false, false, false},
    {5, 4, 0, 3, true, false, true, false, false, false, false},
    {6, 23, 0, 3, true, false, true, false, false, false, false},
    {7, 29, 0, 3, true, false, true, false, false, true, false},
    {8, 8, 0, 1, true, false, false, false, false, false, false},
    {9, 11, 0, 2, true, true, false, false, false, false, false},
    {10, 18, 0, 3, true, true, true, true, true, false, false},
    {11, 7, 128, 0, true, false, false, false, false, false, false},
    {12, 6, 128, 0, true, false, false, false, false, false, false},
    {13, 32, 0, 3, true, true, true, false, false, true, false},
    {14, 13, 0, 3, true, false, true, false, false, false, false},
    {15, 14, 0, 3, true, false, false, false, false, true, false},
    {16, 15, 0, 3, true, true, false, false, false, true, false},
    {17, 21, 0, 3, true, true, false, false, false, false, false},
    {18, 30, 0, 6, true, true, false, false, false, true, false},
    {19, 17, 0, 5, true, false, false, false, false, false, false},
    {20, 24, 0, 5, true, true, false, false, false, false, false},
    {21, 25, 0, 3, true, false, false, false, false, false, true},
    {22, 2, 0, 0, true, true, false, false, false, false, false},
    {23, 26, 0, 7, true, false, false, false, false, true, false},
    {24, 27, 0, 3, true, false, false, false, true, false, false},
    {25, 28, 0, 0, false, true, false, false, false, false, false},
    {26, 10, 0x80000000u, 4, true, false, false, false, false, false, true},
}};

using Table = std::array<std::shared_ptr<KRVTileType>, KRVTileTypeCount>;

// Built once; every caller of the first use waits for the single build. Never destroyed: work
// still running on the shared worker threads while the process exits looks types up.
const Table& SharedTable() {
  // A function-local static is initialized once even with concurrent first callers; the lambda
  // returns the heap table, which the reference binds to.
  static const Table& table = *[] {
    auto* t = new Table;
    // Each row lands at its own index field. The rows list 0 through 26 in order, so every slot is
    // filled; the constructor copies the row's fields.
    for (const KRVTileTypeInfo& row : kRows) (*t)[row.index] = std::make_shared<KRVTileType>(&row);
    // Base tiles take their multi-zoom style tables from the navigation base map's.
    (*t)[0]->overrideMultiZoomStylesTileType((*t)[1]);
    return t;
  }();
  return table;
}

}  // namespace

// name_ is initialized last from tileFlags(), which reads mapTileType_ and tileVariant_ already
// set above: row 11 (type 7, variant 128) gets "TT135".
KRVTileType::KRVTileType(const KRVTileTypeInfo* info)
    : mapTileType_(info->mapTileType),
      tileVariant_(info->tileVariant),
      dataType_(info->dataType),
      usesDeviceDensity_(info->usesDeviceDensity),
      storable_(info->storable),
      wantsMultiZoomStyles_(info->wantsMultiZoomStyles),
      includesIndoorFeatures_(info->includesIndoorFeatures),
      requestsOverdraw_(info->requestsOverdraw),
      useGlobalStyles_(info->useGlobalStyles),
      clientOnly_(info->clientOnly),
      name_(krvcore::utils::krvutils::KRVx_StringPrintf("TT%u", tileFlags())) {}

std::shared_ptr<KRVTileType> GetTileType(int32_t index) {
  // Checked before indexing because std::array's operator[] does not check bounds; -1 or 27
  // returns null without building the table.
  if (index < 0 || index >= KRVTileTypeCount) return nullptr;
  return SharedTable()[index];
}

std::shared_ptr<KRVTileType> KRVTileType::tileTypeByTileFlags(uint32_t flags) {
  // Linear scan in index order, so the lower index wins if two rows share flags. Flags 135 finds
  // row 11.
  for (const auto& type : SharedTable()) {
    if (type->tileFlags() == flags) return type;
  }
  return nullptr;
}

std::set<std::shared_ptr<KRVTileType>> KRVTileType::allTileTypes() {
  const Table& t = SharedTable();
  return {t.begin(), t.end()};
}

std::shared_ptr<KRVTileType> KRVTileType::multiZoomStylesTileType() const {
  // Only the type at index 0 gets an override here, so it answers the type at index 1. An expired
  // weak reference falls back to the type itself.
  if (hasOverride_) {
    if (auto type = multiZoomOverride_.lock()) return type;
  }
  // Finds the table's shared pointer owning this object; a KRVTileType constructed outside the
  // table matches none and gets null.
  for (const auto& type : SharedTable()) {
    if (type.get() == this) return type;
  }
  return nullptr;
}

void KRVTileType::overrideMultiZoomStylesTileType(const std::shared_ptr<KRVTileType>& type) {
  multiZoomOverride_ = type;
  // Passing null clears the override, and multiZoomStylesTileType then returns the type itself.
  hasOverride_ = type != nullptr;
}

bool KRVTileType::isBaseOrLabelOnlyType() const {
  // Compared by identity with the types at indices 0, 10, 2, 1, 16 and 17; each lookup builds the
  // table if it does not exist yet.
  for (int32_t index : {0, 10, 2, 1, 16, 17}) {
    if (GetTileType(index).get() == this) return true;
  }
  return false;
}

std::string KRVTileType::stringValue() const {
  // The variant is shown only when nonzero, cast to a signed int for %d. Row 11 prints "(mapType:
  // 7, variant: 128)" and row 0 prints "(mapType: 10)".
  if (tileVariant_ != 0) {
    return krvcore::utils::krvutils::KRVx_StringPrintf("(mapType: %d, variant: %d)", mapTileType_,
                                                       static_cast<int32_t>(tileVariant_));
  }
  return krvcore::utils::krvutils::KRVx_StringPrintf("(mapType: %d)", mapTileType_);
}

std::string KRVTileType::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVTileType %p: %s", static_cast<const void*>(this), stringValue().c_str());
}

// Each expansion defines a free function that returns GetTileType of its index, so each accessor
// name is tied to one row of kRows.
#define KRV_TILE_TYPE_ACCESSOR(name, index) \
  std::shared_ptr<KRVTileType> name() { return GetTileType(index); }
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeBase, 0)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeBaseRoadwise, 1)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeBaseTransit, 2)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeSatellite, 3)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeTerrain, 4)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeTraffic, 5)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeTrafficRoadwise, 6)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeTrafficV2, 7)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeLayer, 8)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeRoadGraph, 9)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeBaseBicycling, 10)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeTerrainBicycling, 11)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeSatelliteBicycling, 12)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeBicyclingOverlay, 13)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeTransit, 14)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeIndoor, 15)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeLabelsOnly, 16)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeLabelsOnlyTransit, 17)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeSpotlightPersonalizedDeftmapsModifier, 18)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeRelatedPlacesModifier, 19)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeHighlightModifier, 20)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeApiTileOverlay, 21)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeBaseImage, 22)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypeSpotlight, 23)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypePlotworksVector, 24)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypePlotworksImage, 25)
KRV_TILE_TYPE_ACCESSOR(KRVTileTypePersonalPlaces, 26)
#undef KRV_TILE_TYPE_ACCESSOR
