/*
 * Tests the grouped cell background two ways. The first draws one row image whose divider uses a
 * pattern colour and checks it pixel by pixel. The second runs a live three-row table whose
 * delegate passes willDisplayCell on to the background, and checks tags, frames, the cache size
 * and which views are kept on reload. GroupedRows is both the data source and the delegate, and it
 * owns the background under test.
 */
#include "platform/ui/grouped_table_cell_background.h"

#include <doctest/doctest.h>

#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace {

class GroupedRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  size_t numberOfRows(platform::TableView&) override { return 3; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                      size_t) override {
    // Cells are dequeued by the "row" identifier and a new one is made only when none is free, so
    // reloadData can hand the same cell back with its background views still installed.
    auto cell = table.dequeueReusableCell("row");
    if (!cell) {
      cell = platform::View::make<platform::TableViewCell>({});
      cell->setReuseIdentifier("row");
    }
    return cell;
  }
  void willDisplayCell(platform::TableView& table, platform::TableViewCell& cell,
                       size_t row) override {
    // Backgrounds are installed only through this call; without it the cells would have no
    // background or selected background views.
    background.tableViewWillDisplayCell(table, cell, row);
  }
  platform::GroupedTableCellBackground background;
};

}  // namespace

TEST_CASE("A grouped background strokes a pattern divider by tiling its image") {
  // At scale 1 points equal pixels, so the pixel indices below match point positions in the drawn
  // image.
  platform::ScreenScaleScope scale(1.0);
  // Red and blue points taking turns along x.
  auto tile = platform::Image::withPixels(2, 1, platform::PixelFormat::ARGB32Premultiplied,
                                          {0, 0, 255, 255, 255, 0, 0, 255});
  platform::GroupedTableCellBackground background;
  // With no shadow, no radius and a clear border, only the inside and the divider have colours to
  // check in each column.
  background.setShadowWidth(0);
  background.setBorderRadius(0);
  background.setBorderColor(platform::ColorObject::clear());
  background.setInnerBackgroundColor(platform::ColorObject::white(1));
  background.setDividerColor(platform::ColorObject::pattern(tile));
  // A middle row (neither first nor last), not highlighted, with a divider.
  auto image = background.backgroundImageForFirst(false, false, false, true);
  REQUIRE(image);
  CHECK(image->isResizable());
  const int bottom = image->pixelHeight() - 1;
  // The inside starts after the one-point border; the divider takes its last row.
  for (int x = 1; x < image->pixelWidth() - 1; ++x) {
    CAPTURE(x);
    // Even columns are expected red and odd ones blue, as the two-point tile repeats along x.
    CHECK(image->rgbaAt(x, bottom) == (x % 2 == 0 ? 0xFF0000FFu : 0x0000FFFFu));
    // The row just above the divider is the plain inner background, white.
    CHECK(image->rgbaAt(x, bottom - 1) == 0xFFFFFFFFu);
  }
  // A faded context tiles the pattern at its alpha.
  auto context = platform::BitmapContext::createRGB(4, 2);
  context->setAlpha(0.5);
  // A two-point line centred on y = 1 covers both pixel rows of the two-pixel-tall context.
  context->setLineWidth(2);
  context->moveTo(0, 1);
  context->lineTo(4, 1);
  context->strokePathWithPattern(*tile);
  auto shot = context->makeImage();
  // The low byte is alpha, so a 0.5 alpha gives about 0.5 × 255 ≈ 128.
  CHECK((shot->rgbaAt(0, 0) & 0xFF) == doctest::Approx(128).epsilon(0.02));
  // Shifting out the alpha byte leaves the colour channels, and column 1 takes the tile's blue
  // point.
  CHECK((shot->rgbaAt(1, 1) >> 8) == 0x0000FFu);
}

TEST_CASE("A grouped table's cells get tagged backgrounds of their row shape once") {
  platform::ScreenScaleScope scale(1.0);
  platform::ManualTimeScope time;
  auto window = platform::Window::create({0, 0, 320, 200});
  auto table = platform::TableView::create({0, 0, 320, 200});
  auto rows = std::make_shared<GroupedRows>();
  table->setRowHeight(50);
  // The data source is held weakly here, so the test's shared pointer is what keeps rows alive.
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(rows));
  table->setTableDelegate(rows);
  window->addSubview(table);
  window->makeKeyAndVisible();
  // Laying out loads the visible cells, which calls willDisplayCell and so installs their
  // backgrounds.
  table->layoutIfNeeded();

  // First with a divider, middle with one, last without.
  const int64_t tags[] = {6, 5, 3};
  for (size_t row = 0; row < 3; ++row) {
    CAPTURE(row);
    auto cell = table->cellForRow(row);
    REQUIRE(cell);
    REQUIRE(cell->backgroundView());
    REQUIRE(cell->selectedBackgroundView());
    CHECK(cell->backgroundView()->tag() == tags[row]);
    CHECK(cell->selectedBackgroundView()->tag() == tags[row]);
    // The background fills the cell's bounds: the table width by the 50-point row height.
    CHECK(cell->backgroundView()->frame() == platform::Rect{0, 0, 320, 50});
    // The background view sits lowest, beneath the cell's other subviews.
    CHECK(cell->subviews().front() == cell->backgroundView());
    CHECK(cell->selectedBackgroundView()->isHidden());
  }
  // Three row shapes, each drawn once normal and once highlighted.
  CHECK(rows->background.cachedImageCount() == 6);

  // Shown again for the same shape, a cell keeps its views; selected, it shows the highlight.
  auto middle = table->cellForRow(1);
  auto shown = middle->backgroundView();
  // Each reloaded cell comes back for the same shape, so its tag already matches and prepareCell
  // leaves its views in place.
  table->reloadData();
  CHECK(table->cellForRow(1)->backgroundView() == shown);
  table->selectRow(1, false, platform::TableViewScrollPosition::kNone);
  CHECK_FALSE(table->cellForRow(1)->selectedBackgroundView()->isHidden());
  // Reuse and selection draw nothing new, so the count stays at six.
  CHECK(rows->background.cachedImageCount() == 6);

  // The same cell shown for another shape gets new views of that shape.
  rows->background.prepareCell(*middle, true, true, false);
  CHECK(middle->backgroundView() != shown);
  CHECK(middle->backgroundView()->tag() == 4);
  // The replaced view has been taken out of the cell.
  CHECK_FALSE(shown->superview());
}
