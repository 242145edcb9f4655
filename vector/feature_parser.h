#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tiles/feature.h"

class KRVArea;
class KRVStyleTable;
class KRVTileCoords;

namespace krvcore {
namespace vector {

class LabelableFeature;

// What the feature parser asks of the vector tile it parses for.
class FeatureParserTile {
 public:
  virtual ~FeatureParserTile() = default;
  virtual const KRVStyleTable& styleTable() const = 0;
  virtual const KRVTileCoords& coords() const = 0;
  // The tile draws one indoor level.
  virtual bool hasValidIndoorID() const = 0;
  virtual bool checkIndoorOverlapping3DBuildings() const = 0;
  virtual bool includeBuildings() const = 0;
  virtual bool contributesLabels() const = 0;
  virtual bool shouldIncludeIndoorRelations() const = 0;
  virtual std::vector<std::shared_ptr<LabelableFeature>> labelableFeaturesFromFeature(
      const KRVFeaturePtr& feature, bool includeIndoorRelations, bool isRIRFeature) const = 0;
  // The labeller's order of label candidates.
  virtual bool CompareByLabelingOrder(const std::shared_ptr<LabelableFeature>& a,
                                      const std::shared_ptr<LabelableFeature>& b) const = 0;
};

namespace detail {

using FeatureTypeCode = int32_t;

// Bit n stands for feature type code n.
inline constexpr uint16_t kAllParseCodes = 0x39D8;
inline constexpr uint16_t kHybridRoadParseCodes = 0x0980;
inline constexpr uint16_t kLabelsOnlyParseCodes = 0x0880;

std::string FeatureCodeToString(FeatureTypeCode code);

// The features the layered drawing groups draw, ordered by type code, equal types in insertion
// order.
class LayeredFeatureGroup {
 public:
  using Features = std::vector<KRVFeaturePtr>;
  void AddFeature(KRVFeaturePtr feature) {
    const FeatureTypeCode type = feature->type();
    by_type_[type].push_back(std::move(feature));
  }
  // The features of one type, [first, last); an empty range for a type without features.
  std::pair<Features::const_iterator, Features::const_iterator> RangeForType(
      FeatureTypeCode type) const;
  bool empty() const { return by_type_.empty(); }

 private:
  std::map<FeatureTypeCode, Features> by_type_;
};

// The feature buckets of one vector tile.
struct FeatureData {
  explicit FeatureData(uint16_t parse_codes);

  // Buildings, indoor lists and the levels' backgrounds count; meshes and the other indoor lists
  // do not.
  bool has_renderable_features() const;

  LayeredFeatureGroup layered_features;
  // Absent unless the parse codes hold buildings (code 4); what would go there is dropped.
  std::optional<std::vector<KRVFeaturePtr>> buildings;
  std::optional<std::vector<KRVFeaturePtr>> meshes;
  int32_t smooth_mesh_count = 0;
  std::optional<std::vector<KRVFeaturePtr>> indoor_buildings;
  std::vector<std::shared_ptr<const KRVArea>> indoor_level_backgrounds;
  std::optional<std::vector<KRVFeaturePtr>> indoor_building_areas;
  std::optional<std::vector<KRVFeaturePtr>> indoor_meshes;
  int32_t indoor_smooth_mesh_count = 0;
  std::optional<std::vector<KRVFeaturePtr>> clickable_features;
  std::vector<std::shared_ptr<LabelableFeature>> labelable_features;
};

// Sorts every feature of a tile into its buckets.
class FeatureParser {
 public:
  FeatureParser(FeatureData* data, const FeatureParserTile* tile);
  void ParseFeature(const KRVFeaturePtr& feature);
  void AddLabelableFeature(const KRVFeaturePtr& feature, bool include_indoor_relations);
  void FinishParsing();

 private:
  void AddClickableAndLayered(const KRVFeaturePtr& feature);

  FeatureData* data_;
  const FeatureParserTile* tile_;
  int32_t zoom_;
};

}  // namespace detail
}  // namespace vector
}  // namespace krvcore
