/*
 * Checks the card style against the kit's bundled resources. It traces the divider path pixel by
 * pixel at two pixels a point and checks the uniqueness and range of the cache keys and tags. It
 * also covers the constructor's look, switching themes, and a real grouped table and a prepared
 * cell rendered at one pixel a point. Every case places the kit's bundles first.
 */
#include "uikit/card_style.h"

#include <doctest/doctest.h>

#include <set>

#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "tests/support/test_paths.h"
#include "uikit/resources.h"

namespace {

void UseKitBundles() {
  // The static initialiser runs the lambda once, so the base bundle is set only on the first call.
  static const bool placed = [] {
    KRVx_ZOVResources::setBaseBundle(platform::Bundle::bundleWithPath(krv_testing::BuildRoot()));
    return true;
  }();
  (void)placed;
}

// The rows of one card; every cell about to be shown gets the card style's background.
class CardRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  size_t numberOfRows(platform::TableView&) override { return 3; }
  // A fresh cell for each of the three rows; the style gives it a background in willDisplayCell.
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, size_t) override {
    return platform::View::make<platform::TableViewCell>({});
  }
  void willDisplayCell(platform::TableView& table, platform::TableViewCell& cell,
                       size_t row) override {
    style.tableViewWillDisplayCell(table, cell, row);
  }
  KRVx_ZOVCardStyle style;
};

}  // namespace

TEST_CASE("The card style's divider runs half a point inside the row, inset by the padding") {
  UseKitBundles();
  KRVx_ZOVCardStyle style;
  CHECK(KRVx_ZOVCardStyle::dividerInsets() == platform::EdgeInsets{16, 16, 16, 16});
  struct Case {
    bool inset;
    int firstPixel, lastPixel;  // at two pixels a point
  };
  // The row (10, 5, 100, 20): the divider at y 25.5, from 10.5 to 109.5, or 26.5 to 93.5.
  for (const Case& c : {Case{false, 21, 218}, Case{true, 53, 186}}) {
    CAPTURE(c.inset);
    style.setShouldInsetCellDividers(c.inset);
    // At scale 2, the points 10.5 and 109.5 land on pixels 21 and 219, so the stroke covers pixels
    // 21 through 218. When inset, 26.5 and 93.5 give pixels 53 through 186.
    auto context = platform::BitmapContext::createRGB(240, 60);
    context->scale(2, 2);
    style._applyDividerPathToContext(*context, {10, 5, 100, 20});
    context->setStrokeColor({1, 0, 0, 1});
    context->strokePath();
    auto shot = context->makeImage();
    // The line at y 25.5, stroked a point wide, spans pixels 50 and 51, which is why rows 49 and
    // 52 stay clear.
    for (int y : {50, 51}) {
      CHECK(shot->rgbaAt(c.firstPixel, y) == 0xFF0000FFu);
      CHECK(shot->rgbaAt(c.lastPixel, y) == 0xFF0000FFu);
      CHECK(shot->rgbaAt(c.firstPixel - 1, y) == 0u);
      CHECK(shot->rgbaAt(c.lastPixel + 1, y) == 0u);
    }
    CHECK(shot->rgbaAt(100, 49) == 0u);
    CHECK(shot->rgbaAt(100, 52) == 0u);
  }
}

TEST_CASE("The card style's cache keys and background tags tell every row shape apart") {
  UseKitBundles();
  KRVx_ZOVCardStyle style;
  std::set<platform::Value> keys;
  std::set<int64_t> tags;
  for (bool inset : {true, false}) {
    style.setShouldInsetCellDividers(inset);
    for (int flags = 0; flags < 16; ++flags) {
      // Sixteen flag combinations for each inset setting, 32 in all.
      keys.insert(style.cacheKeyForFirst(flags & 1, flags & 2, flags & 4, flags & 8));
    }
    for (int flags = 0; flags < 8; ++flags) {
      const int64_t tag = style.backgroundTagForFirst(flags & 1, flags & 2, flags & 4);
      CHECK(tag >= 4);
      CHECK(tag <= 31);
      tags.insert(tag);
    }
  }
  // The 32 keys differ, and so do the 16 tags: toggling the inset changes every one of each.
  CHECK(keys.size() == 32);
  CHECK(tags.size() == 16);
  // The loop ends with the inset off, so first, last and divider give 4 + 1 + 2 + 16.
  CHECK(style.backgroundTagForFirst(true, true, true) == 4 + 1 + 2 + 16);
}

TEST_CASE("The card style's appearance and themes") {
  UseKitBundles();
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  // Mirrors the style's own conversion, so the lists compare as colour objects.
  auto colors = [](const std::vector<platform::Color>& list) {
    return std::vector<platform::ColorObject>(list.begin(), list.end());
  };
  KRVx_ZOVCardStyle style;
  CHECK(style.borderRadius() == 1.5);
  CHECK(style.shadowWidth() == 1.0);
  CHECK(KRVx_ZOVCardStyle::shadowPlusBorderWidthForCardStyle(style) == 2.0);
  CHECK(style.shadowColor() == platform::ColorObject::white(0, double(0.1f)));
  CHECK(style.borderColor() == platform::ColorObject::white(0, double(0.05f)));
  CHECK(style.dividerColor().model() == platform::ColorModel::Pattern);
  REQUIRE(style.dividerColor().patternImage());
  CHECK(style.dividerColor().patternImage()->size() == resources.cellDividerImage()->size());
  CHECK(style.dividerColor().patternImage()->rgbaAt(0, 0) == 0xE0E0E0FFu);
  CHECK(style.highlightedInnerGradientColors() == colors(resources.gradientColorsForHighlight()));
  CHECK_FALSE(style.usesDarkTheme());
  CHECK(style.shouldInsetCellDividers());
  // The inside stays the base's until a theme is set.
  const platform::ColorObject baseInside = style.innerBackgroundColor();
  // A fresh style already counts as light, so this call returns early and leaves the inside alone.
  style.setUsesDarkTheme(false);
  CHECK(style.innerBackgroundColor() == baseInside);

  style.setUsesDarkTheme(true);
  CHECK(style.innerBackgroundColor() == platform::ColorObject::white(0));
  CHECK(style.highlightedInnerGradientColors() ==
        colors(resources.gradientColorsForDarkHighlight()));
  // Set twice, the theme leaves a changed gradient alone.
  style.highlightedInnerGradientColors().push_back(platform::ColorObject::white(0.5));
  style.setUsesDarkTheme(true);
  CHECK(style.highlightedInnerGradientColors().size() ==
        resources.gradientColorsForDarkHighlight().size() + 1);
  style.setUsesDarkTheme(false);
  CHECK(style.innerBackgroundColor() == platform::ColorObject::white(1));
  CHECK(style.highlightedInnerGradientColors() == colors(resources.gradientColorsForHighlight()));
}

TEST_CASE("A grouped table draws card rows with their dividers where the path puts them") {
  UseKitBundles();
  // One pixel per point, so snapshot coordinates equal points.
  platform::ScreenScaleScope scale(1.0);
  platform::ManualTimeScope time;
  auto window = platform::Window::create({0, 0, 320, 200});
  window->setBackgroundColor(platform::Color{0, 0, 1, 1});
  auto table = platform::TableView::create({0, 0, 320, 200});
  auto rows = std::make_shared<CardRows>();
  rows->style.setUsesDarkTheme(false);
  table->setRowHeight(50);
  // The table gets only a weak reference; `rows` keeps the data source alive for the test.
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(rows));
  table->setTableDelegate(rows);
  window->addSubview(table);
  window->makeKeyAndVisible();
  table->layoutIfNeeded();
  auto shot = window->snapshotImage(1);
  REQUIRE(shot);

  // The divider colour is the pixel the divider pattern image holds at its origin, as the
  // appearance test checks.
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kDivider = 0xE0E0E0FFu;
  // Inside the card's border and shadow (2 points) and the padding (16): the divider of the
  // first two rows runs over the last point row of each, from 18.5 to 301.5.
  for (int y : {49, 99}) {
    CAPTURE(y);
    for (int x : {19, 100, 160, 300}) {
      CAPTURE(x);
      CHECK(shot->rgbaAt(x, y) == kDivider);
      CHECK(shot->rgbaAt(x, y - 1) == kWhite);
      CHECK(shot->rgbaAt(x, y + 1) == kWhite);
    }
    // Half covered at its ends, white within the padding.
    CHECK(shot->rgbaAt(18, y) != kDivider);
    CHECK(shot->rgbaAt(18, y) != kWhite);
    CHECK(shot->rgbaAt(10, y) == kWhite);
    CHECK(shot->rgbaAt(310, y) == kWhite);
  }
  // The last row has none; its card ends two points above the row's bottom, over the shadow.
  CHECK(shot->rgbaAt(100, 147) == kWhite);
  // Rows end at 150 and the card at 148, so pixel 149 lies over the shadow.
  CHECK(shot->rgbaAt(100, 149) != kWhite);
  // Beside the card the blue window shows, darkened by the translucent border and shadow.
  CHECK(shot->rgbaAt(0, 75) == 0x0000FFFFu);
  // In RGBA order the second-lowest byte is blue and the top byte is red. The darkened blue must
  // fall between 0xC0 and 0xF0, and red must stay zero.
  const uint32_t side = shot->rgbaAt(1, 75);
  CHECK((side >> 8 & 0xFF) > 0xC0);
  CHECK((side >> 8 & 0xFF) < 0xF0);
  CHECK((side >> 24) == 0);
}

TEST_CASE("Toggling the inset gives rows new backgrounds with dividers across the card") {
  UseKitBundles();
  platform::ScreenScaleScope scale(1.0);
  KRVx_ZOVCardStyle style;
  auto cell = platform::View::make<platform::TableViewCell>({0, 0, 320, 50});
  // Not first, not last, with a divider; this first call builds the inset background.
  style.prepareCell(*cell, false, false, true);
  auto inset = cell->backgroundView();
  style.setShouldInsetCellDividers(false);
  style.prepareCell(*cell, false, false, true);
  REQUIRE(cell->backgroundView() != inset);
  // Not first, not last and with a divider sets only bits 2 and 4, giving 4 + 16.
  CHECK(cell->backgroundView()->tag() == 16 + 4);
  auto shot = cell->snapshotImage(1);
  // With no padding the line runs from 2.5 to 317.5, so pixels 3 and 316 are fully covered.
  CHECK(shot->rgbaAt(3, 49) == 0xE0E0E0FFu);
  CHECK(shot->rgbaAt(316, 49) == 0xE0E0E0FFu);
}
