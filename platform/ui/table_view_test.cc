#include "platform/ui/table_view.h"

#include <doctest/doctest.h>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace {

class Rows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  size_t numberOfRows(platform::TableView&) override { return count; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                      size_t row) override {
    auto cell = table.dequeueReusableCell("row");
    if (!cell) {
      cell = platform::View::make<platform::TableViewCell>({});
      cell->setReuseIdentifier("row");
      ++made;
    }
    cell->setAccessibilityLabel(std::to_string(row));
    return cell;
  }
  void didSelectRow(platform::TableView&, size_t row) override { selected.push_back(row); }

  size_t count = 1000;
  int made = 0;
  std::vector<size_t> selected;
};

}  // namespace

TEST_CASE("A table makes cells for the rows in view, reuses them and selects tapped rows") {
  platform::ManualTimeScope time;
  auto window = platform::Window::create({0, 0, 320, 480});
  auto table = platform::TableView::create({0, 0, 320, 480});
  auto rows = std::make_shared<Rows>();
  table->setRowHeight(40);
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(rows));
  table->setTableDelegate(rows);
  window->addSubview(table);
  window->makeKeyAndVisible();
  table->layoutIfNeeded();
  CHECK(table->contentSize() == platform::Size{320, 40000});
  CHECK(table->visibleRows().size() == 12);
  CHECK(rows->made == 12);

  // Scrolling through the whole list makes no more cells than a screen and a row.
  for (double y = 0; y <= 40000 - 480; y += 17) table->setContentOffset({0, y});
  CHECK(rows->made <= 13);
  CHECK(table->cellForRow(999));
  CHECK(table->cellForRow(999)->accessibilityLabel() == "999");
  CHECK(table->cellForRow(999)->frame() == platform::Rect{0, 39960, 320, 40});
  CHECK_FALSE(table->cellForRow(0));

  // Row 500 in the middle; a tap on the row below it selects that one.
  table->scrollToRow(500, platform::TableViewScrollPosition::kMiddle, false);
  CHECK(table->contentOffset().y == 500 * 40 + 20 - 240);
  platform::TouchInjector fingers(window);
  fingers.tap({100, 240 + 40});
  CHECK(rows->selected == std::vector<size_t>{501});
  CHECK(table->selectedRow() == 501u);
  CHECK(table->cellForRow(501)->isSelected());
  // Selecting another row by program deselects the first and tells no delegate.
  table->selectRow(502, false, platform::TableViewScrollPosition::kNone);
  CHECK_FALSE(table->cellForRow(501)->isSelected());
  CHECK(rows->selected.size() == 1);
  // Near the ends the row goes only as far as the content allows.
  table->scrollToRow(1, platform::TableViewScrollPosition::kMiddle, false);
  CHECK(table->contentOffset().y == 0);
  table->scrollToRow(999, platform::TableViewScrollPosition::kTop, false);
  CHECK(table->contentOffset().y == 40000 - 480);
  // Fewer rows after a reload: the selection past the end goes.
  rows->count = 3;
  table->reloadData();
  CHECK(table->contentSize().height == 120);
  CHECK_FALSE(table->selectedRow());
}
