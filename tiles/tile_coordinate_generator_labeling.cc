/*
 * Builds labelling tile generators through the base class's observing factory, and overrides the
 * frustum hook so that their tile covers follow the camera's labelling projection.
 */
#include "tiles/tile_coordinate_generator_labeling.h"

std::shared_ptr<KRVLabelingGLTileCoordsGenerator>
KRVLabelingGLTileCoordsGenerator::generatorForTileTypeForZoomTable(
    TileTypePtr tileType, TileTypePtr navigationTileType,
    std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) {
  // Each argument is moved into the constructor inherited from the base generator.
  return makeObserving<KRVLabelingGLTileCoordsGenerator>(
      std::move(tileType), std::move(navigationTileType), std::move(clientParameters));
}

krvcore::model::WrappedFrustum2D KRVLabelingGLTileCoordsGenerator::frustumForCamera(
    const KRVTileCoordsGeneratorCamera& camera) const {
  return camera.GetLabelingFrustumProjection();
}
