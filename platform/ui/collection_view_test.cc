/*
 * Tests the collection view with its flow layout through a Fixture: a 320x480 window holding a
 * collection view whose data source and delegate are one Items object, with cell, header and
 * footer classes registered and one layout pass done. Each test then scrolls, taps or drags
 * through TouchInjector, runs batch updates or swaps layouts, with ManualTimeScope and Elapse
 * advancing time for animations. Results are read from cell tags, frames, recorded delegate calls,
 * presentation layers mid-animation and the count of views created.
 */
#include "platform/ui/collection_view.h"

#include <doctest/doctest.h>

#include <set>

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/collection_view_flow_layout.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// Reuse identifier of the cell class; registration and dequeue must use the same string.
constexpr char kCell[] = "cell";
// One reuse identifier serves both the header and the footer kind.
constexpr char kHeader[] = "header";

// Sections of plain items, counted by the test; cells are made through the registration.
class Items : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  explicit Items(std::vector<int64_t> counts) : counts(std::move(counts)) {}

  int64_t numberOfSectionsInCollectionView(CollectionView&) override {
    return static_cast<int64_t>(counts.size());
  }
  int64_t numberOfItemsInSection(CollectionView&, int64_t section) override {
    // Counts are read per section on each query, so a test changes them before reloadData or
    // inside a batch update.
    return counts[static_cast<size_t>(section)];
  }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                             const IndexPath& path) override {
    auto cell = view.dequeueReusableCell(kCell, path);
    // The tag encodes the path: item 6 of section 0 is 6, item 0 of section 1 is 10000.
    cell->setTag(path.section * 10000 + path.item);
    return cell;
  }
  std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(
      CollectionView& view, const std::string& kind, const IndexPath& path) override {
    return view.dequeueReusableSupplementaryView(kind, kHeader, path);
  }

  bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override {
    calls.push_back("should " + Name(path));
    // The call is recorded even when refused, so a refused tap shows as a should call with no
    // select after it.
    return !refused.contains(path);
  }
  void didSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override {
    calls.push_back("select " + Name(path));
  }
  void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& path) override {
    calls.push_back("deselect " + Name(path));
  }
  std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                             const IndexPath& path) override {
    auto found = sizes.find(path);
    // No entry gives nullopt, and such items take the layout's item size, as the placement test
    // shows with one 90x50 item among 100x30 ones.
    if (found == sizes.end()) return std::nullopt;
    return found->second;
  }

  static std::string Name(const IndexPath& path) {
    return std::to_string(path.section) + "." + std::to_string(path.item);
  }

  // Counts scroll notifications, so a test can check that a drag reached the delegate.
  void scrollViewDidScroll(ScrollView&) override { ++scrolls; }

  std::vector<int64_t> counts;
  int scrolls = 0;
  std::set<IndexPath> refused;
  std::map<IndexPath, Size> sizes;
  std::vector<std::string> calls;
};

struct Fixture {
  explicit Fixture(std::vector<int64_t> counts, std::shared_ptr<CollectionViewFlowLayout> flow =
                                                     std::make_shared<CollectionViewFlowLayout>())
      : items(std::make_shared<Items>(std::move(counts))), layout(std::move(flow)) {
    window = Window::create(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    // Same frame as the window, so the visible rectangle is 320x480 at offset 0.
    view = CollectionView::create(Rect(0, 0, 320, 480), layout);
    view->registerCellClass(kCell, [] { return View::make<CollectionViewCell>(Rect()); });
    // Header and footer kinds share one reuse identifier and view class.
    for (const char* kind : {kCollectionElementKindSectionHeader, kCollectionElementKindSectionFooter}) {
      view->registerSupplementaryViewClass(kind, kHeader,
                                           [] { return View::make<CollectionReusableView>(Rect()); });
    }
    view->setDataSource(items);
    view->setDelegate(items);
    window->addSubview(view);
    // A first layout pass, so cells exist before any test query.
    view->layoutIfNeeded();
  }

  std::set<int64_t> visibleTags() const {
    std::set<int64_t> tags;
    for (const auto& cell : view->visibleCells()) tags.insert(cell->tag());
    return tags;
  }

  std::shared_ptr<Items> items;
  std::shared_ptr<CollectionViewFlowLayout> layout;
  std::shared_ptr<Window> window;
  std::shared_ptr<CollectionView> view;
};

using testing::Elapse;

TEST_CASE("A drag scrolls the items within the content and the delegate hears it") {
  ManualTimeScope time(1'700'000'000.0, 300.0);
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->setItemSize({320, 40});
  flow->setMinimumLineSpacing(0);
  Fixture f({30}, flow);
  TouchInjector fingers(f.window);
  fingers.drag({160, 400}, {160, 100}, 0.3, 6, false);
  fingers.wait(0.3);
  fingers.up(0);
  // 300 points of finger less the 50 the pan needed to start.
  CHECK(f.view->contentOffset().y == doctest::Approx(250));
  CHECK(f.items->scrolls > 0);
  f.view->layoutIfNeeded();
  // At offset 250, row 6 spans 240 to 280 and shows; row 5 ends at 240, above the visible top.
  CHECK(f.visibleTags().count(6));
  CHECK_FALSE(f.visibleTags().count(5));
  // No selection came of the drag.
  CHECK(f.items->calls.empty());
  // 30 rows of 40 points: the content ends at 1200, 720 below the top of the last screen.
  f.view->setContentOffset({0, 600});
  // A 400-point drag from offset 600 would pass the end; after release the offset settles at the
  // maximum, 720.
  fingers.drag({160, 400}, {160, 0}, 0.4, 8, false);
  fingers.wait(0.3);
  fingers.up(0);
  CHECK(f.view->contentOffset().y == 720);
}

TEST_CASE("A thousand items make cells for the visible rows only and reuse them while scrolling") {
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->setItemSize({150, 40});
  flow->setMinimumLineSpacing(0);
  flow->setMinimumInteritemSpacing(20);
  // Two items of 150 with 20 between fill the 320 width exactly.
  Fixture f({1000}, flow);
  // Two items a row, twelve rows of 40 points in 480.
  CHECK(f.view->contentSize() == Size{320, 500 * 40});
  CHECK(f.view->visibleCells().size() == 24);
  // Only the 24 visible cells are made at first; none are made for off-screen items.
  CHECK(f.view->createdViewCount() == 24);
  // Item 1 sits after item 0 and the 20-point gap, at x 170.
  CHECK(f.view->cellForItemAtIndexPath(IndexPath::forItem(1, 0))->frame() == Rect(170, 0, 150, 40));

  for (double offset : {10.0, 2000.0, 19500.0, 0.0}) {
    CAPTURE(offset);
    f.view->setContentOffset({0, offset});
    f.view->layoutIfNeeded();
    std::set<int64_t> expected;
    const int64_t firstRow = static_cast<int64_t>(offset / 40);
    // Partly shown rows count: adding 39.999 rounds the bottom edge up to a row, so offset 10
    // gives rows 0 to 12 (26 cells) and offset 0 rows 0 to 11; 500 caps at the last row.
    const int64_t endRow = std::min<int64_t>(500, static_cast<int64_t>((offset + 480 + 39.999) / 40));
    for (int64_t row = firstRow; row < endRow; ++row) {
      expected.insert(2 * row);
      expected.insert(2 * row + 1);
    }
    CHECK(f.visibleTags() == expected);
    // Reused cells stay subviews of the collection view.
    for (const auto& cell : f.view->visibleCells()) CHECK(cell->superview() == f.view);
  }
  // Every scroll drew from the reuse queue: at most one extra row was ever made.
  CHECK(f.view->createdViewCount() == 26);
}

TEST_CASE("The flow layout places headers, rows and footers with insets and spacings") {
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->setItemSize({100, 30});
  // Insets read top 5, left 10, bottom 7, right 10, as the frames below show.
  flow->setSectionInset({5, 10, 7, 10});
  flow->setMinimumLineSpacing(4);
  flow->setMinimumInteritemSpacing(8);
  flow->setHeaderReferenceSize({0, 20});
  flow->setFooterReferenceSize({0, 12});
  Fixture f({4, 0}, flow);
  // Only item 1 gets its own size; the rest take the 100x30 item size.
  f.items->sizes[IndexPath::forItem(1, 0)] = {90, 50};  // a taller item sets its row's height
  // Reloads so that the next layout pass sees the new size.
  f.view->reloadData();
  f.view->layoutIfNeeded();
  struct Case {
    IndexPath path;
    Rect frame;
  };
  // Width 300 inside the insets: two items of 100 and 90 fit with 8 between, a third does not.
  const Case items[] = {
      {IndexPath::forItem(0, 0), Rect(10, 35, 100, 30)},
      {IndexPath::forItem(1, 0), Rect(118, 25, 90, 50)},
      {IndexPath::forItem(2, 0), Rect(10, 79, 100, 30)},
      {IndexPath::forItem(3, 0), Rect(118, 79, 100, 30)},
  };
  // Header 0 to 20 plus top inset 5 starts row one at 25, 50 tall from item 1; item 0 is centred
  // in it at 25 + (50 - 30) / 2 = 35. Row two starts at 25 + 50 + 4 = 79.
  for (const auto& c : items) {
    CAPTURE(Items::Name(c.path));
    CHECK(f.view->layoutAttributesForItemAtIndexPath(c.path)->frame() == c.frame);
  }
  const auto header = f.layout->layoutAttributesForSupplementaryViewOfKind(
      kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0));
  // Headers span the full width and ignore the side insets; only the reference height 20 is used.
  CHECK(header->frame() == Rect(0, 0, 320, 20));
  // Row two ends at 109, and the bottom inset of 7 puts the footer at 116, ending at 128.
  CHECK(f.layout->layoutAttributesForSupplementaryViewOfKind(kCollectionElementKindSectionFooter,
                                                             IndexPath::forItem(0, 0))
            ->frame() == Rect(0, 116, 320, 12));
  // The empty section still has its header, insets and footer.
  CHECK(f.layout->layoutAttributesForSupplementaryViewOfKind(kCollectionElementKindSectionHeader,
                                                             IndexPath::forItem(0, 1))
            ->frame() == Rect(0, 128, 320, 20));
  // Section 1 adds header 20, insets 5 and 7, and footer 12 after section 0's 128.
  CHECK(f.view->contentSize().height == 128 + 20 + 12 + 12);
  // The empty section's footer exists as a view, not only as attributes.
  CHECK(f.view->supplementaryViewForElementKind(kCollectionElementKindSectionFooter,
                                                IndexPath::forItem(0, 1)) != nullptr);
  // Section 0 has four items, so item 4 has no attributes.
  CHECK(f.layout->layoutAttributesForItemAtIndexPath(IndexPath::forItem(4, 0)) == nullptr);
}

TEST_CASE("Layout attributes copy every field and compare by class and value") {
  auto a = CollectionViewLayoutAttributes::forSupplementaryView("kind", IndexPath::forItem(2, 1));
  a->setFrame(Rect(1, 2, 30, 40));
  a->setAlpha(0.5);
  a->setZIndex(3);
  a->setHidden(true);
  a->setTransform(AffineTransform::translation(0, -20));
  // copy keeps every field, including the supplementary category and kind.
  auto b = a->copy();
  // A new object by pointer, yet equal by value below.
  CHECK(b != a);
  CHECK(b->isEqual(*a));
  CHECK(b->representedElementKind() == "kind");
  CHECK(b->representedElementCategory() == CollectionElementCategory::kSupplementaryView);
  // setSize keeps the centre, so the centres still match while the frames differ.
  b->setSize({10, 10});
  CHECK(b->center() == a->center());
  CHECK_FALSE(b->isEqual(*a));
  struct Sub : CollectionViewLayoutAttributes {};
  // Sub carries the same base fields as a but is another class.
  auto c = CollectionViewLayoutAttributes::forSupplementaryView<Sub>("kind", IndexPath::forItem(2, 1));
  c->setFrame(a->frame());
  c->setAlpha(0.5);
  c->setZIndex(3);
  c->setHidden(true);
  c->setTransform(a->transform());
  CHECK_FALSE(c->isEqual(*a));  // same values, another class
}

// Records the update items and slides every appearing and disappearing cell by 100 points.
class RecordingLayout : public CollectionViewFlowLayout {
 public:
  void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& items) override {
    // Keeps a copy of the items for the checks below.
    seen = items;
  }
  CollectionViewLayoutAttributes::Ptr initialLayoutAttributesForAppearingItemAtIndexPath(
      const IndexPath& path) const override {
    // The base fades elements named by the update; the translation is added on top of that.
    auto attributes = CollectionViewFlowLayout::initialLayoutAttributesForAppearingItemAtIndexPath(path);
    attributes->setTransform(AffineTransform::translation(100, 0));
    return attributes;
  }
  CollectionViewLayoutAttributes::Ptr finalLayoutAttributesForDisappearingItemAtIndexPath(
      const IndexPath& path) const override {
    auto attributes = CollectionViewFlowLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(path);
    attributes->setTransform(AffineTransform::translation(-100, 0));
    return attributes;
  }
  std::vector<CollectionViewUpdateItem> seen;
};

TEST_CASE("A batch update names deletions before and insertions after and animates both") {
  ManualTimeScope time;
  auto layout = std::make_shared<RecordingLayout>();
  layout->setItemSize({320, 40});
  layout->setMinimumLineSpacing(0);
  Fixture f({5}, layout);
  // Selecting item 4 lets the test check that selection follows the item to its new path.
  f.view->selectItemAtIndexPath(IndexPath::forItem(4, 0));
  auto deleted = f.view->cellForItemAtIndexPath(IndexPath::forItem(1, 0));
  auto kept = f.view->cellForItemAtIndexPath(IndexPath::forItem(2, 0));
  bool done = false;
  f.view->performBatchUpdates(
      [&] {
        // Five items less the two deleted leave 3; the inserted section brings 2.
        f.items->counts = {3, 2};
        // Deletions are given by their paths before the update.
        f.view->deleteItemsAtIndexPaths({IndexPath::forItem(1, 0), IndexPath::forItem(3, 0)});
        f.view->insertSections({1});
      },
      [&](bool finished) { done = finished; });
  // Two deletions and one section insert give three update items, in the order named.
  REQUIRE(layout->seen.size() == 3);
  CHECK(layout->seen[0].action == CollectionUpdateAction::kDelete);
  CHECK(layout->seen[0].indexPathBeforeUpdate == IndexPath::forItem(1, 0));
  // A deletion has no path after the update, so it keeps the whole-section default.
  CHECK(layout->seen[0].indexPathAfterUpdate.namesSection());
  CHECK(layout->seen[1].indexPathBeforeUpdate == IndexPath::forItem(3, 0));
  CHECK(layout->seen[2].action == CollectionUpdateAction::kInsert);
  CHECK(layout->seen[2].indexPathAfterUpdate == IndexPath::forSection(1));
  CHECK(layout->seen[2].indexPathBeforeUpdate.namesSection());
  // The update items are cleared once the batch update call returns.
  CHECK(layout->updateItems().empty());

  // Item 2 moved up to item 1 with its view; item 4 became item 2 and kept its selection.
  CHECK(f.view->cellForItemAtIndexPath(IndexPath::forItem(1, 0)) == kept);
  CHECK(f.view->indexPathsForSelectedItems() == std::vector<IndexPath>{IndexPath::forItem(2, 0)});
  auto inserted = f.view->cellForItemAtIndexPath(IndexPath::forItem(0, 1));
  REQUIRE(inserted);
  // Section 0 now has three rows of 40, so the new section starts at 120.
  CHECK(inserted->frame() == Rect(0, 120, 320, 40));

  Elapse(time, 0.15);
  // Half way: the inserted cell slides in from 100 points right and fades in; the deleted one
  // slides out to the left and fades out; the kept one moves up from 80 towards 40.
  const auto presented = [](const std::shared_ptr<CollectionViewCell>& cell) {
    return cell->layer()->presentationLayer();
  };
  CHECK(presented(inserted)->transform().tx > 1);
  CHECK(presented(inserted)->transform().tx < 99);
  CHECK(presented(inserted)->opacity() > 0.01);
  CHECK(presented(inserted)->opacity() < 0.99);
  CHECK(presented(deleted)->transform().tx < -1);
  CHECK(presented(deleted)->opacity() < 0.99);
  // In centres, the kept cell moves from 100 to 60, so mid-animation it lies between.
  CHECK(presented(kept)->position().y < 100);
  CHECK(presented(kept)->position().y > 60);
  // The deleted cell stays a subview until its animation ends.
  CHECK(deleted->superview() == f.view);
  CHECK_FALSE(done);

  // By 0.35 seconds in all, the animation has ended and the completion ran with finished true.
  Elapse(time, 0.2);
  CHECK(done);
  CHECK(deleted->superview() == nullptr);
  CHECK(presented(inserted)->transform().isIdentity());
  CHECK(presented(inserted)->opacity() == 1);
  CHECK(presented(kept)->position().y == 60);

  // A count that does not follow the named changes is refused.
  CHECK_THROWS_AS(f.view->performBatchUpdates([&] {
    f.items->counts = {3, 1};
    f.view->insertItemsAtIndexPaths({IndexPath::forItem(3, 0)});
  }),
                  Exception);
}

TEST_CASE("Taps select through the delegate, one item or several") {
  ManualTimeScope time;
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  // Three 100-point items with 10 between fill 320: columns at 0, 110 and 220, rows at 0 and 110.
  flow->setItemSize({100, 100});
  flow->setMinimumInteritemSpacing(10);
  flow->setMinimumLineSpacing(10);
  Fixture f({6}, flow);
  TouchInjector touches(f.window);
  struct Case {
    Point point;
    std::optional<IndexPath> path;
  };
  const Case points[] = {
      {{50, 50}, IndexPath::forItem(0, 0)},
      {{105, 50}, std::nullopt},  // the spacing between two items
      {{265, 150}, IndexPath::forItem(5, 0)},
      {{50, 400}, std::nullopt},
  };
  // (105, 50) lies in the gap between columns; (265, 150) is column 2 of row 1, item 5; nothing
  // lies below 210.
  for (const auto& c : points) CHECK(f.view->indexPathForItemAtPoint(c.point) == c.path);

  f.items->refused = {IndexPath::forItem(1, 0)};
  touches.tap({50, 50});
  touches.wait(0.5);
  touches.tap({160, 50});  // refused
  touches.wait(0.5);
  touches.tap({50, 160});
  touches.wait(0.5);
  // In single selection, choosing item 3 deselects item 0 before selecting item 3; the refused
  // item 1 brings only its should call.
  CHECK(f.items->calls == std::vector<std::string>{"should 0.0", "select 0.0", "should 0.1",
                                                   "should 0.3", "deselect 0.0", "select 0.3"});
  CHECK(f.view->indexPathsForSelectedItems() == std::vector<IndexPath>{IndexPath::forItem(3, 0)});
  CHECK(f.view->cellForItemAtIndexPath(IndexPath::forItem(3, 0))->isSelected());
  CHECK_FALSE(f.view->cellForItemAtIndexPath(IndexPath::forItem(0, 0))->isSelected());

  f.items->calls.clear();
  f.view->setAllowsMultipleSelection(true);
  touches.tap({50, 50});
  touches.wait(0.5);
  touches.tap({270, 50});
  touches.wait(0.5);
  touches.tap({50, 160});  // a second tap deselects
  touches.wait(0.5);
  // Item 3, still selected from before, is deselected without a should call; with multiple
  // selection items 0 and 2 both stay selected.
  CHECK(f.items->calls == std::vector<std::string>{"should 0.0", "select 0.0", "should 0.2",
                                                   "select 0.2", "deselect 0.3"});
  CHECK(f.view->indexPathsForSelectedItems() ==
        std::vector<IndexPath>{IndexPath::forItem(0, 0), IndexPath::forItem(2, 0)});
  // Scrolled off and back, a cell shows its item's selection again.
  f.view->setContentOffset({0, 300});
  f.view->layoutIfNeeded();
  f.view->setContentOffset({0, 0});
  f.view->layoutIfNeeded();
  CHECK(f.view->cellForItemAtIndexPath(IndexPath::forItem(2, 0))->isSelected());
  CHECK_FALSE(f.view->cellForItemAtIndexPath(IndexPath::forItem(3, 0))->isSelected());
}

TEST_CASE("A new layout takes over at once or animated, and then completes") {
  ManualTimeScope time;
  Fixture f({3});
  auto wide = std::make_shared<CollectionViewFlowLayout>();
  wide->setItemSize({320, 60});
  wide->setMinimumLineSpacing(0);
  auto cell = f.view->cellForItemAtIndexPath(IndexPath::forItem(2, 0));
  int completions = 0;
  // Animated: the swap happens at once and the completion waits for the animation.
  f.view->setCollectionViewLayout(wide, true, [&](bool finished) { completions += finished; });
  // The old layout is detached at once and the new one attached.
  CHECK(f.layout->collectionView() == nullptr);
  CHECK(wide->collectionView() == f.view);
  // The model frame jumps to the new layout at once: item 2 at 2 x 60 = 120.
  CHECK(cell->frame() == Rect(0, 120, 320, 60));
  CHECK(completions == 0);
  Elapse(time, 0.15);
  // The presented centre is still on its way to 150, the new centre.
  CHECK(cell->layer()->presentationLayer()->position().y < 150);
  Elapse(time, 0.2);
  CHECK(completions == 1);
  // Without animation the completion runs before the call returns, hence 2 at once.
  f.view->setCollectionViewLayout(f.layout, false, [&](bool finished) { completions += finished; });
  CHECK(completions == 2);
  CHECK(f.view->cellForItemAtIndexPath(IndexPath::forItem(2, 0))->frame() == Rect(120, 0, 50, 50));
  // An identifier never registered throws rather than returning no cell.
  CHECK_THROWS_AS(f.view->dequeueReusableCell("unknown", IndexPath()), Exception);
}

}  // namespace
}  // namespace platform
