#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "indoor/indoor_gl_tile_coords_generator.h"
#include "indoor/indoor_id_set.h"
#include "indoor/indoor_state.h"
#include "model/coordinate.h"
#include "vector/gl_vector_tile.h"
#include "vector/gl_vector_tile_provider.h"

// The floor plans' tiles: every visible building's active level over its footprint, drawn as
// an overlay with indoor filtering. Base tiles cut down to the level serve a default level up
// to the base map's deepest zoom; the indoor service serves the rest, and only its requests keep
// their parameters. Each visible level has its own label source. While a level cross-fade runs,
// the outgoing level's tiles stay drawn as persistent tiles.
class KRVGLIndoorVectorTileProvider : public KRVGLVectorTileProvider {
 public:
  // Tile flags by the level's height.
  static constexpr uint32_t kFlagBelowGround = 8;
  static constexpr uint32_t kFlagAboveGround = 16;
  // Base tiles are cut down to the coordinates' level; indoor tiles are taken whole.
  static constexpr int32_t kFilterOptionLevelOnly = 2;
  static constexpr int32_t kFilterOptionNone = 0;
  static constexpr int32_t kTileFallbackLowerLimit = 14;

  static std::shared_ptr<KRVGLIndoorVectorTileProvider> indoorVectorTileProviderWithIndoorState(
      std::shared_ptr<KRVIndoorState> indoorState, std::shared_ptr<KRVTileService> baseTileService,
      std::shared_ptr<KRVTileService> indoorTileService,
      std::shared_ptr<KRVGLStyleTableSource> styleTableService,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);

  // Use the factory (or make()).
  KRVGLIndoorVectorTileProvider(std::string name, std::shared_ptr<KRVTileService> baseTileService,
                                std::shared_ptr<KRVTileService> overlayTileService,
                                std::shared_ptr<KRVGLStyleTableSource> styleTableService,
                                std::shared_ptr<KRVIndoorGLTileCoordsGenerator> generator,
                                std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
                                bool contributesLabels, std::shared_ptr<KRVIndoorState> indoorState);

  std::optional<GLTileArray> tilesForCamera(const KRVTileCoordsGeneratorCamera& camera,
                                            bool isNavigation,
                                            KRVTileCoords::Array& missing) override;
  krvcore::base::reffed_ptr<krvcore::vector::LabelSource> labelSourceForTileCoords(
      const Coords& coords) const override;
  void collectLabelSources(krvcore::vector::LabelSourceSet& sources) const override;

  // The level whose drawn background holds the coordinate; invalid for none.
  krvcore::model::IndoorID levelIDForCoordinate(KRVCoordinate coordinate);
  // The cached tiles of the previous level, and of the new level at the same places; the count.
  int collectTilesForAnimation(const krvcore::model::IndoorID* fromLevelID,
                               const krvcore::model::IndoorID* toLevelID,
                               std::vector<std::shared_ptr<KRVGLVectorTile>>* tilesOut,
                               std::vector<std::shared_ptr<KRVGLVectorTile>>* tilesIn);
  void updateLabelSources();
  krvcore::base::reffed_ptr<krvcore::vector::LabelSource> labelSourceWithLevelID(
      const krvcore::model::IndoorID* levelID) const;

  std::vector<std::shared_ptr<KRVGLVectorTile>> persistentTiles() const;
  // Bumps the provider's token, so the next frame sees the change.
  void setPersistentTiles(std::vector<std::shared_ptr<KRVGLVectorTile>> tiles);

  const std::shared_ptr<KRVTileService>& overlayTileService() const { return overlayTileService_; }
  std::shared_ptr<KRVIndoorGLTileCoordsGenerator> indoorGenerator() const;
  std::string className() const override { return "KRVGLIndoorVectorTileProvider"; }

 protected:
  void didGenerateTileCoordsWithGenerator(KRVGLTileCoordsGenerator& generator) override;
  std::shared_ptr<KRVTileService> tileServiceForTileCoords(const Coords& coords) override;
  std::shared_ptr<KRVTileService> tileServiceForGLTile(const KRVGLTile& tile) override;
  bool scrubTileParamsForTileService(const KRVTileService& service) override;
  void indoorFilteringOptionsForTileCoords(const Coords& coords,
                                           const std::shared_ptr<KRVTileService>& service,
                                           int32_t* filterOption,
                                           krvcore::model::IndoorID* filterIndoorID) override;
  uint32_t tileFlagsForTileCoords(const Coords& coords,
                                  const krvcore::model::IndoorID& filterIndoorLevelID) override;

 private:
  const std::shared_ptr<KRVIndoorState> indoorState_;
  krvcore::vector::MutableStateTracker indoorStateTracker_;
  KRVIndoorIDMap<krvcore::base::reffed_ptr<krvcore::vector::LabelSource>> levelIDToLabelSource_;
  const std::shared_ptr<KRVTileService> overlayTileService_;
  const std::shared_ptr<KRVTileType> overlayTileType_;
  krvcore::vector::MutableStateTracker tileCoordsStateTracker_;
  std::shared_ptr<const KRVIndoorGLTileCoordsGenerator::CoordsSet> lastBaseCoords_;
  std::shared_ptr<const KRVIndoorGLTileCoordsGenerator::CoordsSet> lastOverlayCoords_;
  std::vector<std::shared_ptr<KRVGLVectorTile>> persistentTiles_;
};
