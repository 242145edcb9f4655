#pragma once

#include <cstdint>
#include <vector>

#include "model/rectangle_2d.h"

namespace krvcore {
namespace vector {

class LabelableFeature;

// The labeller's quick look-up beside its collision index: the same (box, feature) entries in a
// uniform grid over the labelling area, answering which boxes meet a rectangle with plain integer
// tests. Every feature the collision index can return for a region has a box meeting the region's
// bounding box, so a query that finds no such box proves the index has no candidate either. Boxes
// reaching outside the area stay in one list that every query scans. Cells keep their storage from
// one pass to the next.
class LabelBoxGrid {
 public:
  static constexpr int32_t kCellsPerSide = 32;

  // Empties the grid and lays its cells over `area` (inclusive corners); an empty or inverted
  // area keeps every box in the outside list.
  void Reset(const model::Rectangle2D& area);
  void Add(const model::Rectangle2D& box, const LabelableFeature* feature);
  // Removes the entry added with exactly this box and feature.
  void Remove(const model::Rectangle2D& box, const LabelableFeature* feature);
  // Calls `visit` (feature, box) once for each entry whose box meets `query` (touching counts),
  // until it answers false; answers whether every call answered true.
  template <class Visit>
  bool ForEachIntersecting(const model::Rectangle2D& query, Visit&& visit) const;
  size_t size() const { return live_; }

 private:
  struct Entry {
    model::Rectangle2D box;
    const LabelableFeature* feature = nullptr;
    bool live = false;
    mutable uint32_t visited = 0;  // the last query that looked at it
  };
  struct CellRange {
    int32_t x0, y0, x1, y1;
  };

  // The cells `box` covers, clamped to the grid; false when it misses the area.
  bool CellsCovering(const model::Rectangle2D& box, CellRange* range) const;
  bool InsideArea(const model::Rectangle2D& box) const;
  int32_t CellColumn(int64_t x) const;
  int32_t CellRow(int64_t y) const;
  std::vector<uint32_t>& Cell(int32_t column, int32_t row) {
    return cells_[static_cast<size_t>(row) * kCellsPerSide + static_cast<size_t>(column)];
  }
  const std::vector<uint32_t>& Cell(int32_t column, int32_t row) const {
    return cells_[static_cast<size_t>(row) * kCellsPerSide + static_cast<size_t>(column)];
  }
  // A fresh stamp for one query.
  uint32_t BeginQuery() const;
  static void Erase(std::vector<uint32_t>* slots, uint32_t slot);

  bool has_area_ = false;
  model::Rectangle2D area_;
  int64_t cell_width_ = 1;
  int64_t cell_height_ = 1;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<uint32_t> outside_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_slots_;
  size_t live_ = 0;
  mutable uint32_t query_ = 0;
};

template <class Visit>
bool LabelBoxGrid::ForEachIntersecting(const model::Rectangle2D& query, Visit&& visit) const {
  const uint32_t stamp = BeginQuery();
  const auto look = [&](uint32_t slot) {
    const Entry& entry = entries_[slot];
    if (entry.visited == stamp) return true;
    entry.visited = stamp;
    return !entry.box.IntersectsRectangle2D(query) || visit(entry.feature, entry.box);
  };
  if (query.low().x > query.high().x || query.low().y > query.high().y) {
    // An inverted rectangle has no cells; the rectangle test alone decides, for every entry.
    for (uint32_t slot = 0; slot < entries_.size(); ++slot) {
      if (entries_[slot].live && !look(slot)) return false;
    }
    return true;
  }
  for (const uint32_t slot : outside_) {
    if (!look(slot)) return false;
  }
  CellRange range;
  if (!CellsCovering(query, &range)) return true;
  for (int32_t row = range.y0; row <= range.y1; ++row) {
    for (int32_t column = range.x0; column <= range.x1; ++column) {
      for (const uint32_t slot : Cell(column, row)) {
        if (!look(slot)) return false;
      }
    }
  }
  return true;
}

}  // namespace vector
}  // namespace krvcore
