/*
 * Exercises the kit's flow layout through a real collection view backed by a small model, reading
 * whatever attributes the view's current layout returns after each change. Each case builds its
 * view, layout and style controller through one fixture, then changes the controller, the view's
 * editing state or the layout itself. The cases check the ordinal positions of list and grid
 * elements, the grid background, headers and footers narrowed into the card, the editing info bars
 * and bounds invalidation, the staggered appearance, batch-update motions per reload style, the
 * layout update that swaps in a copy, the hiding of dragged and swiped elements, and how the kit's
 * attributes compare.
 */
#include "uikit/collection_view_flow_layout.h"

#include <doctest/doctest.h>

#include <map>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace {

using platform::CollectionViewLayoutAttributes;
using platform::IndexPath;
using platform::Rect;

// A small stand-in for the kit's model: sections with or without header and footer, rows of 44
// points (or grid cells of the style controller's width) and the editing answers.
class StandInModel : public platform::CollectionViewDataSource,
                     public platform::CollectionViewDelegate,
                     public KRVx_VNTCollectionViewModelQueries {
 public:
  // One section's shape: its item count and whether it has a header and a footer; the defaults
  // describe an empty section with neither.
  struct Section {
    int64_t items = 0;
    bool header = false;
    bool footer = false;
  };

  int64_t numberOfSectionsInCollectionView(platform::CollectionView&) override {
    return static_cast<int64_t>(sections.size());
  }
  // The section index is used unchecked, so every section the view asks about must exist in
  // sections.
  int64_t numberOfItemsInSection(platform::CollectionView&, int64_t s) override {
    return sections[static_cast<size_t>(s)].items;
  }
  std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(
      platform::CollectionView& view, const IndexPath& path) override {
    return view.dequeueReusableCell("cell", path);
  }
  std::shared_ptr<platform::CollectionReusableView> viewForSupplementaryElementOfKind(
      platform::CollectionView& view, const std::string& kind, const IndexPath& path) override {
    return view.dequeueReusableSupplementaryView(kind, kind, path);
  }
  std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&,
                                                       platform::CollectionViewLayout&,
                                                       const IndexPath& path) override {
    // With grid layout type 1 each cell takes the controller's column width for its section,
    // floored to whole points, and is 60 high; in every other case it is a 320 by 44 row.
    if (style && style->cellLayoutType() == 1) {
      return platform::Size{std::floor(style->cellWidthAtSectionIndex(path.section)), 60};
    }
    return platform::Size{320, 44};
  }
  std::optional<platform::EdgeInsets> insetForSectionAtIndex(platform::CollectionView&,
                                                             platform::CollectionViewLayout&,
                                                             int64_t s) override {
    // Without a controller sections get no inset; with one, the controller's section insets decide
    // where the card sits, which the card test's 8-point frames depend on.
    return style ? style->insetsAtSectionIndex(s) : platform::EdgeInsets();
  }
  std::optional<platform::Size> referenceSizeForHeaderInSection(platform::CollectionView&,
                                                                platform::CollectionViewLayout&,
                                                                int64_t s) override {
    // A missing header reports zero height, so the flow lays none out; a present one is 30 high.
    // The footer below follows the same rule.
    return platform::Size{320, sections[static_cast<size_t>(s)].header ? 30.0 : 0.0};
  }
  std::optional<platform::Size> referenceSizeForFooterInSection(platform::CollectionView&,
                                                                platform::CollectionViewLayout&,
                                                                int64_t s) override {
    return platform::Size{320, sections[static_cast<size_t>(s)].footer ? 30.0 : 0.0};
  }

  // These answers must agree with the sizes above, because the layout reads them when it works out
  // each element's position in its section.
  bool hasHeaderInSection(int64_t s) const override { return sections[static_cast<size_t>(s)].header; }
  bool hasFooterInSection(int64_t s) const override { return sections[static_cast<size_t>(s)].footer; }
  bool hasItemInSection(int64_t s) const override { return sections[static_cast<size_t>(s)].items > 0; }
  // Item 1 of every section refuses selection while editing, and the positions test reads this as
  // a cell state mask of 2 for that item.
  bool canSelectItemDuringEditingAtIndexPath(const IndexPath& path) const override {
    return path.item != 1;
  }
  // Item 2 cannot move, which shows as a mask of 1; item 0 can do both and gets 3.
  bool canMoveItemAtIndexPath(const IndexPath& path) const override { return path.item != 2; }
  // Every item path, section by section in order; an empty section adds nothing.
  std::vector<IndexPath> allIndexPaths() const override {
    std::vector<IndexPath> paths;
    for (size_t s = 0; s < sections.size(); ++s) {
      for (int64_t i = 0; i < sections[s].items; ++i) {
        paths.push_back(IndexPath::forItem(i, static_cast<int64_t>(s)));
      }
    }
    return paths;
  }

  std::vector<Section> sections;
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> style;
};

// An editing controller with fixed answers that the test sets directly: the section being panned,
// the item being panned and the item being reordered. setEditing does nothing.
class Editing : public KRVx_VNTCollectionViewEditingControlling {
 public:
  int64_t panningSection() const override { return section; }
  std::optional<IndexPath> panningCellIndexPath() const override { return panning; }
  std::optional<IndexPath> reorderableCellIndexPath() const override { return reordered; }
  void setEditing(bool, bool) override {}
  // kNotFound means no section is being panned.
  int64_t section = platform::kNotFound;
  std::optional<IndexPath> panning, reordered;
};

// Wires a 320 by 480 view to the kit layout, registers a plain cell and plain views for the four
// supplementary kinds, shares one style controller between view and model, then lays out once so
// every case starts from computed attributes.
struct LayoutFixture {
  explicit LayoutFixture(std::vector<StandInModel::Section> sections)
      : model(std::make_shared<StandInModel>()) {
    model->sections = std::move(sections);
    layout = KRVx_VNTCollectionViewFlowLayout::create();
    view = KRVx_VNTCollectionView::create(Rect(0, 0, 320, 480), layout);
    // Reuse identifiers equal the kinds ("cell" for items), matching the identifiers the model's
    // dequeue calls pass.
    view->registerCellClass("cell", [] {
      return platform::View::make<platform::CollectionViewCell>(Rect());
    });
    for (const char* kind : {platform::kCollectionElementKindSectionHeader,
                             platform::kCollectionElementKindSectionFooter,
                             KRVx_kVNTCollectionInfoBarKindHeader,
                             KRVx_kVNTCollectionInfoBarKindFooter}) {
      view->registerSupplementaryViewClass(kind, kind, [] {
        return platform::View::make<platform::CollectionReusableView>(Rect());
      });
    }
    style = KRVx_VNTCollectionViewStyleController::initWithCollectionView(view);
    // The model holds the same controller, so its sizes and insets follow each style change a test
    // makes.
    model->style = style;
    view->setStyleController(style);
    view->setDataSource(model);
    view->setDelegate(model);
    view->layoutIfNeeded();
  }

  // Invalidates the view's current layout rather than the fixture's first one, since a style
  // update may have put a copy in its place, then lays out at once.
  void relayout() {
    current()->invalidateLayout();
    view->layoutIfNeeded();
  }
  // The view's layout: unanimated style updates put a copy in place of the first one.
  std::shared_ptr<platform::CollectionViewLayout> current() const {
    return view->collectionViewLayout();
  }
  // Lays out first so pending changes apply; the cast yields null when the layout answers with
  // plain attributes, which the info bar test relies on.
  std::shared_ptr<KRVx_VNTCollectionViewLayoutAttributes> item(int64_t i, int64_t s = 0) const {
    view->layoutIfNeeded();
    return std::dynamic_pointer_cast<KRVx_VNTCollectionViewLayoutAttributes>(
        current()->layoutAttributesForItemAtIndexPath(IndexPath::forItem(i, s)));
  }
  // Supplementary views are addressed by section alone, so the item stays 0.
  std::shared_ptr<KRVx_VNTCollectionViewLayoutAttributes> supplementary(const char* kind,
                                                                        int64_t s = 0) const {
    view->layoutIfNeeded();
    return std::dynamic_pointer_cast<KRVx_VNTCollectionViewLayoutAttributes>(
        current()->layoutAttributesForSupplementaryViewOfKind(kind, IndexPath::forItem(0, s)));
  }
  // Positions of the section's elements as the elements in the whole content hold them.
  std::vector<uint64_t> positions(int64_t section = 0) const {
    std::vector<uint64_t> result;
    view->layoutIfNeeded();
    // The 5000-point rect reaches past every section used here; decoration views (kind 4) are
    // skipped, and the expected vectors assume the header comes first and the footer last.
    for (const auto& a : current()->layoutAttributesForElementsInRect(Rect(0, 0, 320, 5000))) {
      auto kit = std::dynamic_pointer_cast<KRVx_VNTCollectionViewLayoutAttributes>(a);
      if (kit && a->indexPath().section == section && kit->elementKind() != 4) {
        result.push_back(kit->sectionOrdinalPosition());
      }
    }
    return result;
  }

  std::shared_ptr<StandInModel> model;
  std::shared_ptr<KRVx_VNTCollectionViewFlowLayout> layout;
  std::shared_ptr<KRVx_VNTCollectionView> view;
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> style;
};

TEST_CASE("List positions follow headers, footers, their styles, editing and inlays") {
  struct Case {
    const char* name;
    StandInModel::Section section;
    uint64_t headerStyle, footerStyle;
    std::vector<uint64_t> expected;  // header, items, footer in order
  };
  // Worked results: with header and footer of style 0 the items take 2 between the header's 1 and
  // the footer's 4; a style-1 header pulls the first item to 1; a style-1 footer pushes the last
  // item to 4; a single element alone takes 5.
  const Case cases[] = {
      {"header, three items, footer", {3, true, true}, 0, 0, {1, 2, 2, 2, 4}},
      {"header of style 1", {3, true, true}, 1, 0, {1, 1, 2, 2, 4}},
      {"footer of style 1", {3, true, true}, 0, 1, {1, 2, 2, 4, 4}},
      {"a lone item", {1, false, false}, 0, 0, {5}},
      {"a lone header", {0, true, false}, 0, 0, {5}},
      {"three bare items", {3, false, false}, 0, 0, {1, 2, 4}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    LayoutFixture f({c.section});
    f.style->setSectionHeaderStyle(c.headerStyle);
    f.style->setSectionFooterStyle(c.footerStyle);
    CHECK(f.positions() == c.expected);
  }

  // Editing turns every element of the section into 5; the cell state masks are read while editing
  // is still on.
  LayoutFixture f({{3, false, false}});
  f.view->setAllowsEditing(true);
  f.view->setEditing(true);
  CHECK(f.positions() == std::vector<uint64_t>{5, 5, 5});
  // Editing state marks follow the model: item 1 cannot be selected, item 2 cannot move.
  CHECK(f.item(0)->cellStateMask() == 3);
  CHECK(f.item(1)->cellStateMask() == 2);
  CHECK(f.item(2)->cellStateMask() == 1);
  f.view->setEditing(false);
  CHECK(f.item(0)->cellStateMask() == 0);

  // The frame from before the inlay is the reference: an item inlaid without an inlaid neighbour
  // loses 8 points above and 8 below, so its 44 becomes 28 and its top moves 8 lower.
  const Rect before = f.item(1)->frame();
  f.style->setAllowsItemInlay(true);
  f.style->applyInlayToItemAtIndexPath(IndexPath::forItem(1, 0), false);
  CHECK(f.positions() == std::vector<uint64_t>{5, 5, 5});
  const Rect inlaid = f.item(1)->frame();
  CHECK(inlaid.minY() == before.minY() + 8);
  CHECK(inlaid.size.height == before.size.height - 16);
  // Two neighbouring inlays leave 4 points on the side they share.
  f.style->setAllowsMultipleItemInlays(true);
  f.style->applyInlayToItemAtIndexPath(IndexPath::forItem(2, 0), false);
  CHECK(f.item(1)->frame().size.height == before.size.height - 12);
  CHECK(f.item(2)->frame().minY() == f.item(2, 0)->frame().minY());
  CHECK(f.item(2)->frame().minY() == before.maxY() + 4);
}

// Each case switches a one-section list to a grid of cell style 1, relays out, and checks the
// positions and the grid background, a decoration view returned last.
TEST_CASE("Grid positions, the grid background and a column count below 1") {
  struct Case {
    int64_t items, columns;
    std::vector<uint64_t> expected;
  };
  const Case cases[] = {
      {5, 2, {0x401, 0x1001, 0x404, 0x1004, 0x400}},
      {2, 3, {0x401, 0x801}},
      {3, 0, {0x1401, 0x1402, 0x1404}},  // stored as one column
  };
  for (const auto& c : cases) {
    CAPTURE(c.items);
    CAPTURE(c.columns);
    LayoutFixture f({{c.items, false, false}});
    f.style->setCellLayoutType(1);
    f.style->setGridColumnCount(c.columns);
    f.style->setCellStyle(1);
    // Relayout makes the current layout recompute with the grid settings before anything is read.
    f.relayout();
    CHECK(f.positions() == c.expected);
    const auto elements = f.layout->layoutAttributesForElementsInRect(Rect(0, 0, 320, 480));
    const auto decoration = elements.back();
    REQUIRE(decoration->representedElementCategory() ==
            platform::CollectionElementCategory::kDecorationView);
    // The background sits below the cells at z-index -1 and spans exactly the union of the
    // section's item frames, whatever the row count.
    CHECK(decoration->zIndex() == -1);
    Rect all = f.item(0)->frame();
    for (int64_t i = 1; i < c.items; ++i) all = platform::RectUnion(all, f.item(i)->frame());
    CHECK(decoration->frame() == all);
    // The grid background view shows the style controller's background; cells show none.
    auto backgrounds = f.view->visibleDecorationViews();
    REQUIRE(backgrounds.size() == 1);
    auto grid = std::dynamic_pointer_cast<KRVx_VNTCollectionViewGridBackground>(backgrounds[0]);
    REQUIRE(grid);
    CHECK(grid->backgroundImageView()->image() != nullptr);
  }
}

// Cell style 2 gives the sections 8-point insets, which the frames below are built on.
TEST_CASE("Headers and footers sit inside the card") {
  LayoutFixture f({{2, true, true}, {1, true, false}});
  f.style->setCellStyle(2);
  f.relayout();
  const auto header = f.supplementary(platform::kCollectionElementKindSectionHeader);
  // The flow puts the header above the section's 8-point top inset; the layout moves it into
  // the card, narrowed by the 8-point sides.
  CHECK(header->frame() == Rect(8, 8, 304, 30));
  // The first item starts at 38 = 8 + 30, directly under the moved header.
  CHECK(f.item(0)->frame().minY() == 38);
  const auto footer = f.supplementary(platform::kCollectionElementKindSectionFooter);
  // The footer follows the last item without a gap and is narrowed to the same 304 = 320 - 2 × 8.
  CHECK(footer->frame().minY() == f.item(1)->frame().maxY());
  CHECK(footer->frame().size.width == 304);
}

TEST_CASE("While editing the info bars join the elements and every scroll lays out again") {
  LayoutFixture f({{20, false, false}});
  // Outside editing a pure scroll keeps the layout while a width change does not; once editing, a
  // scroll alone invalidates too.
  CHECK_FALSE(f.layout->shouldInvalidateLayoutForBoundsChange(Rect(0, 100, 320, 480)));
  CHECK(f.layout->shouldInvalidateLayoutForBoundsChange(Rect(0, 0, 300, 480)));
  f.view->setAllowsEditing(true);
  f.view->setEditing(true);
  CHECK(f.layout->shouldInvalidateLayoutForBoundsChange(Rect(0, 100, 320, 480)));

  const auto bars = [&] {
    std::map<std::string, CollectionViewLayoutAttributes::Ptr> found;
    for (const auto& a : f.layout->layoutAttributesForElementsInRect(f.view->bounds())) {
      if (a->representedElementCategory() == platform::CollectionElementCategory::kSupplementaryView) {
        found[a->representedElementKind()] = a;
      }
    }
    return found;
  };
  // Editing with nothing selected yields only the header bar: 48 high at the content's top, drawn
  // above the cells at z-index 99.
  auto found = bars();
  REQUIRE(found.contains(KRVx_kVNTCollectionInfoBarKindHeader));
  CHECK_FALSE(found.contains(KRVx_kVNTCollectionInfoBarKindFooter));
  CHECK(found[KRVx_kVNTCollectionInfoBarKindHeader]->frame() == Rect(0, 0, 320, 48));
  CHECK(found[KRVx_kVNTCollectionInfoBarKindHeader]->zIndex() == 99);

  // Selecting an item brings in the footer bar; with the offset at 100 it sits at the visible
  // area's bottom, 100 + 480 - 48 = 532.
  f.view->selectItemAtIndexPath(IndexPath::forItem(3, 0));
  f.view->setContentOffset({0, 100});
  f.view->layoutIfNeeded();
  found = bars();
  REQUIRE(found.contains(KRVx_kVNTCollectionInfoBarKindFooter));
  CHECK(found[KRVx_kVNTCollectionInfoBarKindFooter]->frame() == Rect(0, 532, 320, 48));
  CHECK(found[KRVx_kVNTCollectionInfoBarKindFooter]->zIndex() == 99);
  CHECK(found[KRVx_kVNTCollectionInfoBarKindHeader]->frame().minY() == 0);  // top of the content
  // Pulled down past the top, the header bar follows the visible area's top edge.
  f.view->setContentOffset({0, -30});
  CHECK(f.supplementary(KRVx_kVNTCollectionInfoBarKindHeader) == nullptr);  // plain attributes
  // Asked for its attributes directly, the header bar starts at -30, the visible top, instead of
  // 0.
  CHECK(f.layout->layoutAttributesForSupplementaryViewOfKind(KRVx_kVNTCollectionInfoBarKindHeader,
                                                             IndexPath())
            ->frame()
            .minY() == -30);
  // The footer bar's view is still on screen after the pull, looked up under item path 0.0.
  CHECK(f.view->supplementaryViewForElementKind(KRVx_kVNTCollectionInfoBarKindFooter,
                                                IndexPath::forItem(0, 0)) != nullptr);
}

TEST_CASE("The appearance staggers ten items and starts them 20 points lower") {
  // Time moves only when the test advances it, so the end of the appearance animation is reached
  // only through advanceSeconds.
  platform::ManualTimeScope time;
  LayoutFixture f({{10, false, false}});
  f.style->setShouldAnimateCellsOnAppearance(true);
  const auto elements = f.layout->layoutAttributesForElementsInRect(Rect(0, 0, 320, 480));
  // Ten rows of 44 fit in the 480-point rect, so all ten come back in order. Item k waits 0.03 × k
  // seconds and starts 20 points below its place: item 3 waits 0.09 s and starts at y 152.
  REQUIRE(elements.size() == 10);
  for (size_t k = 0; k < elements.size(); ++k) {
    CAPTURE(k);
    auto kit = std::dynamic_pointer_cast<KRVx_VNTCollectionViewLayoutAttributes>(elements[k]);
    CHECK(kit->animateCellsOnAppearanceDelay() == doctest::Approx(0.03 * k));
    CHECK(kit->frame().minY() == 44.0 * k + 20);
  }
  // The second pass is scheduled on the main queue: it ends the offset, and the flags clear
  // once its animation is over.
  platform::RunLoop::main()->runUntilIdle();
  CHECK_FALSE(f.style->willAnimateCellsOnAppearance());
  CHECK(f.style->shouldAnimateCellsOnAppearance());
  // After the second pass item 3 is back at 132 = 3 × 44, while the should-flag remains set until
  // the animation has run out.
  CHECK(f.item(3)->frame().minY() == 132);
  time.advanceSeconds(1);
  platform::RunLoop::main()->runUntilIdle();
  CHECK_FALSE(f.style->shouldAnimateCellsOnAppearance());
}

TEST_CASE("Batch updates slide inserted and deleted sections and fade reloads in style 1 only") {
  LayoutFixture f({{2, true, false}, {2, false, false}});
  using platform::CollectionUpdateAction;
  // One batch: section 0 inserted, item 1.1 reloaded, item 0.1 deleted.
  const std::vector<platform::CollectionViewUpdateItem> items = {
      {CollectionUpdateAction::kInsert, IndexPath::forSection(platform::kNotFound),
       IndexPath::forSection(0)},
      {CollectionUpdateAction::kReload, IndexPath::forItem(1, 1), IndexPath::forItem(1, 1)},
      {CollectionUpdateAction::kDelete, IndexPath::forItem(0, 1),
       IndexPath::forSection(platform::kNotFound)},
  };
  for (uint64_t reloadStyle : {0u, 1u}) {
    CAPTURE(reloadStyle);
    f.layout->setReloadStyle(reloadStyle);
    // Preparing records the update sets that the initial and final attribute calls read until
    // finalize clears them.
    f.layout->prepareForCollectionViewUpdates(items);
    auto item = f.layout->initialLayoutAttributesForAppearingItemAtIndexPath(IndexPath::forItem(1, 0));
    // Slides are the same in both reload styles: inserted elements start half their height higher,
    // -22 for a 44-point row and -15 for the 30-point header, and the deleted item leaves the same
    // way.
    CHECK(item->transform() == platform::AffineTransform::translation(0, -22));
    auto header = f.layout->initialLayoutAttributesForAppearingSupplementaryElementOfKind(
        platform::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0));
    CHECK(header->transform() == platform::AffineTransform::translation(0, -15));
    auto reloaded = f.layout->initialLayoutAttributesForAppearingItemAtIndexPath(IndexPath::forItem(1, 1));
    // A reloaded item never moves; it fades out and back in only under reload style 1.
    CHECK(reloaded->transform().isIdentity());
    CHECK(reloaded->alpha() == (reloadStyle == 1 ? 0 : 1));
    CHECK(f.layout->finalLayoutAttributesForDisappearingItemAtIndexPath(IndexPath::forItem(1, 1))
              ->alpha() == (reloadStyle == 1 ? 0 : 1));
    auto deleted = f.layout->finalLayoutAttributesForDisappearingItemAtIndexPath(IndexPath::forItem(0, 1));
    CHECK(deleted->transform() == platform::AffineTransform::translation(0, -22));
    // Finalizing drops the recorded sets, so the same paths get unchanged attributes afterwards.
    f.layout->finalizeCollectionViewUpdates();
    // Outside an update nothing slides and nothing fades.
    auto after = f.layout->initialLayoutAttributesForAppearingItemAtIndexPath(IndexPath::forItem(1, 1));
    CHECK(after->alpha() == 1);
    CHECK(after->transform().isIdentity());
  }
}

TEST_CASE("A layout update copies a kit layout and leaves any other alone") {
  LayoutFixture f({{3, false, false}});
  // The original gets reload style 1 and a 10 by 10 item size, so the checks below can tell which
  // settings the copy keeps.
  f.layout->setReloadStyle(1);
  f.layout->setItemSize({10, 10});
  int completions = 0;
  std::shared_ptr<KRVx_VNTCollectionViewFlowLayout> seen;
  KRVx_VNTCollectionViewFlowLayout::updateLayout(
      f.layout, false, [&](KRVx_VNTCollectionViewFlowLayout& copy) { seen = std::static_pointer_cast<KRVx_VNTCollectionViewFlowLayout>(copy.shared_from_this()); },
      [&](bool finished) { completions += finished; });
  CHECK(completions == 1);
  REQUIRE(seen);
  // The view now holds the copy handed to the block, with the original's item size and grid
  // background registration but reload style 0.
  CHECK(f.view->collectionViewLayout() == seen);
  CHECK(seen->reloadStyle() == 0);
  CHECK(seen->itemSize() == platform::Size{10, 10});
  CHECK(seen->decorationRegistrations().contains(KRVx_kVNTCollectionDecorationViewKind));

  // A plain platform flow layout is not the kit's, so neither callback runs and the view keeps it.
  auto plain = std::make_shared<platform::CollectionViewFlowLayout>();
  f.view->setCollectionViewLayout(plain);
  bool called = false;
  KRVx_VNTCollectionViewFlowLayout::updateLayout(plain, false, [&](auto&) { called = true; },
                                                 [&](bool) { called = true; });
  CHECK_FALSE(called);
  CHECK(f.view->collectionViewLayout() == plain);

  // The style controller's unanimated update goes the same way and clears its pending flag.
  f.view->setCollectionViewLayout(f.layout);
  f.style->setBorderRadius(5);
  // A border radius change leaves the controller waiting for an invalidation until the update
  // runs.
  CHECK(f.style->shouldInvalidateLayout());
  f.style->updateAnimated(false);
  CHECK_FALSE(f.style->shouldInvalidateLayout());
  CHECK(f.view->collectionViewLayout() != f.layout);
}

TEST_CASE("The dragged and swiped elements are hidden, nothing else") {
  LayoutFixture f({{3, true, false}, {2, true, false}});
  auto editing = std::make_shared<Editing>();
  f.view->setEditingController(editing);
  editing->section = 1;
  editing->panning = IndexPath::forItem(0, 0);
  editing->reordered = IndexPath::forItem(2, 0);
  std::vector<std::string> hidden;
  for (const auto& a : f.layout->layoutAttributesForElementsInRect(Rect(0, 0, 320, 480))) {
    if (a->isHidden()) {
      hidden.push_back(a->representedElementKind() + " " + std::to_string(a->indexPath().section) +
                       "." + std::to_string(a->indexPath().item));
    }
  }
  const std::string header = platform::kCollectionElementKindSectionHeader;
  // Section 1 being panned hides its header and both items; in section 0 only the panned item 0
  // and the reordered item 2 are hidden, while item 1 and the header stay. Items carry an empty
  // kind, so their entries begin with a space.
  CHECK(hidden == std::vector<std::string>{" 0.0", " 0.2", header + " 1.0", " 1.0", " 1.1"});
}

TEST_CASE("Kit attributes copy their fields and compare without direction and delay") {
  // The controller has no collection view; these attributes are built and compared without any
  // layout.
  auto style = KRVx_VNTCollectionViewStyleController::initWithCollectionView(nullptr);
  auto a = CollectionViewLayoutAttributes::forCell<KRVx_VNTCollectionViewLayoutAttributes>(
      IndexPath::forItem(1, 0));
  a->setStyleController(style);
  a->setSectionOrdinalPosition(2);
  a->setAccessoryInsets({0, 16, 0, 16});
  auto b = std::dynamic_pointer_cast<KRVx_VNTCollectionViewLayoutAttributes>(a->copy());
  REQUIRE(b);
  CHECK(b->styleController() == style);  // shared, not copied
  CHECK(b->isEqual(*a));
  b->setScrollDirection(1);
  b->setAnimateCellsOnAppearanceDelay(0.2);
  CHECK(b->isEqual(*a));
  // The cell state mask does take part in the comparison; setting it back to 0 makes the pair
  // equal again before the next check.
  b->setCellStateMask(1);
  CHECK_FALSE(b->isEqual(*a));
  b->setCellStateMask(0);
  style->setBorderWidth(3);  // a pending style change
  // Both share one controller, yet its pending change makes b and a unequal while a is still equal
  // to itself.
  CHECK_FALSE(b->isEqual(*a));
  CHECK(a->isEqual(*a));
  auto header = CollectionViewLayoutAttributes::forSupplementaryView<KRVx_VNTCollectionViewLayoutAttributes>(
      platform::kCollectionElementKindSectionHeader, IndexPath());
  // An arbitrary kind string such as "any" lands in the other-supplementary group.
  auto other = CollectionViewLayoutAttributes::forSupplementaryView<KRVx_VNTCollectionViewLayoutAttributes>(
      "any", IndexPath());
  auto grid = CollectionViewLayoutAttributes::forDecorationView<KRVx_VNTCollectionViewLayoutAttributes>(
      KRVx_kVNTCollectionDecorationViewKind, IndexPath());
  CHECK(a->elementKind() == 3);
  CHECK(header->elementKind() == 2);
  CHECK(other->elementKind() == 1);
  CHECK(grid->elementKind() == 4);
}

}  // namespace
