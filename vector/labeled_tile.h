#pragma once

#include <functional>
#include <memory>
#include <vector>

class KRVTileCoords;
class KRVTileType;

namespace krvcore {
namespace model {
class Collidable2D;
}
namespace vector {
class LabelableFeature;
}
}  // namespace krvcore

// What a GL tile offers the tile label provider: its labelable features and the region in which
// base-map labels must not appear. The GL vector tile implements it.
class KRVGLTile {
 public:
  using LabelableFeatureList = std::vector<std::shared_ptr<krvcore::vector::LabelableFeature>>;

  virtual ~KRVGLTile() = default;

  // Calls the block once with the tile's features, sorted in labelling order.
  virtual void collectLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& block) const = 0;
  // The region kept free of base-map labels, owned by the tile; null when there is none.
  virtual const krvcore::model::Collidable2D* baseLabelExcludedRegion() const = 0;
  virtual std::shared_ptr<KRVTileType> sourceTileType() const = 0;
  // Null for a tile without coordinates.
  virtual std::shared_ptr<const KRVTileCoords> coords() const = 0;
};
