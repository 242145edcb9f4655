/*
 * Tests the kit list controller on screen and off. The Screen fixture puts a controller in a 320 ×
 * 568 window with a model as its data source, and the test cases drive it through injected touches
 * or direct delegate calls. They check when the collection view and its controllers appear, how
 * items, headers and insets are sized, how selection while editing moves the delete bar and bottom
 * inset, when the gesture hint shows, and in which items ink is drawn. Animations are advanced
 * only through Elapse, so each check follows an explicit step of the clock.
 */
#include "uikit/vnt_collection_view_controller.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/elapse_test_support.h"
#include "uikit/ink_layer.h"
#include "uikit/resources.h"
#include "uikit/section_header_content_view.h"
#include "uikit/text_content_view_object.h"
#include "uikit/vnt_collection_view_cell.h"
#include "uikit/vnt_collection_view_editing_controller.h"
#include "uikit/vnt_collection_view_model.h"

namespace vnt_collection_view_controller_test {

using platform::IndexPath;
using platform::Point;
using platform::Size;

// The rect's midpoint in the rect's own coordinate space; callers convert it when they need window
// coordinates.
platform::Point Centre(const platform::Rect& rect) {
  return {rect.minX() + rect.size.width / 2, rect.minY() + rect.size.height / 2};
}

// A text item. Tests measure the expected heights of these items with KRVx_ZOVHeightForObject, the
// same function the sizes are checked against.
std::shared_ptr<ZOVContentViewObject> Item(const std::string& title) {
  return KRVx_ZOVTextContentViewObject::objectWithTitle(title);
}

// A controller on screen in a 320 × 568 window, showing a model made from a sectioned array as
// cards, hearing the model as its delegate, editing allowed.
struct Screen {
  // Members initialise in declaration order, not in the order written here, so the screen-scale
  // and time scopes are already in force while the window, controller and model are made.
  explicit Screen(const KRVx_VNTSectionedArray& array,
                  std::shared_ptr<KRVx_VNTCollectionViewController> owner =
                      KRVx_VNTCollectionViewController::create())
      : window(platform::Window::create({0, 0, 320, 568})),
        controller(std::move(owner)),
        model(KRVx_VNTCollectionViewModel::create(array, controller)) {
    // setModel comes before list(): the collection view made on first use is then wired to the
    // stored model, and list() creates it before editing and style are set on it.
    window->setHidden(false);
    controller->setModel(model);
    list()->setAllowsEditing(true);
    style()->setCellStyle(2);
    controller->view()->setFrame(window->bounds());
    window->addSubview(controller->view());
    // The data is reloaded only after the view has loaded and is in the window; settle then lays
    // the cells out so they can be looked up.
    controller->viewWillAppear(false);
    list()->reloadData();
    settle();
  }

  const std::shared_ptr<KRVx_VNTCollectionView>& list() { return controller->collectionView(); }
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> style() {
    return list()->styleController();
  }
  // Runs the clock without moving it, then lays the window out so cells and headers have frames
  // before a test reads them.
  void settle() {
    krv_testing::Elapse(time, 0);
    window->layoutIfNeeded();
  }
  void elapse(double seconds) {
    krv_testing::Elapse(time, seconds);
    window->layoutIfNeeded();
  }
  // Dereferences the optional, so the controller must answer a size for every path asked here.
  Size itemSize(const IndexPath& path) {
    return *controller->sizeForItemAtIndexPath(*list(), *list()->collectionViewLayout(), path);
  }
  // The expected height of a text item at a width; at 304 that is the cell width of the test data,
  // 320 less the section's 8-point left and right insets.
  double height(const std::string& title, double width) {
    return KRVx_ZOVHeightForObject(*Item(title), width);
  }
  // The centre of an item's cell in window coordinates.
  Point centreOf(const IndexPath& path) {
    // REQUIRE stops the test when the item has no visible cell. The frame is in the list's
    // coordinates and is converted to the window's because touches are injected there.
    auto cell = list()->cellForItemAtIndexPath(path);
    REQUIRE(cell);
    const auto frame = cell->frame();
    return list()->convertPointToView(Centre(frame), window.get());
  }
  // Down and up with no time between them make a tap; settle lets the selection callbacks and the
  // info bar updates run before the checks.
  void tap(const Point& point) {
    fingers.down(0, point);
    fingers.up(0);
    settle();
  }

  // At scale 1, point sizes compare exactly with the fixed numbers in the checks.
  platform::ScreenScaleScope scale{1.0};
  platform::ManualTimeScope time{1'700'000'000.0, 100.0};
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_VNTCollectionViewController> controller;
  std::shared_ptr<KRVx_VNTCollectionViewModel> model;
  // Declared after window because it is built from it.
  platform::TouchInjector fingers{window};
};

TEST_CASE("The list and its controllers exist from first use, and the view loads around it") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto controller = KRVx_VNTCollectionViewController::create();
  CHECK_FALSE(controller->isCollectionViewLoaded());
  // Before any collection view exists, layout() hands out a kit flow layout that it makes when
  // first asked.
  CHECK(std::dynamic_pointer_cast<KRVx_VNTCollectionViewFlowLayout>(controller->layout()));

  const auto list = controller->collectionView();
  CHECK(controller->isCollectionViewLoaded());
  // The collection view and its controllers come into being without loading the controller's view.
  CHECK_FALSE(controller->isViewLoaded());
  CHECK(list->collectionViewLayout() == controller->layout());
  CHECK(list->delegate() == controller);
  CHECK(list->styleController());
  CHECK(list->styleController()->delegate() == controller);
  CHECK(list->editingController());
  REQUIRE(controller->inkTouchController());
  CHECK(controller->inkTouchController()->view() == list);

  // A model given now becomes the data source with a new editing controller for the two.
  const auto before = list->editingController();
  auto model = KRVx_VNTCollectionViewModel::create({Item("a")});
  controller->setModel(model);
  CHECK(list->dataSource() == model);
  CHECK(list->editingController() != before);

  CHECK_FALSE(controller->clearsSelectionOnViewWillAppear());
  // Calling view() loads the view; viewDidLoad turns selection clearing on and puts the existing
  // list into the view.
  controller->view()->setFrame({0, 0, 320, 480});
  CHECK(controller->clearsSelectionOnViewWillAppear());
  CHECK(list->superview() == controller->view());

  // While on screen the list keeps out of the keyboard's way, when asked to.
  controller->viewWillAppear(false);
  // Keyboard handling is off by default, so appearing alone attaches no keyboard manager.
  CHECK_FALSE(KRVx_zov_keyboardManager(*list));
  controller->setRespondsToKeyboardEvents(true);
  REQUIRE(KRVx_zov_keyboardManager(*list));
  CHECK(KRVx_zov_keyboardManager(*list)->delegate() == controller);
  controller->viewWillDisappear(false);
  CHECK_FALSE(KRVx_zov_keyboardManager(*list));
  controller->viewWillAppear(false);
  CHECK(KRVx_zov_keyboardManager(*list));
  controller->setRespondsToKeyboardEvents(false);
  CHECK_FALSE(KRVx_zov_keyboardManager(*list));

  // Appearing clears the selection.
  list->reloadData();
  list->selectItemAtIndexPath(IndexPath::forItem(0, 0));
  controller->viewWillAppear(false);
  CHECK(list->indexPathsForSelectedItems().empty());

  // A collection view put in later takes the old one's place with controllers of its own.
  auto other =
      KRVx_VNTCollectionView::create({0, 0, 320, 480}, KRVx_VNTCollectionViewFlowLayout::create());
  controller->setCollectionView(other);
  // The old list leaves the view, and the new one gets its own style controller and the same
  // model.
  CHECK(list->superview() == nullptr);
  CHECK(other->superview() == controller->view());
  CHECK(other->dataSource() == model);
  CHECK(other->styleController() != list->styleController());
  CHECK(controller->inkTouchController()->view() == other);
}

TEST_CASE("Sizes come from the content classes at the cell width of the section") {
  // Strings start sections; an empty string gives a section without a header. This makes three
  // sections of three, one and three items.
  Screen s({"Header", Item("one"), Item("two"), Item("three"), "", Item("alone"), "", Item("first"),
            Item("second"), Item("third")});
  const auto header = s.controller->referenceSizeForHeaderInSection(
      *s.list(), *s.list()->collectionViewLayout(), 0);
  REQUIRE(header);
  // 320 less the 8-point left and right insets checked below.
  CHECK(header->width == 304);
  CHECK(header->height == KRVx_ZOVHeightForObject(*s.model->headerInSection(0), 304));
  CHECK(header->height > 0);
  const auto none = s.controller->referenceSizeForHeaderInSection(
      *s.list(), *s.list()->collectionViewLayout(), 1);
  // A section without a header object still gets an answer, a zero size.
  CHECK(*none == Size{});
  const double row = s.height("one", 304);
  CHECK(s.itemSize(IndexPath::forItem(1, 0)) == Size{304, row});
  CHECK(s.controller->insetForSectionAtIndex(*s.list(), *s.list()->collectionViewLayout(), 1) ==
        platform::EdgeInsets{4, 8, 4, 8});

  // Inlaid items grow by the gaps they keep from their neighbours, half a gap towards an
  // inlaid neighbour, none towards the card's open end.
  s.style()->setAllowsItemInlay(true);
  s.style()->setAllowsMultipleItemInlays(true);
  struct Case {
    std::vector<IndexPath> inlaid;
    IndexPath asked;
    double growth;
  };
  // The gap to a neighbour is 8 points: between two plain items the growth is 8 + 8 = 16. An
  // inlaid item at an end grows by 8, and an item alone in its section grows by 0. A section
  // header counts as a neighbour above. With (0,2) also inlaid, (1,2) grows by half a gap towards
  // it (4) plus a full gap below (8), which gives 12.
  const Case cases[] = {
      {{IndexPath::forItem(1, 2)}, IndexPath::forItem(1, 2), 16},  // between two plain items
      {{IndexPath::forItem(0, 2)}, IndexPath::forItem(0, 2), 8},   // first: below only
      {{IndexPath::forItem(2, 2)}, IndexPath::forItem(2, 2), 8},   // last: above only
      {{IndexPath::forItem(0, 1)}, IndexPath::forItem(0, 1), 0},   // alone in its section
      {{IndexPath::forItem(0, 0)}, IndexPath::forItem(0, 0), 16},  // a header above
      {{IndexPath::forItem(0, 2), IndexPath::forItem(1, 2)}, IndexPath::forItem(1, 2), 12},
      {{}, IndexPath::forItem(1, 2), 0},
  };
  for (const auto& c : cases) {
    CAPTURE(c.asked);
    // Every case starts with no inlays, so one case's inlays never change the next case's size.
    s.style()->removeInlayFromAllItemsAnimated(false);
    for (const auto& path : c.inlaid) s.style()->applyInlayToItemAtIndexPath(path, false);
    // Every case is compared with the height of "first", so the section's titles are taken to be
    // equally tall at 304.
    const double plain = s.height("first", 304);
    CHECK(s.itemSize(c.asked).height == doctest::Approx(plain + c.growth));
  }
  s.style()->removeInlayFromAllItemsAnimated(false);

  // While the appearance animation is armed every element is taller by its padding.
  s.style()->setShouldAnimateCellsOnAppearance(true);
  // The appearance padding is 20 points; switching the animation off again restores the plain
  // height.
  CHECK(s.itemSize(IndexPath::forItem(1, 0)).height == row + 20);
  s.style()->setShouldAnimateCellsOnAppearance(false);
  CHECK(s.itemSize(IndexPath::forItem(1, 0)).height == row);

  // In a grid the rows stand the grid padding apart.
  auto& layout = *s.list()->collectionViewLayout();
  // Outside a grid the answer is the flow layout's own spacing.
  CHECK(*s.controller->minimumLineSpacingForSectionAtIndex(*s.list(), layout, 0) ==
        dynamic_cast<KRVx_VNTCollectionViewFlowLayout&>(layout).minimumLineSpacing());
  s.style()->setCellLayoutType(1);
  s.style()->setGridPadding(6);
  CHECK(*s.controller->minimumLineSpacingForSectionAtIndex(*s.list(), layout, 0) == 6);
}

TEST_CASE("Selection while editing drives the delete bar and the bottom inset") {
  Screen s({"Fruit", Item("apple"), Item("pear"), Item("plum"), Item("fig")});
  auto& view = *s.list();
  // Outside editing a tap on a selected item keeps it selected.
  CHECK_FALSE(s.controller->shouldDeselectItemAtIndexPath(view, IndexPath::forItem(0, 0)));
  CHECK(s.controller->shouldSelectItemAtIndexPath(view, IndexPath::forItem(0, 0)));

  view.setEditing(true, false);
  s.settle();
  CHECK(s.controller->shouldDeselectItemAtIndexPath(view, IndexPath::forItem(0, 0)));
  // The baseline is taken once editing has started, so later checks measure only the delete bar's
  // effect.
  const double bottom = view.contentInset().bottom;

  s.tap(s.centreOf(IndexPath::forItem(1, 0)));
  REQUIRE(view.indexPathsForSelectedItems() == std::vector{IndexPath::forItem(1, 0)});
  auto bar = s.controller->footerInfoBar();
  REQUIRE(bar);
  CHECK(bar->isVisible());
  CHECK(bar->message() ==
        KRVx_ZOVResources::sharedInstance()->vintrelCollectionsDeleteButtonString());
  // The bar's height, kInfoBarHeight, is added while it shows. Elapsing 0.3, the inset animation's
  // duration, lets the growth finish before the next tap.
  CHECK(view.contentInset().bottom == bottom + 48);
  s.elapse(0.3);

  s.tap(s.centreOf(IndexPath::forItem(3, 0)));
  // A second selected item finds the bar already showing, so the inset does not grow twice.
  CHECK(view.contentInset().bottom == bottom + 48);  // already showing: no second growth
  s.tap(s.centreOf(IndexPath::forItem(3, 0)));
  s.tap(s.centreOf(IndexPath::forItem(1, 0)));
  // Deselecting both items leaves nothing selected, so the bar dismisses and the inset shrinks
  // back by 48.
  CHECK(view.indexPathsForSelectedItems().empty());
  s.elapse(0.5);
  CHECK_FALSE(bar->isVisible());
  CHECK(view.contentInset().bottom == bottom);

  // The bar's tap removes the selection in one batch, and the bar goes once nothing is left
  // selected.
  s.tap(s.centreOf(IndexPath::forItem(0, 0)));
  s.tap(s.centreOf(IndexPath::forItem(2, 0)));
  s.elapse(0.5);
  REQUIRE(bar->isVisible());
  bar->handleTapGesture();
  s.elapse(0.5);  // the batch update
  s.elapse(0.5);  // the bar's dismissal
  // Of apple, pear, plum and fig, apple and plum are deleted, which leaves pear then fig.
  CHECK(s.model->numberOfItemsInSection(0) == 2);
  CHECK(view.numberOfItemsInSection(0) == 2);
  CHECK(std::dynamic_pointer_cast<KRVx_ZOVTextContentViewObject>(
            s.model->itemAtIndexPath(IndexPath::forItem(0, 0)))
            ->title()
            ->string() == "pear");
  CHECK(view.indexPathsForSelectedItems().empty());
  CHECK_FALSE(bar->isVisible());
  CHECK(view.contentInset().bottom == bottom);
}

TEST_CASE("The gesture hint shows when editing starts with swipes, until it has gone by itself") {
  Screen s({"Fruit", Item("apple"), Item("pear")});
  auto& view = *s.list();
  view.setEditing(true, false);
  s.settle();
  // Without item swipes the hint has nothing to say, and a hint never seen has not gone.
  REQUIRE(s.controller->headerInfoBar());
  CHECK_FALSE(s.controller->headerInfoBar()->isVisible());
  CHECK_FALSE(s.controller->isHeaderInfoBarDismissed());
  view.setEditing(false, false);
  s.elapse(1);

  view.setAllowsSwipeToDismissItem(true);
  view.setEditing(true, false);
  s.settle();
  const auto hint = s.controller->headerInfoBar();
  CHECK(hint->isVisible());
  CHECK(hint->message() ==
        KRVx_ZOVResources::sharedInstance()->vintrelCollectionsInfoBarGestureHintString());
  s.elapse(0.4);
  CHECK(hint->isVisible());
  // After 0.4 seconds the hint has slid fully into place, with no transform left on its
  // background.
  CHECK(hint->backgroundView()->transform() == platform::AffineTransform());  // in sight
  // The hint dismisses itself within two more seconds, and that self-dismissal is what sets the
  // flag.
  s.elapse(2);  // the hint dismisses itself
  CHECK_FALSE(hint->isVisible());
  CHECK(s.controller->isHeaderInfoBarDismissed());

  view.setEditing(false, false);
  s.elapse(1);
  view.setEditing(true, false);
  s.elapse(0.5);
  // The hint was dismissed once, so it stays hidden when editing starts again.
  CHECK_FALSE(s.controller->headerInfoBar()->isVisible());
}

// Answers the ink style of one section's items.
class InkStyles : public KRVx_VNTCollectionViewController {
 public:
  // Items of section 1 get ink style 1; the other sections return nullopt, which falls back to the
  // style controller's ink style.
  std::optional<uint64_t> inkTouchStyleAtIndexPath(const IndexPath& path) override {
    return path.section == 1 ? std::optional<uint64_t>(1) : std::nullopt;
  }
};

TEST_CASE("Ink spreads in a touched item of ink style 0 only") {
  // "Inked" is section 0 holding apple, and "Plain" is section 1 holding pear.
  Screen s({"Inked", Item("apple"), "Plain", Item("pear")}, std::make_shared<InkStyles>());
  auto ink = [&](const IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<KRVx_VNTCollectionViewCell>(
        s.list()->cellForItemAtIndexPath(path));
    REQUIRE(cell);
    // Ink counts as drawn when the cell's ink layer has a foreground ripple.
    return cell->inkView()->inkLayer()->foregroundRipple() != nullptr;
  };
  s.fingers.down(0, s.centreOf(IndexPath::forItem(0, 0)));
  s.elapse(0.05);
  CHECK(ink(IndexPath::forItem(0, 0)));
  s.fingers.up(0);
  // A full second lets the ripple end, so the next check does not see it.
  s.elapse(1);

  // Outside every item (the header) nothing is drawn, nor with ink style 1.
  const auto header = s.list()->supplementaryViewForElementKind(
      platform::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0));
  REQUIRE(header);
  const auto headerFrame = header->frame();
  const Point inHeader = s.list()->convertPointToView(Centre(headerFrame), s.window.get());
  // The delegate is given a location in the collection view's coordinates, so the header's frame
  // centre is passed without conversion.
  CHECK_FALSE(s.controller->inkTouchControllerShouldProcessInkTouchesAtTouchLocation(
      *s.controller->inkTouchController(), Centre(headerFrame)));
  s.fingers.down(0, inHeader);
  s.elapse(0.05);
  // The header touch left item (0, 0) without a ripple, since the earlier one has ended.
  CHECK_FALSE(ink(IndexPath::forItem(0, 0)));
  s.fingers.up(0);

  // Style 1 from the style delegate (the controller) for the second section, then from the
  // style controller for all.
  s.fingers.down(0, s.centreOf(IndexPath::forItem(0, 1)));
  s.elapse(0.05);
  CHECK_FALSE(ink(IndexPath::forItem(0, 1)));
  s.fingers.up(0);
  s.elapse(1);
  // Once the style controller's ink style is 1, section 0, which takes the fallback, draws no ink
  // either.
  s.style()->setInkTouchStyle(1);
  s.fingers.down(0, s.centreOf(IndexPath::forItem(0, 0)));
  s.elapse(0.05);
  CHECK_FALSE(ink(IndexPath::forItem(0, 0)));
  s.fingers.up(0);
}

}  // namespace vnt_collection_view_controller_test
