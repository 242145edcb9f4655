/*
 * Indexes label boxes in a square grid of cells laid over an area set by Reset, which must come
 * before any Add. Each box gets a slot in entries_, and that slot is listed in every cell the box
 * covers, or in outside_ when the box is not wholly inside the area. Removed slots go to
 * free_slots_ and are reused by later adds. BeginQuery hands out stamps that queries compare with
 * each entry's visited field.
 */
#include "labels/label_box_grid.h"

#include <algorithm>
#include <cstdint>

namespace krvcore {
namespace vector {

void LabelBoxGrid::Reset(const model::Rectangle2D& area) {
  for (auto& cell : cells_) cell.clear();
  outside_.clear();
  entries_.clear();
  free_slots_.clear();
  live_ = 0;
  area_ = area;
  // Bounds are inclusive and widened to 64 bits, so low 0 and high 99 give a width of 100 without
  // risking overflow.
  const int64_t width = int64_t{area.high().x} - area.low().x + 1;
  const int64_t height = int64_t{area.high().y} - area.low().y + 1;
  has_area_ = width > 0 && height > 0;
  if (!has_area_) return;
  // The width is divided rounding up, so the cells together span the whole area; the last column
  // may reach past high().
  cell_width_ = (width + kCellsPerSide - 1) / kCellsPerSide;
  cell_height_ = (height + kCellsPerSide - 1) / kCellsPerSide;
  cells_.resize(static_cast<size_t>(kCellsPerSide) * kCellsPerSide);
}

int32_t LabelBoxGrid::CellColumn(int64_t x) const {
  const int64_t column = (x - area_.low().x) / cell_width_;
  // Clamping keeps coordinates at the area's edges inside the last column or row.
  return static_cast<int32_t>(std::clamp<int64_t>(column, 0, kCellsPerSide - 1));
}

int32_t LabelBoxGrid::CellRow(int64_t y) const {
  const int64_t row = (y - area_.low().y) / cell_height_;
  return static_cast<int32_t>(std::clamp<int64_t>(row, 0, kCellsPerSide - 1));
}

bool LabelBoxGrid::InsideArea(const model::Rectangle2D& box) const {
  return has_area_ && box.low().x <= box.high().x && box.low().y <= box.high().y &&
         box.low().x >= area_.low().x && box.low().y >= area_.low().y &&
         box.high().x <= area_.high().x && box.high().y <= area_.high().y;
}

bool LabelBoxGrid::CellsCovering(const model::Rectangle2D& box, CellRange* range) const {
  if (!has_area_ || !box.IntersectsRectangle2D(area_)) return false;
  range->x0 = CellColumn(std::max(box.low().x, area_.low().x));
  range->y0 = CellRow(std::max(box.low().y, area_.low().y));
  range->x1 = CellColumn(std::min(box.high().x, area_.high().x));
  range->y1 = CellRow(std::min(box.high().y, area_.high().y));
  return true;
}

void LabelBoxGrid::Add(const model::Rectangle2D& box, const LabelableFeature* feature) {
  uint32_t slot;
  if (free_slots_.empty()) {
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  } else {
    slot = free_slots_.back();
    free_slots_.pop_back();
  }
  entries_[slot] = Entry{box, feature, true, query_};
  ++live_;
  CellRange range;
  // A box that only partly overlaps the area, or that is inverted, is kept in outside_ rather than
  // in the cells.
  if (!InsideArea(box) || !CellsCovering(box, &range)) {
    outside_.push_back(slot);
    return;
  }
  for (int32_t row = range.y0; row <= range.y1; ++row) {
    for (int32_t column = range.x0; column <= range.x1; ++column) {
      Cell(column, row).push_back(slot);
    }
  }
}

void LabelBoxGrid::Erase(std::vector<uint32_t>* slots, uint32_t slot) {
  const auto it = std::find(slots->begin(), slots->end(), slot);
  if (it == slots->end()) return;
  *it = slots->back();
  slots->pop_back();
}

void LabelBoxGrid::Remove(const model::Rectangle2D& box, const LabelableFeature* feature) {
  CellRange range;
  const bool in_cells = InsideArea(box) && CellsCovering(box, &range);
  // Add put the slot in every covered cell, so searching the first one is enough. Remove must be
  // given the same box used in Add, otherwise nothing is found and nothing changes.
  const std::vector<uint32_t>& home = in_cells ? Cell(range.x0, range.y0) : outside_;
  const auto it = std::find_if(home.begin(), home.end(), [&](uint32_t slot) {
    // Matching on both feature and box lets one feature hold several boxes; when two entries match
    // exactly, the first one found is removed.
    return entries_[slot].feature == feature && entries_[slot].box == box;
  });
  if (it == home.end()) return;
  const uint32_t slot = *it;
  if (in_cells) {
    for (int32_t row = range.y0; row <= range.y1; ++row) {
      for (int32_t column = range.x0; column <= range.x1; ++column) {
        Erase(&Cell(column, row), slot);
      }
    }
  } else {
    Erase(&outside_, slot);
  }
  entries_[slot].live = false;
  // The slot's data stays in place until the next Add reuses and overwrites it.
  free_slots_.push_back(slot);
  --live_;
}

uint32_t LabelBoxGrid::BeginQuery() const {
  // When the counter wraps to 0, every stamp is cleared and counting restarts at 1, so 0 is never
  // handed out as a query stamp.
  if (++query_ == 0) {
    // The stamps wrapped: none may look visited by this query.
    for (const Entry& entry : entries_) entry.visited = 0;
    query_ = 1;
  }
  return query_;
}

}  // namespace vector
}  // namespace krvcore
