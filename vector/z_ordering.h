#pragma once

#include <cstdint>
#include <string>
#include <tuple>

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

}  // namespace vector
}  // namespace krvcore
