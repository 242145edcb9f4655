/*
 * Builds made-up indoor data in code for the tests. Plain specs become building and level protobuf
 * messages, which buildingFromProto turns into KRVIndoorBuilding objects. The same messages become
 * metadata for footprint areas and points of interest. Square helpers supply footprint triangles,
 * and Tile wraps features into a vector tile at chosen coords, data version and epoch.
 */
#pragma once

// Made-up indoor buildings and the tiles that carry them, built in code for the tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "indoor/indoor_building.h"
#include "model/point_2d.h"
#include "model/triangle_list_2d.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/point.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "tiles/area.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"

namespace indoor_testing {

struct LevelSpec {
  std::string id;
  // The level number times 1000, as SimpleBuilding passes it. Floor 1 is 1000.
  int32_t numberE3 = 0;
  std::string shortName;
  // Empty: the level names no enclosing building.
  std::vector<std::string> enclosing;
};

struct BuildingSpec {
  std::string id;
  std::vector<LevelSpec> levels;
  // Left empty, the proto gets no default level index. The tests then expect the first level.
  std::optional<int32_t> defaultLevelIndex;
  bool underground = false;
};

inline std::shared_ptr<KRVx_TVINDIndoorBuildingProto> BuildingProto(const BuildingSpec& spec) {
  auto proto = KRVx_TVINDIndoorBuildingProto::message();
  proto->setId_p(spec.id);
  for (const LevelSpec& levelSpec : spec.levels) {
    auto level = KRVx_TVINDIndoorLevelProto::message();
    level->setId_p(levelSpec.id);
    level->setNumberE3(levelSpec.numberE3);
    level->setShortName(levelSpec.shortName);
    // The full name is derived from the short name, for example "Level -1".
    level->setName("Level " + levelSpec.shortName);
    for (const auto& enclosing : levelSpec.enclosing) {
      level->enclosingBuildingArray()->addObject(PBBoxedString::make(enclosing));
    }
    proto->levelArray()->addObject(level);
  }
  if (spec.defaultLevelIndex) proto->setDefaultLevelIndex(*spec.defaultLevelIndex);
  if (spec.underground) proto->setUnderground(true);
  return proto;
}

// Levels "<building>-<number>" on the given floors, each enclosed by the building alone.
inline BuildingSpec SimpleBuilding(const std::string& id, std::vector<int32_t> numbersE3) {
  BuildingSpec spec{id, {}, std::nullopt, false};
  for (int32_t number : numbersE3) {
    // Integer division truncates toward zero, so numberE3 1500 gives floor 1 and the same id as
    // 1000. Building "500" at 1000 gets id "50011001" and short name "1".
    spec.levels.push_back({id + "1" + std::to_string(1000 + number / 1000), number,
                           std::to_string(number / 1000), {id}});
  }
  return spec;
}

inline std::shared_ptr<KRVIndoorBuilding> Building(const BuildingSpec& spec) {
  return KRVIndoorBuilding::buildingFromProto(*BuildingProto(spec));
}

// Two triangles covering the world rectangle.
inline krvcore::model::IndexedTriangleList2D Square(int32_t x0, int32_t y0, int32_t x1,
                                                    int32_t y1) {
  // Four corners from (x0,y0) to (x1,y1), split along the diagonal from the first to the third
  // corner.
  return krvcore::model::IndexedTriangleList2D({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}},
                                               {0, 1, 2, 0, 2, 3});
}

// The same square as a TriangleList2D, the form updateWithBoundingPolygon takes in the stress
// test.
inline krvcore::model::TriangleList2D SquareList(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return krvcore::model::TriangleList2D(Square(x0, y0, x1, y1));
}

inline std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> BuildingMetadata(const BuildingSpec& spec) {
  auto metadata = KRVx_TVBRoadwiseFeatureMetadata::message();
  metadata->setIndoorBuildingMetadata(BuildingProto(spec));
  return metadata;
}

// A footprint area of the building under the given feature id.
inline KRVFeaturePtr FootprintArea(uint64_t featureID, const BuildingSpec& spec,
                                   krvcore::model::IndexedTriangleList2D triangles) {
  // The area carries the building's metadata and the indoor-building attribute, with no extra
  // indices and a default style.
  return std::make_shared<KRVArea>(KRVRenderOpInfo(0, BuildingMetadata(spec), 0, 0),
                                   krvcore::model::FeatureID(featureID), std::move(triangles),
                                   std::vector<uint16_t>{}, krvcore::model::StyleID{},
                                   KRVArea::kAttributeIndoorBuilding);
}

// A point of interest, carrying building or level metadata as given.
inline KRVFeaturePtr Poi(bool searchResult,
                         std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> metadata) {
  // A point at the origin under feature id 7. The search-result flag is its only optional bit.
  return std::make_shared<KRVPointOfInterest>(
      KRVRenderOpInfo(0, std::move(metadata), 0, 0), nullptr, 17, krvcore::model::Point2D{0, 0},
      krvcore::model::FeatureID(7), std::vector<krvcore::model::AbsolutePosition>{},
      krvcore::model::LabelGroup(), krvcore::model::LabelGroup(),
      std::vector<krvcore::model::Alignment>{}, krvcore::model::StyleID{}, 0, 0, -1,
      searchResult ? KRVPointOfInterest::kSearchResult : 0, "poi", 0);
}

// One level reference per id, in the order given, under indoor relation metadata.
inline std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> OnLevels(
    const std::vector<std::string>& levelIDs) {
  auto metadata = KRVx_TVBRoadwiseFeatureMetadata::message();
  auto relation = KRVx_TVINDIndoorRelationProto::message();
  for (const auto& id : levelIDs) {
    auto reference = KRVx_TVINDIndoorLevelReference::message();
    reference->setFeatureId(id);
    relation->onLevelArray()->addObject(reference);
  }
  metadata->setIndoorRelationMetadata(relation);
  return metadata;
}

// The epoch is passed in two positions, and the tile type defaults to KRVTileTypeBase().
inline std::shared_ptr<KRVVectorTile> Tile(std::shared_ptr<const KRVTileCoords> coords,
                                           KRVFeatureList features, int32_t dataVersion = 1,
                                           int32_t perTileEpoch = 0,
                                           std::shared_ptr<KRVTileType> type = KRVTileTypeBase()) {
  return std::make_shared<KRVVectorTile>(nullptr, std::move(coords), dataVersion, 0, perTileEpoch,
                                         perTileEpoch, std::nullopt, std::vector<std::string>{}, 0,
                                         std::move(features), std::move(type), std::nullopt, 0, 0);
}

}  // namespace indoor_testing
