#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"

namespace platform {

class TableView;

// One row of a table view. A cell leaving the visible rows waits in its identifier's reuse
// queue until the data source dequeues it for another row.
class TableViewCell : public View {
 public:
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  bool isSelected() const { return selected_; }
  // A subclass shows the state; it calls the base to store it (and to show the selected
  // background).
  virtual void setSelected(bool selected);
  // Before a queued cell is handed out again.
  virtual void prepareForReuse() {}

  // Views behind the cell's content, filling its bounds: the background always, the selected
  // background over it while the cell is selected. Setting one replaces the view shown.
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

 private:
  void installBackground(std::shared_ptr<View>& slot, std::shared_ptr<View> view, size_t index);

  std::string reuseIdentifier_;
  bool selected_ = false;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
};

// The rows of a table view. Held weakly.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual size_t numberOfRows(TableView& table) = 0;
  // A cell for the row: dequeued from the table, or new.
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, size_t row) = 0;
};

// What a table view asks and tells about its rows, besides its scrolling. Held weakly.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // The height of every row (the table's rows are all as high as row 0); no answer keeps the
  // table's rowHeight.
  virtual std::optional<double> heightForRow(TableView& /*table*/, size_t /*row*/) {
    return std::nullopt;
  }
  // A tap selected the row.
  virtual void didSelectRow(TableView& /*table*/, size_t /*row*/) {}
  // The cell is about to be placed in view for the row (after the data source made it).
  virtual void willDisplayCell(TableView& /*table*/, TableViewCell& /*cell*/, size_t /*row*/) {}
};

enum class TableViewScrollPosition { kNone, kTop, kMiddle, kBottom };

// A single-column list of rows of one fixed height on a scroll view: cells are made only for
// the rows in view and reused as the list scrolls; a tap on a row selects it (one row at a
// time) and tells the delegate. No separators, headers or editing. Main thread only.
//
// Rows are selected by the table's own touch handling, not by a recogniser: a finger lifted on
// the row it went down on selects it. So a recogniser of an enclosing view that lets the views
// keep their touches (one that does not cancel touches in its view) leaves the rows tappable,
// while the table's pan, which does cancel them, turns a drag into scrolling alone.
class TableView : public ScrollView, public TouchResponder {
 public:
  static constexpr double kDefaultRowHeight = 44;

  static std::shared_ptr<TableView> create(const Rect& frame = {});

  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    setNeedsReload();
  }
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setTableDelegate(const std::shared_ptr<TableViewDelegate>& delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);

  // Asks the data source again: the row count, the content size and every visible cell.
  void reloadData();
  // Asks the data source again for the visible cells among the rows.
  void reloadRows(const std::vector<size_t>& rows);
  size_t numberOfRows();
  // A queued cell of the identifier (prepared for reuse), or null.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
  // The cell showing the row, null while the row is out of view.
  std::shared_ptr<TableViewCell> cellForRow(size_t row) const;
  // The rows that have cells now, in order.
  std::vector<size_t> visibleRows() const;
  // The row under a point of the table's bounds space (content coordinates).
  std::optional<size_t> rowAtPoint(const Point& point);
  Rect rectForRow(size_t row) const;

  std::optional<size_t> selectedRow() const { return selectedRow_; }
  // Selects the row (another selected row is deselected) without telling the delegate, and
  // scrolls it to the position.
  void selectRow(size_t row, bool animated, TableViewScrollPosition position);
  void deselectRow(size_t row);
  // Scrolls so that the row sits at the top, middle or bottom of the view, within the
  // content; kNone scrolls the least that shows it.
  void scrollToRow(size_t row, TableViewScrollPosition position, bool animated);

  void layoutSubviews() override;

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void touchesCancelled(const TouchList& touches, const TouchEvent& event) override;

  // Private to create().
  void commonInit();

 protected:
  void contentOffsetDidChange() override;

 private:
  void setNeedsReload() { needsReload_ = true; setNeedsLayout(); }
  void reloadIfNeeded();
  void tileCells();
  void enqueue(size_t row);
  void selectTappedRow(size_t row);

  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = kDefaultRowHeight;
  size_t rowCount_ = 0;
  bool needsReload_ = true;
  std::optional<size_t> selectedRow_;
  std::map<size_t, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuseQueues_;
  // The one finger of a possible tap and the row it went down on; a second finger ends the tap.
  std::weak_ptr<Touch> pressing_;
  std::optional<size_t> pressedRow_;
};

}  // namespace platform
