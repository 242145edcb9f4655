#pragma once

// A tile shaped like the tiles of a city: 1,930 features, most of them small. 60 % carry 4 to 12
// vertices (building outlines as areas, and street names along short lines), 30 % are lines of
// 12 to 40 vertices and 10 % lines of 40 to 200; names are short; every vertex blob is zig-zag
// delta varints. Made from a seed, so every run measures the same bytes (about 172 KB).

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace krvbench {

inline constexpr int kSmallFeatureCount = 1930;
inline constexpr int kSmallFeatureZoom = 16, kSmallFeatureX = 33000, kSmallFeatureY = 22000;
// The tile's vertex encoding: zig-zag deltas from the previous vertex.
inline constexpr int32_t kDeltaEncoding = 3;

// How many vertices a feature of the tile has, drawn from the shares above.
inline int SmallFeatureVertexCount(std::mt19937& random) {
  std::uniform_int_distribution<int> share(0, 99);
  const int s = share(random);
  if (s < 60) return std::uniform_int_distribution<int>(4, 12)(random);
  if (s < 90) return std::uniform_int_distribution<int>(12, 40)(random);
  return std::uniform_int_distribution<int>(40, 200)(random);
}

// A wandering path of `n` vertices inside the tile's 4,096 units, as zig-zag deltas.
inline std::string DeltaPath(std::mt19937& random, int n) {
  std::uniform_int_distribution<int> start(200, 3900);
  std::uniform_int_distribution<int> step(-72, 72);
  std::vector<uint8_t> blob;
  auto zigzag = [&blob](int32_t v) {
    uint32_t z = (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
    while (z >= 0x80) {
      blob.push_back(static_cast<uint8_t>(z | 0x80));
      z >>= 7;
    }
    blob.push_back(static_cast<uint8_t>(z));
  };
  int32_t x = start(random), y = start(random), px = 0, py = 0;
  for (int i = 0; i < n; ++i) {
    x = std::clamp(x + step(random), 0, 4095);
    y = std::clamp(y + step(random), 0, 4095);
    zigzag(x - px);
    zigzag(y - py);
    px = x;
    py = y;
  }
  return std::string(blob.begin(), blob.end());
}

// A feature of the tile: its vertex count, its blob, and a draw that picks its kind.
struct SmallFeature {
  int vertices = 0;
  std::string blob;
  int kind = 0;
};

// The tile's features, in the tile's order (the vertex decoding benchmark decodes their blobs
// alone).
inline std::vector<SmallFeature> SmallFeatures() {
  std::mt19937 random(1930);
  std::uniform_int_distribution<int> kind(0, 2);
  std::vector<SmallFeature> features;
  for (int i = 0; i < kSmallFeatureCount; ++i) {
    SmallFeature feature;
    feature.vertices = SmallFeatureVertexCount(random);
    feature.blob = DeltaPath(random, feature.vertices);
    feature.kind = kind(random);
    features.push_back(std::move(feature));
  }
  return features;
}

// The tile's message bytes, at zoom 16, its shapes naming the demo's styles by id as base map
// tiles do.
inline platform::Data SmallFeatureTileBytes() {
  using namespace tile_maker;
  const VectorTileMaker maker(std::make_shared<const Geodata>());
  auto tile = maker.Make(kSmallFeatureZoom, kSmallFeatureX, kSmallFeatureY);
  if (!tile) return {};
  // Only the features below: no sea, and every blob in deltas.
  tile->setAreaGroup(KRVx_TVBCAreaRenderOpGroup::message());
  tile->tileOptions()->setVertexEncoding(static_cast<KRVx_TVBCVertexEncoding>(kDeltaEncoding));
  const std::vector<SmallFeature> features = SmallFeatures();
  for (int i = 0; i < kSmallFeatureCount; ++i) {
    const int n = features[i].vertices;
    const std::string& blob = features[i].blob;
    platform::Data bytes(std::vector<uint8_t>(blob.begin(), blob.end()));
    if (n <= 12 && features[i].kind < 2) {
      // A building: its outline, a fan of triangles over it.
      auto op = KRVx_TVBCAreaRenderOp::message();
      op->polygon()->setLoopData(bytes);
      op->polygon()->setVertexCount(n);
      for (int t = 1; t + 1 < n; ++t) {
        op->polygon()->triangleIndexArray()->addInt32(0);
        op->polygon()->triangleIndexArray()->addInt32(t);
        op->polygon()->triangleIndexArray()->addInt32(t + 1);
      }
      op->setIsStroked(true);
      op->setMultiZoomStyleId(DemoStyleId(kStyleSettlement));
      op->setZGrade(2);
      tile->areaGroup()->areaOpArray()->addObject(op);
    } else if (n <= 12) {
      // A street name along its street.
      auto op = KRVx_TVBCLabelRenderOp::message();
      op->linePosition()->setVertexData(bytes);
      op->linePosition()->setVertexCount(n);
      auto element = KRVx_TVBCLabelElement::message();
      element->setText("Rue " + std::to_string(i % 97));
      op->primary()->elementArray()->addObject(element);
      op->primary()->setMultiZoomStyleId(DemoStyleId(kStyleCityLabel));
      op->setMultiZoomStyleId(DemoStyleId(kStyleCityLabel));
      op->setRank(i % 7);
      op->setZGrade(6);
      tile->labelGroup()->labelOpArray()->addObject(op);
    } else {
      auto op = KRVx_TVBCLineRenderOp::message();
      op->setVertexData(bytes);
      op->setVertexCount(n);
      op->setMultiZoomStyleId(DemoStyleId(kStyleBorder));
      op->setZGrade(4);
      tile->lineGroup()->lineOpArray()->addObject(op);
    }
  }
  return tile->data();
}

}  // namespace krvbench
