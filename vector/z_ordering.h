#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tiles/feature.h"

class KRVStyleTable;
class KRVTileCoords;

namespace krvcore {
namespace vector {

// Where a tile entity stands in the map's back-to-front order: coarser tiles first, then the
// style's plane, the render op's grade, the entity's place inside its group and the feature's
// order inside its grade. The last two compare unsigned, so 0xFFFFFFFF sorts after everything.
struct ZOrdering {
  int32_t zoom = 0;
  int32_t plane = 0;
  int32_t grade = 0;
  uint32_t sublayer = 0;
  uint32_t within_grade = 0;

  bool operator<(const ZOrdering& other) const {
    return std::tie(zoom, plane, grade, sublayer, within_grade) <
           std::tie(other.zoom, other.plane, other.grade, other.sublayer, other.within_grade);
  }
  bool operator==(const ZOrdering& other) const = default;
  std::string StringValue() const;
};

// The (plane, grade) part of a ZOrdering: the key under which a tile's features are grouped.
struct PlaneGradeZOrdering {
  int32_t plane = 0;
  int32_t grade = 0;

  bool operator<(const PlaneGradeZOrdering& other) const {
    return std::tie(plane, grade) < std::tie(other.plane, other.grade);
  }
  bool operator==(const PlaneGradeZOrdering& other) const = default;
  std::string StringValue() const;
};

namespace util {

// The draw-order key of one feature of a tile: the tile zoom, the z plane of the feature's style
// at that zoom (0 without a style), the render op's grade and its order inside the grade.
class FeatureZOrdering {
 public:
  FeatureZOrdering(const KRVStyleTable& style_table, const KRVTileCoords& coords);
  ZOrdering KeyFor(const KRVFeature& feature) const;
  bool operator()(const KRVFeature& a, const KRVFeature& b) const { return KeyFor(a) < KeyFor(b); }

 private:
  const KRVStyleTable& style_table_;
  int32_t zoom_;
};

// A tile's features of one class sorted by their draw-order key (equal keys in their given
// order) and cut into runs of equal (plane, grade).
template <typename Feature>
struct ZGradeFeatureMap {
  using FeatureRef = std::shared_ptr<const Feature>;
  using Range = std::pair<typename std::vector<FeatureRef>::const_iterator,
                          typename std::vector<FeatureRef>::const_iterator>;
  std::vector<FeatureRef> features;
  std::map<PlaneGradeZOrdering, Range> bins;
};

// Each feature's key is worked out once: the order is the same as comparing the keys afresh.
template <typename Feature>
class ZGradeBinGenerator {
 public:
  template <typename Iterator>
  ZGradeFeatureMap<Feature> operator()(Iterator first, Iterator last,
                                       const KRVStyleTable& style_table,
                                       const KRVTileCoords& coords) const {
    const FeatureZOrdering ordering(style_table, coords);
    std::vector<std::pair<ZOrdering, std::shared_ptr<const Feature>>> keyed;
    for (Iterator it = first; it != last; ++it) {
      auto feature = std::static_pointer_cast<const Feature>(*it);
      keyed.emplace_back(ordering.KeyFor(*feature), std::move(feature));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ZGradeFeatureMap<Feature> map;
    for (auto& entry : keyed) map.features.push_back(std::move(entry.second));
    size_t start = 0;
    while (start < keyed.size()) {
      size_t end = start + 1;
      while (end < keyed.size() && keyed[end].first.plane == keyed[start].first.plane &&
             keyed[end].first.grade == keyed[start].first.grade) {
        ++end;
      }
      map.bins[{keyed[start].first.plane, keyed[start].first.grade}] = {
          map.features.begin() + static_cast<std::ptrdiff_t>(start),
          map.features.begin() + static_cast<std::ptrdiff_t>(end)};
      start = end;
    }
    return map;
  }
};

}  // namespace util

}  // namespace vector
}  // namespace krvcore
