#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/indoor_id.h"
#include "tiles/vector_tile.h"
#include "vector/gl_style_table_source.h"
#include "vector/gl_tile_provider.h"

// The provider of vector tiles. A tile drawn with the global style tables waits, on a global
// queue, for the table of each epoch it needs (its own and its diff tiles'); while the style
// table source is enabled and has no active epoch, network fetches wait too, and an active-epoch
// change lets them go and retries the tiles that died meanwhile.
class KRVGLVectorTileProvider : public KRVGLTileProvider {
 public:
  using EpochToStyleTableMap = std::map<int32_t, std::shared_ptr<const KRVStyleTable>>;
  using StyleTablesHandler = std::function<void(std::optional<EpochToStyleTableMap> tables)>;

  // Vector tile flags.
  static constexpr uint32_t kFlagContributesLabels = 1;
  static constexpr uint32_t kFlagOverlayMode = 2;
  static constexpr uint32_t kFlagExtractIndoorMetadata = 4;
  static constexpr uint32_t kFlagNoBuildings = 32;

  // Everything the drawable vector tile is made from.
  struct VectorTileBuild {
    std::shared_ptr<const KRVVectorTile> vectorTile;
    std::shared_ptr<const KRVStyleTable> styleTable;
    EpochToStyleTableMap epochToStyleTableMap;
    KRVTileList diffTiles;
    int32_t nextMultiZoom = 0;
    float uiScale = 1;
    uint32_t flags = 0;
    krvcore::base::reffed_ptr<krvcore::vector::LabelSource> labelSource;
    int32_t filterFeatures = 0;
    krvcore::model::IndoorID indoorLevelID;
    // The roads layer over imagery, with or without its lines.
    bool hybridRoads = false;
    bool useLabelsOnly = false;
  };

  // Use make(); the style table source may be null.
  KRVGLVectorTileProvider(std::string name, std::shared_ptr<KRVTileService> tileService,
                          std::shared_ptr<KRVGLStyleTableSource> styleTableSource,
                          std::shared_ptr<KRVGLTileCoordsGenerator> tileCoordsGenerator,
                          std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                          bool contributesLabels);
  ~KRVGLVectorTileProvider() override;

  void bindConsumer(const std::shared_ptr<KRVGLTileProviderConsumer>& consumer) override;
  // Blocks network fetches exactly while the source is enabled and has no active epoch.
  void updateBlockNetworkFetches();
  void handleStyleTableServiceActiveEpochUpdate();
  // One table per epoch for the map style; the handler runs once with what arrived (null
  // without a source).
  void loadStyleTablesForMapStyle(int32_t mapStyle, const std::set<int32_t>& epochs,
                                  std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                  StyleTablesHandler handler);

  bool overlayMode() const { return overlayMode_; }
  void setOverlayMode(bool overlay) { overlayMode_ = overlay; }
  float uiScale() const { return uiScale_; }
  const std::shared_ptr<KRVGLStyleTableSource>& styleTableSource() const {
    return styleTableSource_;
  }
  std::string className() const override { return "KRVGLVectorTileProvider"; }

 protected:
  void startObserving() override;
  void buildGLTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile,
                                const KRVTileList& diffTiles, const Coords& coords,
                                const std::shared_ptr<KRVTileService>& service,
                                bool isNavigation, BuildHandler handler) override;
  bool hasTileBecomeStale(const KRVGLTile& tile) override;
  bool renderTileStillUsable(const KRVGLTile& tile) override;

  // Completion once the style tables are known; the hybrid kind makes roads tiles instead.
  virtual void completeGLTileFromVectorTile(const std::shared_ptr<const KRVVectorTile>& vectorTile,
                                            const KRVTileList& diffTiles, const Coords& coords,
                                            const std::shared_ptr<KRVTileService>& service,
                                            bool isNavigation,
                                            std::shared_ptr<const KRVStyleTable> styleTable,
                                            EpochToStyleTableMap epochToStyleTableMap,
                                            const BuildHandler& handler);
  // The build hook: the drawable vector tile, null when it cannot be built.
  virtual GLTilePtr makeVectorTile(const VectorTileBuild& build);
  // Hooks of the indoor provider.
  virtual void indoorFilteringOptionsForTileCoords(const Coords& coords,
                                                   const std::shared_ptr<KRVTileService>& service,
                                                   int32_t* filterOption,
                                                   krvcore::model::IndoorID* filterIndoorID);
  virtual uint32_t tileFlagsForTileCoords(const Coords& coords,
                                          const krvcore::model::IndoorID& filterIndoorLevelID);
  // 0 for client-only tile types; otherwise the zoom table's next multi-zoom at the tile centre.
  int32_t nextMultiZoomForTile(const KRVVectorTile& vectorTile, const Coords& coords) const;

 private:
  const std::shared_ptr<KRVGLStyleTableSource> styleTableSource_;
  std::atomic<float> uiScale_{1};
  bool overlayMode_ = false;
  std::vector<platform::NotificationObserverToken> styleObservers_;
};

// The roads layer drawn over satellite imagery.
class KRVGLHybridVectorTileProvider : public KRVGLVectorTileProvider {
 public:
  using KRVGLVectorTileProvider::KRVGLVectorTileProvider;

  bool useLabelsOnly() const { return useLabelsOnly_; }
  void setUseLabelsOnly(bool labelsOnly) { useLabelsOnly_ = labelsOnly; }
  std::string className() const override { return "KRVGLHybridVectorTileProvider"; }

 protected:
  void completeGLTileFromVectorTile(const std::shared_ptr<const KRVVectorTile>& vectorTile,
                                    const KRVTileList& diffTiles, const Coords& coords,
                                    const std::shared_ptr<KRVTileService>& service,
                                    bool isNavigation,
                                    std::shared_ptr<const KRVStyleTable> styleTable,
                                    EpochToStyleTableMap epochToStyleTableMap,
                                    const BuildHandler& handler) override;

 private:
  bool useLabelsOnly_ = false;
};
