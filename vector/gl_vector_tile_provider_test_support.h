#pragma once

// Test support (included by tests only): vector tile providers whose build hook records what the
// drawable vector tile would be made from and makes a small drawable kind instead.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tiles/vector_tile.h"
#include "vector/gl_tile.h"
#include "vector/gl_vector_tile_provider.h"

namespace gl_tile_provider_test {

// The drawable kind of these tests: it remembers the style table it was made with.
class ScriptedVectorTile : public KRVGLTile {
 public:
  explicit ScriptedVectorTile(const KRVGLVectorTileProvider::VectorTileBuild& build)
      : coords_(build.vectorTile->coords()),
        type_(build.vectorTile->tileType()),
        styleTable_(build.styleTable),
        global_(build.vectorTile->usesGlobalStyles()) {}
  void collectLabelableFeatures(
      const std::function<void(const LabelableFeatureList&)>& block) const override {
    block({});
  }
  const krvcore::model::Collidable2D* baseLabelExcludedRegion() const override { return nullptr; }
  std::shared_ptr<KRVTileType> sourceTileType() const override { return type_; }
  std::shared_ptr<const KRVTileCoords> coords() const override { return coords_; }
  bool isUWFVectorTile() const override { return true; }
  bool usesGlobalStyles() const override { return global_; }
  const std::shared_ptr<const KRVStyleTable>& styleTable() const override { return styleTable_; }

 private:
  std::shared_ptr<const KRVTileCoords> coords_;
  std::shared_ptr<KRVTileType> type_;
  std::shared_ptr<const KRVStyleTable> styleTable_;
  bool global_;
};

// Builds may arrive on the style tables' queue: the record is locked.
template <class Base>
class Recording : public Base {
 public:
  using Base::Base;
  std::vector<KRVGLVectorTileProvider::VectorTileBuild> builds;

  size_t buildCount() const {
    std::lock_guard guard(mutex_);
    return builds.size();
  }

 protected:
  KRVGLTileProvider::GLTilePtr makeVectorTile(
      const KRVGLVectorTileProvider::VectorTileBuild& build) override {
    std::lock_guard guard(mutex_);
    builds.push_back(build);
    return std::make_shared<ScriptedVectorTile>(build);
  }

 private:
  mutable std::mutex mutex_;
};
using RecordingVector = Recording<KRVGLVectorTileProvider>;
using RecordingHybrid = Recording<KRVGLHybridVectorTileProvider>;

// A vector model tile without features.
inline std::shared_ptr<KRVVectorTile> VectorTile(
    const std::shared_ptr<const KRVTileCoords>& coords, std::shared_ptr<KRVTileType> type,
    int32_t majorEpoch, std::shared_ptr<const KRVStyleTable> embedded = nullptr) {
  return std::make_shared<KRVVectorTile>(embedded, coords, 1, 0, -1, -1, std::nullopt,
                                         std::vector<std::string>{}, 2026, KRVFeatureList{},
                                         std::move(type), std::nullopt, 0, majorEpoch);
}

}  // namespace gl_tile_provider_test
