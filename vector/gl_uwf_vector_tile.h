/*
 * Declares the drawable vector tile, which only its two static factories create, with the flags,
 * filters and accessors that the tiles entity provider and tests read. A tile's life runs from
 * parsing into featureData_, to building drawing groups from tile resources, to per-frame add,
 * transform and update calls. The many stencil, fade and offset fields carry state from one frame
 * to the next. A private ParserHooks adapter gives the feature parser a read-only view of the
 * tile's style, coordinates and flags. Diff-tile records and pending diff tiles sit behind two
 * separate mutexes.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/collidable_set_2d.h"
#include "model/indoor_id.h"
#include "model/matrix4f.h"
#include "model/triangle_list_2d.h"
#include "renderer/behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/entity_state.h"
#include "tiles/tile.h"
#include "tiles/tile_expiration_data.h"
#include "tiles/tile_service.h"
#include "tiles/vector_tile.h"
#include "vector/camera.h"
#include "vector/feature_parser.h"
#include "vector/gl_area_group.h"
#include "vector/gl_feature_group.h"
#include "vector/gl_line_group.h"
#include "vector/label_source.h"
#include "vector/gl_tile.h"
#include "vector/gl_vector_tile.h"
#include "vector/vector_map_entity.h"

// Declared only, because the header uses them through pointers and references.
class KRVArea;
class KRVGLTileResources;
class KRVGLTileValidityService;
class KRVStyleTable;
class KRVTileTypeExpirations;
class KRVx_TVBRoadwiseFeatureMetadata;

// The drawable form of one decoded vector tile. Built on a provider's tile queue: the features
// are sorted into buckets there, and the drawing groups are made once the provider has a
// renderer's tile resources. From then on the main thread adds, removes, transforms and
// updates it every frame; only the diff-tile and expiry fields are touched from other queues,
// under their own locks.
class KRVGLUWFVectorTile : public KRVGLVectorTile {
 public:
  using StyleTableRef = std::shared_ptr<const KRVStyleTable>;
  using EpochToStyleTableMap = std::map<int32_t, StyleTableRef>;
  using LabelSourceRef = krvcore::base::reffed_ptr<krvcore::vector::LabelSource>;
  using LabelableFeatureRef = std::shared_ptr<krvcore::vector::LabelableFeature>;
  using LabelableFeatures = std::vector<LabelableFeatureRef>;
  using GroupRef = krvcore::base::reffed_ptr<krvcore::vector::GLFeatureGroup>;
  using EntityStateRef = krvcore::base::reffed_ptr<krvcore::renderer::EntityState>;

  // Construction flags.
  enum Flags : uint32_t {
    // Each flag is a distinct bit, so flags combine with OR. For example, 8 | 16 = 24 sets both
    // indoor flags, and indoorElevation then answers 1 because the shadow bit is checked first.
    kFlagContributesLabels = 1,
    kFlagOverlayMode = 2,
    kFlagIncludeIndoorRelations = 4,
    // Without kFlagIndoorShadow, this places the tile at elevation -1. When the tile has indoor
    // level backgrounds, it also makes the full factory build baseLabelExcludedRegion_.
    kFlagIndoorStencil = 8,
    kFlagIndoorShadow = 16,
    // When set, includeBuildings answers false, and the full factory adds no meshes to the
    // building lists.
    kFlagNoBuildings = 32,
  };
  // Feature filters of the full construction.
  enum FilterOption : int32_t {
    // kFilterNone keeps every feature. kFilterSkipIndoorRelations drops features that have indoor
    // relation metadata. kFilterOnlyIndoorLevel keeps only features on the requested level. Any
    // other value keeps everything.
    kFilterNone = 0,
    kFilterSkipIndoorRelations = 1,
    kFilterOnlyIndoorLevel = 2,
  };

  // The full tile. Null without a model tile or a style table.
  static std::shared_ptr<KRVGLUWFVectorTile> initWithVectorTile(
      const std::shared_ptr<const KRVVectorTile>& vectorTile, StyleTableRef styleTable,
      EpochToStyleTableMap epochToStyleTableMap, const KRVTileList& diffTiles,
      int32_t nextMultiZoom, float uiScale, uint32_t flags, LabelSourceRef labelSource,
      int32_t filterFeatures, krvcore::model::IndoorID indoorLevelID);
  // The roads (or only the labels) of a tile drawn over imagery.
  static std::shared_ptr<KRVGLUWFVectorTile> initHybridRoadsTileWithVectorTile(
      const std::shared_ptr<const KRVVectorTile>& vectorTile, StyleTableRef styleTable,
      EpochToStyleTableMap epochToStyleTableMap, const KRVTileList& diffTiles,
      int32_t nextMultiZoom, float uiScale, uint32_t flags, LabelSourceRef labelSource,
      bool useLabelsOnly);

  ~KRVGLUWFVectorTile() override;
  // Copying is deleted because the tile owns a collidable set, drawing groups and two mutexes.
  KRVGLUWFVectorTile(const KRVGLUWFVectorTile&) = delete;
  KRVGLUWFVectorTile& operator=(const KRVGLUWFVectorTile&) = delete;

  // Drawing groups, made once on the provider's queue with a pooled context current.
  void buildEntitiesWithTileResources(
      const std::shared_ptr<KRVGLTileResources>& tileResources) override;

  // Frame side (main thread).
  void addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                     krvcore::renderer::Behavior* behavior, bool animate) override;
  void removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                          krvcore::renderer::Behavior* behavior, bool animate) override;
  void applyTransform(const krvcore::math::Matrix4f& transform,
                      const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) override;
  void updateRenderer(krvcore::renderer::EntityRenderer* renderer,
                      krvcore::renderer::Behavior* behavior,
                      const std::shared_ptr<KRVGLTileResources>& tileResources, float cameraZoom,
                      uint32_t performanceMode,
                      const krvcore::model::IndoorID* focusedIndoorLevelID,
                      bool navigating) override;
  void setFadeState(int32_t fadeState) override;
  int32_t fadeState() const { return fadeState_; }
  bool drawsOnlyInsideItsMask() const override;
  void setMayFoldBackgroundIntoMask(bool allowed) override;
  // Only stores the offset.
  void setVerticalOffset(float offset) override { verticalOffset_ = offset; }
  float verticalOffset() const { return verticalOffset_; }

  // Labels.
  // With the tile's style table.
  LabelableFeatures labelableFeaturesFromFeature(const KRVFeaturePtr& feature,
                                                 bool includeIndoorRelations,
                                                 bool isRIRFeature) const;
  // The three-argument overload uses styleTable_; this one takes the style table as an argument.
  LabelableFeatures labelableFeaturesFromFeature(const KRVFeaturePtr& feature,
                                                 const StyleTableRef& styleTable,
                                                 bool includeIndoorRelations,
                                                 bool isRIRFeature) const;
  // KRVGLTile.
  void collectLabelableFeatures(
      const std::function<void(const LabelableFeatures&)>& callback) const override;
  // Null unless the full factory found indoor level backgrounds while kFlagIndoorStencil was set.
  const krvcore::model::Collidable2D* baseLabelExcludedRegion() const override {
    return baseLabelExcludedRegion_.get();
  }
  std::shared_ptr<KRVTileType> sourceTileType() const override { return sourceTileType_; }
  std::shared_ptr<const KRVTileCoords> coords() const override { return coords_; }
  bool isUWFVectorTile() const override { return true; }
  bool hasMergedLabelableFeatures() const { return hasMergedLabelableFeatures_; }

  // Diff tiles.
  bool canApplyDiffTilesInPlace(const KRVTileList& diffTiles) const override;
  void applyDiffTiles(const KRVTileList& diffTiles) override;
  bool hasPendingDiffTiles() const override;
  void applyPendingDiffTilesIfAny();
  int32_t latestDiffTileEpoch() const override;
  int64_t diffTileValidationTime() const override;
  // The records of the diff tiles applied last, in order.
  std::vector<std::shared_ptr<KRVTileExpirationData>> diffTileExpirationData() const;

  // Validity.
  bool hasDataVersionMismatchWith(const KRVGLTileValidityService& service) const override;
  bool hasExpiredForTileService(const KRVGLTileValidityService& service,
                                const KRVTileTypeExpirations& expirations) const override;
  bool hasPerTileExpiredForTileService(const KRVGLTileValidityService& service) const override;
  // Marks the labelable features too.
  void setExpired(bool expired) override;

  // Copyrights of the base tile and its diff tiles.
  const KRVTile::Copyrights& copyrights() const override { return copyrights_; }
  // Always empty for this tile.
  KRVTile::Copyrights imageryCopyrights() const override { return std::nullopt; }
  int32_t copyrightYear() const override { return copyrightYear_; }

  // Queries.
  std::shared_ptr<const KRVTile> modelTile() const override { return modelTile_.lock(); }
  // True only for an indoor tile whose parse found nothing renderable.
  bool isEmpty() const override { return isEmpty_; }
  bool isTileStoreTile() const override { return isTileStoreTile_; }
  bool usesGlobalStyles() const override { return usesGlobalStyles_; }
  const StyleTableRef& styleTable() const override { return styleTable_; }
  // Replaces only the coordinates. staticZOffset_ keeps the value computed from the old
  // coordinates' latitude at construction.
  void setCoords(std::shared_ptr<const KRVTileCoords> coords) override {
    coords_ = std::move(coords);
  }
  int32_t sourceTileDataVersion() const override { return sourceTileDataVersion_; }
  const krvcore::model::IndoorID& indoorID() const { return indoorID_; }
  uint32_t flags() const { return flags_; }
  bool overlayMode() const { return (flags_ & kFlagOverlayMode) != 0; }
  bool needsIndoorShadow() const { return (flags_ & kFlagIndoorShadow) != 0; }
  bool needsIndoorStencil() const { return (flags_ & kFlagIndoorStencil) != 0; }
  // 1 with the shadow flag, otherwise -1 with the stencil flag, otherwise 0.
  int32_t indoorElevation() const;
  bool hybridRoadsMode() const { return hybridRoadsMode_; }
  const std::vector<KRVFeaturePtr>& clickableFeatures() const;
  // Returns a copy of the background list.
  std::vector<std::shared_ptr<const KRVArea>> indoorBounds() const override {
    return featureData_.indoor_level_backgrounds;
  }
  float worldUnitsFromMeters(float meters) const override;
  // The elevation in metres converted to world units, or 0 when neither indoor flag is set.
  float calculateZOffset() const;
  std::string description() const;

  // The feature filter of the full construction.
  static bool shouldSkipFeatureWithMetadata(
      const std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata>& metadata,
      int32_t filterOption, const krvcore::model::IndoorID& indoorLevelID);
  // The meshes after the buildings, flat-shaded ones before smooth-shaded ones.
  static void addMeshes(const std::vector<KRVFeaturePtr>& meshes,
                        std::vector<KRVFeaturePtr>* buildings, int32_t numSmooth);

  // What the tile built, for the tiles entity provider and tests.
  const krvcore::vector::detail::FeatureData& featureData() const { return featureData_; }
  const std::vector<GroupRef>& layeredGroups() const { return layeredGroups_; }
  const GroupRef& stencilGroup() const { return stencilGroup_; }
  const std::vector<krvcore::base::reffed_ptr<krvcore::vector::GLLineGroup>>& indoorLevelOutlines()
      const {
    return indoorLevelOutlines_;
  }
  const krvcore::base::reffed_ptr<krvcore::vector::KRVVectorMapEntity>& tileMaskEntity() const {
    return tileMaskEntity_;
  }
  // Fixed by the factories; tileStencilStateSuppressed_ starts as the negation of
  // needTileStencil_.
  bool needTileStencil() const { return needTileStencil_; }
  bool needTileStencilOnIndoorFootprint() const { return needTileStencilOnIndoorFootprint_; }
  bool needTileStencilOnIndoorAnimations() const { return needTileStencilOnIndoorAnimations_; }
  bool tileStencilStateSuppressed() const { return tileStencilStateSuppressed_; }
  // The entity of the area that fills the whole tile below everything else, when the tile has
  // one (vector/tile_background_fill.h), and whether the mask draws it now.
  const krvcore::base::reffed_ptr<krvcore::vector::GLAreaGroupEntity>& backgroundFill() const {
    return backgroundFill_;
  }
  bool backgroundFolded() const { return backgroundFolded_; }
  bool undergroundStencilStateSetup() const { return undergroundStencilStateSetup_; }
  bool indoorAnimStencilStateSetup() const { return indoorAnimStencilStateSetup_; }
  float totalZOffset() const { return totalZOffset_; }

  // True from zoom 17 upward.
  bool checkIndoorOverlapping3DBuildings() const;
  bool includeBuildings() const { return (flags_ & kFlagNoBuildings) == 0; }
  bool contributesLabels() const override { return (flags_ & kFlagContributesLabels) != 0; }
  bool shouldIncludeIndoorRelations() const {
    return (flags_ & kFlagIncludeIndoorRelations) != 0;
  }

 private:
  // What the feature parser asks of the tile.
  class ParserHooks : public krvcore::vector::FeatureParserTile {
   public:
    // Holds a reference, so a hooks object must not outlive its tile; parseFeatures keeps it on
    // the stack.
    explicit ParserHooks(const KRVGLUWFVectorTile& tile) : tile_(tile) {}
    // Dereferences without checks; the factories return null before parsing when the style table
    // or the coordinates are missing.
    const KRVStyleTable& styleTable() const override { return *tile_.styleTable_; }
    const KRVTileCoords& coords() const override { return *tile_.coords_; }
    // Only the full factory sets indoorID_, and it does so before parsing.
    bool hasValidIndoorID() const override { return tile_.indoorID_.valid(); }
    bool checkIndoorOverlapping3DBuildings() const override {
      return tile_.checkIndoorOverlapping3DBuildings();
    }
    bool includeBuildings() const override { return tile_.includeBuildings(); }
    bool contributesLabels() const override { return tile_.contributesLabels(); }
    bool shouldIncludeIndoorRelations() const override {
      return tile_.shouldIncludeIndoorRelations();
    }
    LabelableFeatures labelableFeaturesFromFeature(const KRVFeaturePtr& feature,
                                                   bool includeIndoorRelations,
                                                   bool isRIRFeature) const override {
      return tile_.labelableFeaturesFromFeature(feature, includeIndoorRelations, isRIRFeature);
    }
    bool CompareByLabelingOrder(const LabelableFeatureRef& a,
                                const LabelableFeatureRef& b) const override;

   private:
    const KRVGLUWFVectorTile& tile_;
  };

  // Private, so every tile has passed a factory's null checks.
  KRVGLUWFVectorTile(const std::shared_ptr<const KRVVectorTile>& vectorTile,
                     StyleTableRef styleTable, EpochToStyleTableMap epochToStyleTableMap,
                     int32_t nextMultiZoom, float uiScale, uint32_t flags,
                     LabelSourceRef labelSource, uint16_t parseCodes);

  // Skips features by type bit and filter option, and feeds the rest to the parser, which fills
  // featureData_.
  void parseFeatures(const KRVVectorTile& vectorTile, int32_t filterOption,
                     const krvcore::model::IndoorID& indoorLevelID);
  // Moves extruded buildings whose footprint touches an indoor building area into
  // indoor_buildings.
  void hideIndoorOverlappingExtrudedBuildings(const std::vector<KRVFeaturePtr>& areas);

  // Drawing.
  void buildLayeredEntitiesFromLayers(const std::shared_ptr<KRVGLTileResources>& tileResources);
  void buildIndoorLevelOutlinesForPass(krvcore::renderer::PassID pass,
                                       const std::shared_ptr<KRVGLTileResources>& tileResources);
  GroupRef buildIndoorLevelAreaForPass(krvcore::renderer::PassID pass,
                                       const std::shared_ptr<KRVGLTileResources>& tileResources,
                                       bool needStencil);
  krvcore::base::reffed_ptr<krvcore::vector::KRVVectorMapEntity> tileStencilEntityWithTileResources(
      const std::shared_ptr<KRVGLTileResources>& tileResources);
  void updateIndoorStencil();
  void updateTileStencil();
  // Every outline group, then every layered group.
  void forEachStencilledGroup(const std::function<void(krvcore::vector::GLFeatureGroup&)>& fn);
  void setGroupsStencilState(const EntityStateRef& state);
  void clearGroupsStencilState();
  void showMask(const EntityStateRef& writeState);
  void hideMask();
  // Has the mask draw the background fill's colour, and hides the fill, while nothing drawn
  // before the fill could show through it; undoes that otherwise.
  void updateBackgroundFold();

  // Diff tiles.
  void internalApplyDiffTiles(const KRVTileList& diffTiles);
  // Collects into the caller's sets and list rather than returning them.
  void applyVectorModifiersFromTile(const KRVVectorTile& diffTile, const StyleTableRef& styleTable,
                                    std::set<krvcore::model::FeatureID>* addedFeatureIDs,
                                    LabelableFeatures* labelableFeatures,
                                    std::set<uint64_t>* removedIndices);

  // Identity only: the tile does not keep its model tile alive.
  std::weak_ptr<const KRVVectorTile> modelTile_;
  // Copied from the model tile at construction, so these stay readable after it is freed.
  bool isTileStoreTile_ = false;
  bool usesGlobalStyles_ = false;
  uint32_t flags_ = 0;
  float uiScale_ = 1.0f;
  StyleTableRef styleTable_;
  // Style tables keyed by epoch, kept next to the base styleTable_.
  EpochToStyleTableMap epochToStyleTableMap_;
  std::shared_ptr<const KRVTileCoords> coords_;
  int32_t nextMultiZoom_ = 0;
  std::shared_ptr<KRVTileType> sourceTileType_;
  // Always overwritten by the constructor; -1 is only the in-class default.
  int32_t sourceTileDataVersion_ = -1;
  LabelSourceRef labelSource_;
  krvcore::model::IndoorID indoorID_;
  // One bit per feature type from 0 to 15. The factories choose all codes, hybrid road codes or
  // labels-only codes.
  uint16_t parseCodes_ = 0;
  // Built with the same parse codes as parseCodes_.
  krvcore::vector::detail::FeatureData featureData_;
  std::vector<GroupRef> layeredGroups_;
  GroupRef stencilGroup_;
  std::vector<krvcore::base::reffed_ptr<krvcore::vector::GLLineGroup>> indoorLevelOutlines_;
  krvcore::base::reffed_ptr<krvcore::vector::KRVVectorMapEntity> tileMaskEntity_;
  krvcore::base::reffed_ptr<krvcore::vector::GLAreaGroupEntity> backgroundFill_;
  bool backgroundFoldAllowed_ = false;
  bool backgroundFolded_ = false;
  std::shared_ptr<KRVGLTileResources> tileResources_;
  // Null unless the full factory built it; owned by the tile.
  std::unique_ptr<krvcore::model::CollidableSet2D> baseLabelExcludedRegion_;

  int32_t fadeState_ = 0;
  int32_t lastFadeState_ = 0;
  // Computed once by the full factory; hybrid tiles keep 0.
  float staticZOffset_ = 0;
  float verticalOffset_ = 0;
  float lastVerticalOffset_ = 0;
  float totalZOffset_ = 0;
  float lastTotalZOffset_ = 0;
  // Set by the factories from the tile type's overdraw request and, for indoor tiles, from the
  // elevation.
  bool needTileStencil_ = false;
  bool needTileStencilOnIndoorFootprint_ = false;
  bool needTileStencilOnIndoorAnimations_ = false;
  bool tileStencilStateSuppressed_ = false;
  bool undergroundStencilStateSetup_ = false;
  bool indoorAnimStencilStateSetup_ = false;
  // Set only by the full factory.
  bool isEmpty_ = false;
  // Set only by the hybrid factory, and shown by description().
  bool hybridRoadsMode_ = false;
  krvcore::model::IndoorID lastActiveIndoorLevelID_;

  // Labels, copyrights and expiry.
  std::shared_ptr<KRVTileExpirationState> baseTileExpirationState_;
  KRVTile::Copyrights baseCopyrights_;
  int32_t baseCopyrightYear_ = -1;
  KRVTile::Copyrights copyrights_;
  int32_t copyrightYear_ = -1;
  bool hasMergedLabelableFeatures_ = false;
  LabelableFeatures mergedLabelableFeatures_;

  // The tile object's own lock: diff-tile records, the latest diff epoch and validation time.
  mutable std::mutex lock_;
  // Guarded by lock_.
  std::vector<std::shared_ptr<KRVTileExpirationData>> diffTileExpirationData_;
  // Both start at -1.
  int32_t latestDiffTileEpoch_ = -1;
  int64_t diffTileValidationTime_ = -1;

  // Guards only pendingDiffTiles_, separately from lock_.
  mutable std::mutex pendingDiffTilesMutex_;
  std::optional<KRVTileList> pendingDiffTiles_;
};
