#pragma once

#include <atomic>

#include "tiles/tile_coordinate_generator.h"

// Replaces tiles that would be drawn larger than a given edge on the screen by their tiles of
// the table's next zoom, recursively, so that near tiles of a tilted view stay sharp.
class KRVMultiZoomGLTileCoordsGenerator : public KRVGLTileCoordsGenerator {
 public:
  using KRVGLTileCoordsGenerator::KRVGLTileCoordsGenerator;

  static std::shared_ptr<KRVMultiZoomGLTileCoordsGenerator> generatorForTileTypeForZoomTable(
      TileTypePtr tileType, TileTypePtr navigationTileType,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);
  // A multi-zoom generator on the one-to-one zoom table (application tile layers). The base
  // class's factory of that name makes a plain generator, which has no edge length to refine by.
  static std::shared_ptr<KRVMultiZoomGLTileCoordsGenerator> generatorForOneToOneZoomLevels();

  // Pixels; 0 turns the refinement off.
  uint64_t maxTileEdgeLength() const;
  void setMaxTileEdgeLength(uint64_t length);

  KRVTileCoords::Array processCoordsList(KRVTileCoords::Array coords,
                                         const KRVTileCoordsGeneratorCamera& camera,
                                         bool isNavigation,
                                         const krvcore::model::WrappedFrustum2D& frustum) override;
  std::string className() const override { return "KRVMultiZoomGLTileCoordsGenerator"; }
  bool isMultiZoomGenerator() const override { return true; }

  // The projected area as an unsigned count of square pixels: NaN (a degenerate projection)
  // counts as 0 and anything too large for the count, infinity included, as the largest count,
  // so the comparison with the edge never meets an undefined conversion.
  static uint64_t SaturatedArea(float area);

  // The largest zoom step refined at once: 4,096 children tested per tile.
  static constexpr int32_t kMaxRefinementZoomStep = 6;

 private:
  uint64_t maxTileEdgeLength_ = 0;
  std::atomic<bool> reportedZoomStep_{false};
};
