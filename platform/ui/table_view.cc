/*
 * Implements a single-column table on a scroll view that keeps cells only for the rows that
 * intersect its bounds. Setting the data source, the delegate or the row height marks the table
 * for reload. reloadIfNeeded then reads the row count and row height again, drops a selection past
 * the end, sizes the content and enqueues every visible cell, so that tileCells asks the data
 * source afresh. tileCells runs on layout and on every scroll: it enqueues rows that left view and
 * fetches cells for rows that came in. The touch handlers follow one finger and select its row
 * only when it lifts on the same row.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <cmath>


namespace platform {

// Clipping is switched on here, so cells scrolled past the edges are not drawn outside the table.
std::shared_ptr<TableView> TableView::create(const Rect& frame) {
  auto table = View::make<TableView>(frame);
  table->commonInit();
  return table;
}

void TableView::commonInit() { setClipsToBounds(true); }

void TableView::setTableDelegate(const std::shared_ptr<TableViewDelegate>& delegate) {
  tableDelegate_ = delegate;
  // The same object also becomes the scroll view delegate through a weak pointer, so the table
  // owns neither role.
  setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
  setNeedsReload();
}

void TableView::setRowHeight(double height) {
  // Negative heights clamp to 0; with a zero height, rowAtPoint and tileCells find no rows.
  rowHeight_ = std::max(0.0, height);
  setNeedsReload();
}

size_t TableView::numberOfRows() {
  reloadIfNeeded();
  return rowCount_;
}

Rect TableView::rectForRow(size_t row) const {
  // Rows stack down from y 0 at the full bounds width: with height 40, row 3 spans y 120 to 160.
  return {0, static_cast<double>(row) * rowHeight_, bounds().size.width, rowHeight_};
}

std::optional<size_t> TableView::rowAtPoint(const Point& point) {
  reloadIfNeeded();
  // A zero height is rejected before the division; otherwise y 95 with height 40 gives row 2.
  if (point.y < 0 || !(rowHeight_ > 0)) return std::nullopt;
  const auto row = static_cast<size_t>(point.y / rowHeight_);
  // A point below the last row has no row.
  if (row >= rowCount_) return std::nullopt;
  return row;
}

void TableView::reloadData() {
  // Forces a reload even when nothing marked one.
  needsReload_ = true;
  reloadIfNeeded();
}

void TableView::reloadIfNeeded() {
  if (!needsReload_) return;
  // Cleared before calling out, so a data source that calls numberOfRows or rowAtPoint from inside
  // returns early instead of reloading again.
  needsReload_ = false;
  auto source = dataSource();
  rowCount_ = source ? source->numberOfRows(*this) : 0;
  if (auto delegate = tableDelegate(); delegate && rowCount_ > 0) {
    // Only row 0 is asked, and its answer becomes the height of every row.
    if (auto height = delegate->heightForRow(*this, 0)) rowHeight_ = std::max(0.0, *height);
  }
  // A selection past the new end is dropped, for example row 501 after the count falls to 3.
  if (selectedRow_ && *selectedRow_ >= rowCount_) selectedRow_.reset();
  setContentSize({bounds().size.width, static_cast<double>(rowCount_) * rowHeight_});
  // The rows are copied first because enqueue erases from visible_, which would invalidate the
  // loop's iterator.
  std::vector<size_t> rows;
  for (const auto& [row, cell] : visible_) rows.push_back(row);
  for (size_t row : rows) enqueue(row);
  // With visible_ now empty, tileCells asks the data source again for every row in view.
  tileCells();
}

void TableView::reloadRows(const std::vector<size_t>& rows) {
  reloadIfNeeded();
  for (size_t row : rows) {
    // Only rows that have a cell are fetched again; other rows get a fresh cell when they scroll
    // in.
    if (visible_.contains(row)) enqueue(row);
  }
  tileCells();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  auto it = reuseQueues_.find(identifier);
  if (it == reuseQueues_.end() || it->second.empty()) return nullptr;
  // Hands out the most recently queued cell, and prepareForReuse runs before the data source sees
  // it.
  auto cell = std::move(it->second.back());
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(size_t row) const {
  auto it = visible_.find(row);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<size_t> TableView::visibleRows() const {
  std::vector<size_t> rows;
  for (const auto& [row, cell] : visible_) rows.push_back(row);
  return rows;
}

void TableView::enqueue(size_t row) {
  auto it = visible_.find(row);
  if (it == visible_.end()) return;
  // A cell with an empty reuse identifier is dropped rather than queued, so it can never be
  // dequeued.
  auto cell = std::move(it->second);
  visible_.erase(it);
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) {
    reuseQueues_[cell->reuseIdentifier()].push_back(std::move(cell));
  }
}

void TableView::tileCells() {
  const Rect b = bounds();
  size_t first = 0, end = 0;
  // A zero height, no rows or empty bounds leave first and end at 0, so every cell is enqueued.
  if (rowHeight_ > 0 && rowCount_ > 0 && b.size.height > 0) {
    // first is the row holding minY and end is one past the row holding maxY: bounds from y 100 to
    // 580 with height 40 give first 2 and end ceil(14.5) = 15. The max with 0 covers negative
    // offsets, and end is capped at rowCount_.
    first = static_cast<size_t>(std::max(0.0, std::floor(b.minY() / rowHeight_)));
    end = std::min(rowCount_,
                   static_cast<size_t>(std::max(0.0, std::ceil(b.maxY() / rowHeight_))));
  }
  std::vector<size_t> gone;
  for (const auto& [row, cell] : visible_) {
    if (row < first || row >= end) gone.push_back(row);
  }
  for (size_t row : gone) enqueue(row);
  auto source = dataSource();
  for (size_t row = first; row < end; ++row) {
    // operator[] inserts an empty slot for a new row; the slot is erased below if the data source
    // gives no cell.
    auto& cell = visible_[row];
    if (!cell) {
      cell = source ? source->cellForRow(*this, row) : nullptr;
      if (!cell) {
        visible_.erase(row);
        continue;
      }
      // The frame is set before willDisplayCell, so the delegate sees the cell in its row's place.
      cell->setFrame(rectForRow(row));
      if (auto delegate = tableDelegate()) delegate->willDisplayCell(*this, *cell, row);
      addSubview(cell);
    }
    // Set again for cells already shown, since the bounds width may have changed.
    cell->setFrame(rectForRow(row));
    const bool selected = selectedRow_ == row;
    // Compared first, so a subclass's setSelected runs only on a real change.
    if (cell->isSelected() != selected) cell->setSelected(selected);
  }
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  reloadIfNeeded();
  // The content size is refreshed on every layout, not only on reload, so a width change reaches
  // it.
  setContentSize({bounds().size.width, static_cast<double>(rowCount_) * rowHeight_});
  tileCells();
}

void TableView::contentOffsetDidChange() {
  reloadIfNeeded();
  tileCells();
}

void TableView::selectRow(size_t row, bool animated, TableViewScrollPosition position) {
  reloadIfNeeded();
  if (row >= rowCount_) return;
  // The old row's cell is deselected only while it is in view; a cell that comes back into view
  // gets its state from tileCells.
  if (selectedRow_ && *selectedRow_ != row) {
    if (auto old = cellForRow(*selectedRow_)) old->setSelected(false);
  }
  selectedRow_ = row;
  if (auto cell = cellForRow(row)) cell->setSelected(true);
  if (position != TableViewScrollPosition::kNone) scrollToRow(row, position, animated);
}

void TableView::deselectRow(size_t row) {
  // Only the selected row can be deselected; any other row is ignored.
  if (selectedRow_ != row) return;
  selectedRow_.reset();
  if (auto cell = cellForRow(row)) cell->setSelected(false);
}

void TableView::scrollToRow(size_t row, TableViewScrollPosition position, bool animated) {
  reloadIfNeeded();
  if (row >= rowCount_) return;
  const Rect rect = rectForRow(row);
  if (position == TableViewScrollPosition::kNone) {
    scrollRectToVisible(rect, animated);
    return;
  }
  const double height = bounds().size.height;
  double y = rect.minY();
  // kMiddle centres the row: row 500 at height 40 in a 480-high view gives 20000 + 20 - 240 =
  // 19780. kTop keeps minY.
  if (position == TableViewScrollPosition::kMiddle) y = rect.minY() + rect.size.height / 2 - height / 2;
  if (position == TableViewScrollPosition::kBottom) y = rect.maxY() - height;
  // Clamping keeps the offset inside the content near either end, and x is left as it was.
  setContentOffset(clampedContentOffset({contentOffset().x, y}), animated);
}

void TableView::touchesBegan(const TouchList& touches, const TouchEvent& /*event*/) {
  // Only a lone finger taps; a second one on the table ends the tap of both.
  const auto earlier = pressing_.lock();
  // The earlier finger counts as down until it has ended or been cancelled, or until its weak
  // pointer expires.
  const bool earlierDown = earlier && earlier->phase() != TouchPhase::kEnded &&
                           earlier->phase() != TouchPhase::kCancelled;
  // A multi-finger begin, or a second finger while one is down, drops the pending tap of the first
  // finger as well.
  if (touches.size() != 1 || earlierDown) {
    pressing_.reset();
    pressedRow_.reset();
    return;
  }
  pressing_ = touches.front();
  pressedRow_ = rowAtPoint(touches.front()->locationInView(this));
}

void TableView::touchesEnded(const TouchList& touches, const TouchEvent& /*event*/) {
  auto pressing = pressing_.lock();
  // Ends of any finger other than the followed one are ignored.
  if (!pressing || std::find(touches.begin(), touches.end(), pressing) == touches.end()) return;
  const auto pressed = pressedRow_;
  pressing_.reset();
  pressedRow_.reset();
  // Lifted off the row it went down on (or outside the table), the finger selects nothing.
  const Point at = pressing->locationInView(this);
  // The lift point must be inside the bounds and over the same row as the press.
  if (!pressed || !pointInside(at) || rowAtPoint(at) != pressed) return;
  selectTappedRow(*pressed);
}

void TableView::touchesCancelled(const TouchList& touches, const TouchEvent& /*event*/) {
  auto pressing = pressing_.lock();
  // Only a cancel of the followed finger drops the tap, such as one sent by the dispatcher's
  // cancelTouchesInViews.
  if (pressing && std::find(touches.begin(), touches.end(), pressing) != touches.end()) {
    pressing_.reset();
    pressedRow_.reset();
  }
}

// The selection is made first, so didSelectRow already sees the row in selectedRow().
void TableView::selectTappedRow(size_t row) {
  selectRow(row, false, TableViewScrollPosition::kNone);
  if (auto delegate = tableDelegate()) delegate->didSelectRow(*this, row);
}

}  // namespace platform
