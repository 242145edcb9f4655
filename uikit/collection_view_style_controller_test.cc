/*
 * Tests the collection view style controller: how it draws, keys and caches the card pieces for
 * each cell position, how its setters clear those caches and set a pending layout change, and its
 * inset, width, divider and inlay rules. Most cases start from MapCard and run at screen scale 1,
 * so point sizes equal pixel sizes. The drawn pieces are checked pixel by pixel against pictures
 * in uikit/testdata. The last case uses a real flow-layout view, a delegate and manual time, and
 * drains the main run loop after each inlay change before checking the delegate's events.
 */
#include "uikit/collection_view_style_controller.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/device.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/collection_view_flow_layout.h"
#include "tests/support/test_paths.h"
#include "uikit/pixel_channel_test_support.h"

namespace {

using platform::Color;
using platform::EdgeInsets;
using platform::IndexPath;

// The card the map's settings controls ask for: no collection view, a 2-point shadow and radius.
std::shared_ptr<KRVx_VNTCollectionViewStyleController> MapCard() {
  // With no collection view, the later width and divider checks see a width of 0 and no items;
  // cell style 2 is the card style the piece tests expect.
  auto s = KRVx_VNTCollectionViewStyleController::initWithCollectionView(nullptr);
  s->setShadowWidth(2);
  s->setBorderRadius(2);
  s->setShadowOffset({0, 1});
  s->setShadowColor({0, 0, 0, 0.2});
  s->setBorderWidth(1);
  s->setCellStyle(2);
  return s;
}

using krv_testing::Channel;

// Every channel of every pixel within the tolerance of the checked-in picture. With
// KRV_WRITE_TEST_IMAGES set the picture is written instead (to refresh it after a deliberate
// change of the drawing).
void CheckAgainstPicture(const platform::Image& image, const std::string& name) {
  // The pictures are looked up from the repository root, so the test does not depend on the
  // working directory.
  const std::string path = krv_testing::RepoRoot() + "/uikit/testdata/" + name;
  // Any value of the variable writes the picture first, and the comparison below then reads that
  // same file back.
  if (std::getenv("KRV_WRITE_TEST_IMAGES")) {
    auto png = platform::EncodePNG(image);
    REQUIRE(png);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->size()));
  }
  auto data = platform::FileUtil::readRegularFile(path);
  REQUIRE(data);
  auto expected = platform::DecodeImage(*data);
  REQUIRE(expected);
  // Both images are indexed with the same coordinates below, so a size mismatch has to stop the
  // test before the loop.
  REQUIRE(expected->pixelWidth() == image.pixelWidth());
  REQUIRE(expected->pixelHeight() == image.pixelHeight());
  // Keeps only the largest difference found in any channel of the whole image, so one pixel off by
  // more than 3 fails the picture.
  int worst = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      // The four shifts select the four 8-bit channels packed in each 32-bit pixel value.
      for (int shift : {0, 8, 16, 24}) {
        worst = std::max(worst, std::abs(Channel(image.rgbaAt(x, y), shift) -
                                         Channel(expected->rgbaAt(x, y), shift)));
      }
    }
  }
  CHECK(worst <= 3);
}

TEST_CASE("The map's card pieces: keys, cached images and their pixels") {
  platform::ScreenScaleScope scale(1.0);
  auto s = MapCard();
  struct Case {
    uint64_t position;
    int key;
    const char* picture;
  };
  // Positions are bit masks: 1 top, 2 middle, 4 bottom, and 5 is a card standing alone. The
  // expected keys fit 4 plus 1 for top plus 2 for bottom, so 5 gives 4+1+2=7.
  const Case cases[] = {
      {5, 7, "card_alone.png"},
      {1, 5, "card_top.png"},
      {2, 4, "card_middle.png"},
      {4, 6, "card_bottom.png"},
  };
  for (const auto& c : cases) {
    CAPTURE(c.position);
    // Position 2 sets neither flag, which is what marks the middle piece in the checks below.
    const bool top = c.position & 1, bottom = c.position & 4;
    CHECK(KRVx_VNTCollectionViewStyleController::backgroundCacheKey(true, false, top, bottom,
                                                                    false) == c.key);
    auto image = KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
        *s, c.position, IndexPath::forItem(0, 0), KRVx_VNTElementKindItem);
    REQUIRE(image);
    CHECK(image->size() == platform::Size{44, 44});
    // The cap insets are half of each 44-pixel side.
    CHECK(image->capInsets() == EdgeInsets{22, 22, 22, 22});
    // A different item at the same position yields the very same pointer, so images are cached by
    // key and not per index path.
    CHECK(KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
              *s, c.position, IndexPath::forItem(3, 0), KRVx_VNTElementKindItem) == image);
    CheckAgainstPicture(*image, c.picture);
    // The fill is opaque white in the middle; the shadow falls below the card, not above it.
    CHECK(image->rgbaAt(22, 22) == 0xFFFFFFFF);
    if (top && bottom) {
      // Compares the centre column on the bottom and top rows, where the {0, 1} shadow offset from
      // MapCard separates the two sides.
      CHECK(Channel(image->rgbaAt(22, 43), 0) > Channel(image->rgbaAt(22, 0), 0));
      CHECK(Channel(image->rgbaAt(0, 0), 0) < 8);  // outside the rounded corner
    }
    if (!top && !bottom) {  // a middle piece: fill and shadow run past the top and bottom
      // A middle piece has no rounded ends, so its top and bottom edges stay fully filled.
      CHECK(Channel(image->rgbaAt(22, 0), 0) == 255);
      CHECK(Channel(image->rgbaAt(22, 43), 0) == 255);
    }
  }
  // Four keys were drawn, yet the count is 1, so it counts cache tables rather than single images.
  CHECK(s->cellBackgroundCacheCount() == 1);  // one colour, one table
}

TEST_CASE("Plain cells, no shadow and styles of 1 draw as their rules say") {
  platform::ScreenScaleScope scale(1.0);
  auto s = MapCard();
  // Style 0 draws plain cells with no card.
  s->setCellStyle(0);
  auto plain = KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
      *s, 1, IndexPath::forItem(0, 0), KRVx_VNTElementKindItem);
  REQUIRE(plain);
  // Key 0 whatever the position: one filled square with no border or shadow.
  CHECK(KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
            *s, 4, IndexPath::forItem(1, 0), KRVx_VNTElementKindItem) == plain);
  // The corners and edge midpoints are all opaque white, which rules out rounding, a border and a
  // shadow.
  for (auto [x, y] : {std::pair{0, 0}, {43, 43}, {22, 0}, {0, 22}}) {
    CHECK(plain->rgbaAt(x, y) == 0xFFFFFFFF);
  }

  s->setCellStyle(2);
  // A shadow width of 0 turns the shadow off even for a card standing alone.
  s->setShadowWidth(0);
  CHECK_FALSE(s->drawShadowForCell(true, false, false));
  auto flat = KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
      *s, 5, IndexPath::forItem(0, 0), KRVx_VNTElementKindItem);
  REQUIRE(flat);
  // Without the shadow inset the card reaches the image's sides; nothing lies below it.
  CHECK(Channel(flat->rgbaAt(2, 22), 0) > 200);
  CHECK(Channel(flat->rgbaAt(22, 43), 0) > 200);
  // Without a shadow the piece needs no room outside the cell, unlike the {1, 2, 0, 2} seen later
  // with a shadow width of 2.
  CHECK(s->backgroundImageViewOutsetsForCell(0, 5) == EdgeInsets{});

  s->setShadowWidth(2);
  // Section item style 1 removes the item background but leaves the header, footer and decoration
  // kinds drawn.
  s->setSectionItemStyle(1);
  const auto image = [&](uint64_t kind) {
    return KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
        *s, 5, IndexPath::forItem(0, 0), kind);
  };
  CHECK(image(KRVx_VNTElementKindItem) == nullptr);
  CHECK(image(KRVx_VNTElementKindHeader) != nullptr);
  CHECK(image(KRVx_VNTElementKindFooter) != nullptr);
  CHECK(image(KRVx_VNTElementKindDecoration) != nullptr);
  s->setSectionItemStyle(0);
  // Header style 1 removes both the header background and its divider.
  s->setSectionHeaderStyle(1);
  CHECK(image(KRVx_VNTElementKindHeader) == nullptr);
  CHECK_FALSE(s->allowDividerAtIndexPath(IndexPath::forItem(0, 0), 1, KRVx_VNTElementKindHeader));

  // A grid with grouped cells: only the grid background draws; cards only without padding.
  s->setSectionHeaderStyle(0);
  // Layout type 1 is the grid layout used for the column counts below.
  s->setCellLayoutType(1);
  s->setCellStyle(1);
  CHECK(image(KRVx_VNTElementKindItem) == nullptr);
  CHECK(image(KRVx_VNTElementKindDecoration) != nullptr);
  s->setCellStyle(2);
  CHECK(image(KRVx_VNTElementKindItem) != nullptr);
  s->setGridPadding(0);
  CHECK(image(KRVx_VNTElementKindItem) == nullptr);
}

TEST_CASE("Drawing setters empty the caches only on a change, and a change is pending until laid out") {
  platform::ScreenScaleScope scale(1.0);
  auto s = MapCard();
  // Clears the pending flag so the checks below see only changes made after this line.
  s->setShouldInvalidateLayout(false);
  CHECK(s->isEqual(s.get()));
  // Draws one image so that the cache has an entry to keep or lose.
  KRVx_VNTCollectionViewStyleController::cellBackgroundImage(*s, 5, IndexPath(), 3);
  // Setting the radius to the value it already has keeps the cache and leaves no change pending.
  s->setBorderRadius(2);
  CHECK(s->cellBackgroundCacheCount() == 1);
  CHECK_FALSE(s->shouldInvalidateLayout());
  s->setCellDividerStyle(4);  // dividers invalidate but keep the images
  CHECK(s->cellBackgroundCacheCount() == 1);
  CHECK(s->shouldInvalidateLayout());
  // Once a change is pending, the controller no longer compares equal to itself.
  CHECK_FALSE(s->isEqual(s.get()));
  s->setShouldInvalidateLayout(false);
  s->setBorderRadius(3);
  CHECK(s->cellBackgroundCacheCount() == 0);
  CHECK(s->shouldInvalidateLayout());
  auto other = MapCard();
  other->setShouldInvalidateLayout(false);
  // The two controllers now differ in divider style and border radius.
  CHECK_FALSE(other->isEqual(s.get()));

  // A column count below 1 is kept at 1.
  s->setGridColumnCount(0);
  CHECK(s->gridColumnCount() == 1);
  s->setGridColumnCount(-3);
  CHECK(s->gridColumnCount() == 1);
  s->setCellLayoutType(1);
  // No collection view: width 0 less the card's sides, over one column rather than none.
  CHECK(s->cellWidthAtSectionIndex(0) == -16);
}

TEST_CASE("Divider insets, section insets, outsets and divider rules") {
  platform::ScreenScaleScope scale(1.0);
  auto s = MapCard();
  struct InsetCase {
    uint64_t mask;
    EdgeInsets dividerInsets;
    EdgeInsets expected;
  };
  // With no divider insets, mask 1 gives a left inset of 72, mask 2 a right inset of 16, and mask
  // 3 gives 16 on both sides rather than 72. Any divider insets set replace these values.
  const InsetCase insets[] = {
      {0, {}, {}},
      {1, {}, {0, 72, 0, 0}},
      {2, {}, {0, 0, 0, 16}},
      {3, {}, {0, 16, 0, 16}},
      {1, {0, 40, 0, 0}, {0, 40, 0, 0}},
      {3, {0, 40, 0, 10}, {0, 40, 0, 10}},
  };
  for (const auto& c : insets) {
    CAPTURE(c.mask);
    s->setCellDividerInsets(c.dividerInsets);
    CHECK(s->edgeInsetsForCellDividerStyleInsets(c.mask) == c.expected);
  }
  s->setCellDividerInsets({});

  // Outsets at scale 1: 1 above and below, 2 at the sides of a card.
  CHECK(s->backgroundImageViewOutsetsForCell(0, 1) == EdgeInsets{1, 2, 0, 2});
  CHECK(s->backgroundImageViewOutsetsForCell(0, 2) == EdgeInsets{0, 2, 0, 2});
  CHECK(s->backgroundImageViewOutsetsForCell(0, 4) == EdgeInsets{0, 2, 1, 2});

  // Divider rules without a collection view (no items): by style, position and kind.
  struct RuleCase {
    uint64_t style;
    uint64_t position;
    uint64_t kind;
    bool expected;
  };
  // Across these rules, footers never get a divider and bottom items (position 4) get none with
  // styles 2 or 5. Middle items get one with styles 0, 2 and 5 but not with 6 or 7, and headers
  // get one with style 3 but not style 2.
  const RuleCase rules[] = {
      {0, 2, KRVx_VNTElementKindFooter, false},  {2, 1, KRVx_VNTElementKindHeader, false},
      {2, 2, KRVx_VNTElementKindItem, true},     {2, 4, KRVx_VNTElementKindItem, false},
      {0, 2, KRVx_VNTElementKindItem, true},     {5, 4, KRVx_VNTElementKindItem, false},
      {5, 2, KRVx_VNTElementKindItem, true},     {7, 2, KRVx_VNTElementKindItem, false},
      {6, 2, KRVx_VNTElementKindItem, false},    {3, 2, KRVx_VNTElementKindHeader, true},
  };
  for (const auto& c : rules) {
    CAPTURE(c.style);
    CAPTURE(c.position);
    CAPTURE(c.kind);
    s->setCellDividerStyle(c.style);
    CHECK(s->allowDividerAtIndexPath(IndexPath::forItem(0, 0), c.position, c.kind) == c.expected);
  }
  s->setCellDividerStyle(2);
  s->setCellDividerStyleInsets(1);
  auto line = KRVx_VNTCollectionViewStyleController::dividerLine(
      s.get(), platform::Rect(0, 0, 320, 44), 2, IndexPath::forItem(0, 0), KRVx_VNTElementKindItem);
  REQUIRE(line);
  // The line sits on the cell's last pixel row (44-1=43) and starts at the mask-1 left inset of
  // 72, so its width is 320-72=248.
  CHECK(line->frame() == platform::Rect(72, 43, 248, 1));
  // Position 4 with style 2 allows no divider, so no line is made.
  CHECK(KRVx_VNTCollectionViewStyleController::dividerLine(
            s.get(), platform::Rect(0, 0, 320, 44), 4, IndexPath(), KRVx_VNTElementKindItem) ==
        nullptr);
}

// Three sections of two items each; the cells are dequeued under the "cell" identifier registered
// in the test.
class Sections : public platform::CollectionViewDataSource {
 public:
  int64_t numberOfSectionsInCollectionView(platform::CollectionView&) override { return 3; }
  int64_t numberOfItemsInSection(platform::CollectionView&, int64_t) override { return 2; }
  std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(
      platform::CollectionView& view, const IndexPath& path) override {
    return view.dequeueReusableCell("cell", path);
  }
};

class InlayDelegate : public VNTCollectionViewStyleDelegate {
 public:
  // Only section 2 overrides the cell style; the other sections fall back to the controller's own
  // style.
  std::optional<uint64_t> cellStyleForSection(int64_t section) override {
    return section == 2 ? std::optional<uint64_t>(1) : std::nullopt;
  }
  void didApplyInlayToItemAtIndexPaths(const std::vector<IndexPath>& paths) override {
    // Records only the first path of each call, so a call that covers several items shows up as a
    // single event.
    events.push_back("apply " + std::to_string(paths.at(0).item));
  }
  void didRemoveInlayFromItemAtIndexPaths(const std::vector<IndexPath>& paths) override {
    events.push_back("remove " + std::to_string(paths.at(0).item));
  }
  std::vector<std::string> events;
};

TEST_CASE("Section insets, cell widths and inlays on a collection view") {
  // Manual time lets settle advance the clock by exactly half a second, so animation completions
  // come at a known point.
  platform::ManualTimeScope time;
  auto view = KRVx_VNTCollectionView::create(platform::Rect(0, 0, 320, 480),
                                             std::make_shared<platform::CollectionViewFlowLayout>());
  auto source = std::make_shared<Sections>();
  view->registerCellClass("cell", [] {
    return platform::View::make<platform::CollectionViewCell>(platform::Rect());
  });
  view->setDataSource(source);
  view->layoutIfNeeded();
  auto s = KRVx_VNTCollectionViewStyleController::initWithCollectionView(view);
  CHECK(view->backgroundColor() == Color{1, 1, 1, 1});
  auto delegate = std::make_shared<InlayDelegate>();
  s->setDelegate(delegate);
  s->setCellStyle(2);
  // The first section gets 8 above, the last gets 8 below, and the sections between them get 4 at
  // both ends; the sides are 8 each.
  CHECK(s->insetsAtSectionIndex(0) == EdgeInsets{8, 8, 4, 8});
  CHECK(s->insetsAtSectionIndex(1) == EdgeInsets{4, 8, 4, 8});
  // Section 2 has no side insets because the delegate gives it style 1.
  CHECK(s->insetsAtSectionIndex(2) == EdgeInsets{4, 0, 8, 0});  // grouped by the delegate
  CHECK(s->cellWidthAtSectionIndex(1) == 304);
  s->setCellLayoutType(1);
  s->setGridColumnCount(3);
  // Three columns share 304 points less two 4-point gaps: (304-8)/3 is about 98.67.
  CHECK(s->cellWidthAtSectionIndex(1) == doctest::Approx((304 - 2 * 4) / 3.0));

  // Advances time and drains the main run loop, so delegate callbacks from animated inlay changes
  // have arrived before the checks.
  const auto settle = [&] {
    time.advanceSeconds(0.5);
    platform::RunLoop::main()->runUntilIdle();
  };
  s->applyInlayToItemAtIndexPath(IndexPath::forItem(0, 0), true);
  settle();
  CHECK(delegate->events.empty());  // inlays not allowed
  CHECK_FALSE(s->isItemInlaidAtIndexPath(IndexPath::forItem(0, 0)));

  s->setAllowsItemInlay(true);
  s->applyInlayToItemAtIndexPath(IndexPath::forItem(0, 0), true);
  settle();
  // With only one inlay allowed, inlaying item 1 first removes item 0, which gives the apply 0,
  // remove 0, apply 1 order.
  s->applyInlayToItemAtIndexPath(IndexPath::forItem(1, 0), true);
  settle();
  CHECK(delegate->events == std::vector<std::string>{"apply 0", "remove 0", "apply 1"});
  CHECK(s->indexPathsForInlaidItems() == std::vector<IndexPath>{IndexPath::forItem(1, 0)});

  s->setAllowsMultipleItemInlays(true);
  // Item 0 of section 1 is inlaid alongside item 1 of section 0.
  s->applyInlayToItemAtIndexPath(IndexPath::forItem(0, 1), true);
  settle();
  CHECK(s->indexPathsForInlaidItems().size() == 2);
  delegate->events.clear();
  // Both inlays are removed in a single delegate call, so only one event is recorded.
  s->removeInlayFromAllItemsAnimated(true);
  settle();
  CHECK(s->indexPathsForInlaidItems().empty());
  CHECK(delegate->events == std::vector<std::string>{"remove 1"});  // the first of the copy
}

}  // namespace
