#pragma once

#include <memory>
#include <utility>

#include "model/collidable_2d.h"
#include "tiles/tile_coords.h"
#include "tiles/tile_type.h"
#include "vector/labeled_tile.h"

namespace krvcore::vector::testing {

// A tile as the tile label provider sees it: a sorted feature list, a type, coordinates and an
// optional excluded region, all given by the test.
class TestLabeledTile : public KRVGLTile {
 public:
  TestLabeledTile(std::shared_ptr<KRVTileType> type, std::shared_ptr<const KRVTileCoords> coords,
                  LabelableFeatureList features = {},
                  std::unique_ptr<model::Collidable2D> excluded = nullptr)
      : type_(std::move(type)),
        coords_(std::move(coords)),
        features_(std::move(features)),
        excluded_(std::move(excluded)) {}

  void collectLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& block) const override {
    block(features_);
  }
  const model::Collidable2D* baseLabelExcludedRegion() const override { return excluded_.get(); }
  std::shared_ptr<KRVTileType> sourceTileType() const override { return type_; }
  std::shared_ptr<const KRVTileCoords> coords() const override { return coords_; }

 private:
  std::shared_ptr<KRVTileType> type_;
  std::shared_ptr<const KRVTileCoords> coords_;
  LabelableFeatureList features_;
  std::unique_ptr<model::Collidable2D> excluded_;
};

}  // namespace krvcore::vector::testing
