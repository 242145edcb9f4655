#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

// One row of the constant tile-type table.
struct KRVTileTypeInfo {
  int32_t index;
  int32_t mapTileType;
  uint32_t tileVariant;
  int32_t dataType;
  bool usesDeviceDensity;
  bool storable;
  bool wantsMultiZoomStyles;
  bool includesIndoorFeatures;
  bool requestsOverdraw;
  bool useGlobalStyles;
  bool clientOnly;
};

// The layer a tile belongs to. The 27 types are built once per process and compared by
// identity everywhere else, so the shared_ptr's address is the type's identity and hash.
class KRVTileType {
 public:
  explicit KRVTileType(const KRVTileTypeInfo* info);

  // The first type, in index order, whose tile flags equal `flags`; null when none does.
  static std::shared_ptr<KRVTileType> tileTypeByTileFlags(uint32_t flags);
  static std::set<std::shared_ptr<KRVTileType>> allTileTypes();

  int32_t mapTileType() const { return mapTileType_; }
  uint32_t tileVariant() const { return tileVariant_; }
  int32_t dataType() const { return dataType_; }
  // Servers and caches know a layer by the wrapping unsigned sum of type and variant.
  uint32_t tileFlags() const { return static_cast<uint32_t>(mapTileType_) + tileVariant_; }
  const std::string& name() const { return name_; }
  bool usesDeviceDensity() const { return usesDeviceDensity_; }
  bool isStorable() const { return storable_; }
  bool wantsMultiZoomStyles() const { return wantsMultiZoomStyles_; }
  bool includesIndoorFeatures() const { return includesIndoorFeatures_; }
  bool requestsOverdraw() const { return requestsOverdraw_; }
  bool useGlobalStyles() const { return useGlobalStyles_; }
  bool isClientOnly() const { return clientOnly_; }

  // The type whose multi-zoom style tables this type uses: the override, else itself.
  std::shared_ptr<KRVTileType> multiZoomStylesTileType() const;
  void overrideMultiZoomStylesTileType(const std::shared_ptr<KRVTileType>& type);

  bool isBaseOrLabelOnlyType() const;
  std::string stringValue() const;
  std::string description() const;

 private:
  int32_t mapTileType_;
  uint32_t tileVariant_;
  int32_t dataType_;
  bool usesDeviceDensity_;
  bool storable_;
  bool wantsMultiZoomStyles_;
  bool includesIndoorFeatures_;
  bool requestsOverdraw_;
  bool useGlobalStyles_;
  bool clientOnly_;
  std::string name_;
  // Set only while the table is built; a weak reference keeps the shared table free of cycles.
  std::weak_ptr<KRVTileType> multiZoomOverride_;
  bool hasOverride_ = false;
};

inline constexpr int32_t KRVTileTypeCount = 27;

// The shared type at `index` (0..26), building the whole table on first use; null outside.
std::shared_ptr<KRVTileType> GetTileType(int32_t index);

std::shared_ptr<KRVTileType> KRVTileTypeBase();
std::shared_ptr<KRVTileType> KRVTileTypeBaseRoadwise();
std::shared_ptr<KRVTileType> KRVTileTypeBaseTransit();
std::shared_ptr<KRVTileType> KRVTileTypeSatellite();
std::shared_ptr<KRVTileType> KRVTileTypeTerrain();
std::shared_ptr<KRVTileType> KRVTileTypeTraffic();
std::shared_ptr<KRVTileType> KRVTileTypeTrafficRoadwise();
std::shared_ptr<KRVTileType> KRVTileTypeTrafficV2();
std::shared_ptr<KRVTileType> KRVTileTypeLayer();
std::shared_ptr<KRVTileType> KRVTileTypeRoadGraph();
std::shared_ptr<KRVTileType> KRVTileTypeBaseBicycling();
std::shared_ptr<KRVTileType> KRVTileTypeTerrainBicycling();
std::shared_ptr<KRVTileType> KRVTileTypeSatelliteBicycling();
std::shared_ptr<KRVTileType> KRVTileTypeBicyclingOverlay();
std::shared_ptr<KRVTileType> KRVTileTypeTransit();
std::shared_ptr<KRVTileType> KRVTileTypeIndoor();
std::shared_ptr<KRVTileType> KRVTileTypeLabelsOnly();
std::shared_ptr<KRVTileType> KRVTileTypeLabelsOnlyTransit();
std::shared_ptr<KRVTileType> KRVTileTypeSpotlightPersonalizedDeftmapsModifier();
std::shared_ptr<KRVTileType> KRVTileTypeRelatedPlacesModifier();
std::shared_ptr<KRVTileType> KRVTileTypeHighlightModifier();
std::shared_ptr<KRVTileType> KRVTileTypeApiTileOverlay();
std::shared_ptr<KRVTileType> KRVTileTypeBaseImage();
std::shared_ptr<KRVTileType> KRVTileTypeSpotlight();
std::shared_ptr<KRVTileType> KRVTileTypePlotworksVector();
std::shared_ptr<KRVTileType> KRVTileTypePlotworksImage();
std::shared_ptr<KRVTileType> KRVTileTypePersonalPlaces();
