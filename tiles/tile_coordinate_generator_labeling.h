#pragma once

#include "tiles/tile_coordinate_generator.h"

// Covers the labelling footprint instead of the view footprint, so that labels are placed from
// the tiles that can carry visible labels.
class KRVLabelingGLTileCoordsGenerator : public KRVGLTileCoordsGenerator {
 public:
  using KRVGLTileCoordsGenerator::KRVGLTileCoordsGenerator;

  static std::shared_ptr<KRVLabelingGLTileCoordsGenerator> generatorForTileTypeForZoomTable(
      TileTypePtr tileType, TileTypePtr navigationTileType,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters);

  krvcore::model::WrappedFrustum2D frustumForCamera(
      const KRVTileCoordsGeneratorCamera& camera) const override;
  std::string className() const override { return "KRVLabelingGLTileCoordsGenerator"; }
};
