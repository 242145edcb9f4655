/*
 * Tests for the kit list cell, run inside a real window, collection view, flow layout and style
 * controller. A test data source builds cells the way the kit's model does. Each test checks one
 * behaviour: reuse of content views, inset and control geometry in both directions, element
 * changes and unknown paths in the attributes, accessory drawing, selection cross-fades, ink and
 * label colours, appearance fades, and handing focus and accessibility to the content view.
 * Rendering tests fix the screen scale at 1 so point positions map straight to pixels, and
 * animation tests advance manual time with Elapse.
 */
#include "uikit/vnt_collection_view_cell.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/interface_environment.h"
#include "platform/ui/window.h"
#include "tests/support/test_paths.h"
#include "uikit/checkbox_content_view_object.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/elapse_test_support.h"
#include "uikit/pixel_channel_test_support.h"
#include "uikit/resources.h"
#include "uikit/text_content_view.h"
#include "uikit/text_content_view_object.h"
#include "uikit/utilities.h"
#include "uikit/vnt_collection_view.h"

namespace {

using platform::Color;
using platform::EdgeInsets;
using platform::IndexPath;
using platform::Rect;
using ObjectPtr = std::shared_ptr<ZOVContentViewObject>;

// A text content object with the given title; every text row shares one content view class.
ObjectPtr Text(const char* title) { return KRVx_ZOVTextContentViewObject::objectWithTitle(title); }

// A list of content objects by section, made into the kit's cells the way the kit's model does:
// one registration per cell class and content class, the collection view's switch handed on,
// the object given to the cell. Items can be selected and moved while editing unless told not.
class List : public platform::CollectionViewDataSource,
             public platform::CollectionViewDelegate,
             public KRVx_VNTCollectionViewModelQueries {
 public:
  int64_t numberOfSectionsInCollectionView(platform::CollectionView&) override {
    return static_cast<int64_t>(sections.size());
  }
  int64_t numberOfItemsInSection(platform::CollectionView&, int64_t s) override {
    return static_cast<int64_t>(sections[static_cast<size_t>(s)].size());
  }
  // Registration is repeated on every call, with the cell class name joined to the content class
  // name as the identifier. Cells are therefore reused only among rows of the same content class.
  std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(
      platform::CollectionView& view, const IndexPath& path) override {
    const ObjectPtr& object = sections[static_cast<size_t>(path.section)][static_cast<size_t>(path.item)];
    const KRVx_VNTCellClass cellClass = KRVx_VNTCollectionViewCell::cellClass();
    const std::string identifier = cellClass.name + "." + object->contentViewClass().className();
    view.registerCellClass(identifier, cellClass.factory);
    auto cell = std::dynamic_pointer_cast<KRVx_VNTCollectionViewCell>(
        view.dequeueReusableCell(identifier, path));
    REQUIRE(cell);
    // Copies the collection view's switch into each cell, as the kit's model does.
    cell->setAllowsCellInteractionsWhileEditing(
        static_cast<KRVx_VNTCollectionView&>(view).allowsCellInteractionsWhileEditing());
    cell->updateCellWithObject(object);
    return cell;
  }
  // Rows take the full collection view width and the height the content class gives for that
  // width.
  std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView& view,
                                                       platform::CollectionViewLayout&,
                                                       const IndexPath& path) override {
    const double width = view.bounds().size.width;
    const auto& object = *sections[static_cast<size_t>(path.section)][static_cast<size_t>(path.item)];
    return platform::Size{width, KRVx_VNTCollectionViewCell::heightForObject(object, width, path, &view)};
  }

  // No headers or footers, so the layout produces item attributes only.
  bool hasHeaderInSection(int64_t) const override { return false; }
  bool hasFooterInSection(int64_t) const override { return false; }
  bool hasItemInSection(int64_t s) const override {
    return s >= 0 && static_cast<size_t>(s) < sections.size() && !sections[static_cast<size_t>(s)].empty();
  }
  bool canSelectItemDuringEditingAtIndexPath(const IndexPath&) const override { return selectable; }
  bool canMoveItemAtIndexPath(const IndexPath&) const override { return movable; }
  // Section by section, items in order within each section.
  std::vector<IndexPath> allIndexPaths() const override {
    std::vector<IndexPath> paths;
    for (size_t s = 0; s < sections.size(); ++s) {
      for (size_t i = 0; i < sections[s].size(); ++i) {
        paths.push_back(IndexPath::forItem(static_cast<int64_t>(i), static_cast<int64_t>(s)));
      }
    }
    return paths;
  }

  std::vector<std::vector<ObjectPtr>> sections;
  bool selectable = true;
  bool movable = true;
};

// Counts what the collection view passes on to its editing controller.
class EditingRecorder : public KRVx_VNTCollectionViewEditingControlling {
 public:
  // Reports nothing as being panned or reordered, so only setEditing calls are observed.
  int64_t panningSection() const override { return platform::kNotFound; }
  std::optional<IndexPath> panningCellIndexPath() const override { return std::nullopt; }
  std::optional<IndexPath> reorderableCellIndexPath() const override { return std::nullopt; }
  void setEditing(bool editing, bool animated) override { calls.push_back({editing, animated}); }
  std::vector<std::pair<bool, bool>> calls;
};

// A 320-point list in a window, laid out by the kit's flow layout, styled by a style controller,
// with the editing-control images of the test program's own bundle.
struct ListFixture {
  // The resources bundle is set before any cell is made, so the editing control images load from
  // the build root.
  explicit ListFixture(std::vector<std::vector<ObjectPtr>> sections)
      : list(std::make_shared<List>()) {
    KRVx_ZOVResources::setBaseBundle(platform::Bundle::bundleWithPath(krv_testing::BuildRoot()));
    list->sections = std::move(sections);
    window = platform::Window::create({0, 0, 320, 480});
    // The window is shown and the view added before the first layout, so cells are really laid out
    // and become visible.
    window->setHidden(false);
    view = KRVx_VNTCollectionView::create({0, 0, 320, 480}, KRVx_VNTCollectionViewFlowLayout::create());
    style = KRVx_VNTCollectionViewStyleController::initWithCollectionView(view);
    view->setStyleController(style);
    view->setDataSource(list);
    view->setDelegate(list);
    window->addSubview(view);
    relayout();
  }

  // The layout again, as a style change or a change of editing asks for it.
  void relayout() {
    // The layout is invalidated first so style changes made since the last pass reach the cells
    // through new attributes.
    view->collectionViewLayout()->invalidateLayout();
    view->layoutIfNeeded();
  }
  void setEditing(bool editing) {
    // The view ignores setEditing until editing is allowed, as the first test shows.
    view->setAllowsEditing(true);
    view->setEditing(editing);
    relayout();
  }
  // Only visible cells are found. layoutIfNeeded makes their subview frames match the last
  // attributes before checks read them.
  std::shared_ptr<KRVx_VNTCollectionViewCell> cell(int64_t item, int64_t section = 0) {
    auto cell = std::dynamic_pointer_cast<KRVx_VNTCollectionViewCell>(
        view->cellForItemAtIndexPath(IndexPath::forItem(item, section)));
    REQUIRE(cell);
    cell->layoutIfNeeded();
    return cell;
  }

  std::shared_ptr<List> list;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_VNTCollectionView> view;
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> style;
};

// Right to left for the kits: the application's direction, and the kit policy that follows it
// (policy 0 never mirrors).
struct DirectionScope {
  // The application direction is set to right to left in every case; only the kit policy, 1 or 0,
  // decides whether cells mirror. The destructor restores only the policy.
  explicit DirectionScope(bool rtl) {
    platform::InterfaceEnvironment::setLayoutDirection(platform::UserInterfaceLayoutDirection::kRightToLeft);
    KRVx_ZOVSetRTLLayoutPolicy(rtl ? 1 : 0);
  }
  ~DirectionScope() { KRVx_ZOVSetRTLLayoutPolicy(0); }
};

using krv_testing::Channel;

// Red, green, blue and alpha of a pixel, 0..255.
std::array<int, 4> PixelAt(const platform::Image& image, int x, int y) {
  // Red is the top byte of the packed value and alpha the lowest.
  const uint32_t rgba = image.rgbaAt(x, y);
  return {Channel(rgba, 24), Channel(rgba, 16), Channel(rgba, 8), Channel(rgba, 0)};
}

// Compares red, green and blue only, within 3 of 255; alpha is ignored. For example 0.5 expects
// 127.5, so 125 to 130 pass.
bool Near(const std::array<int, 4>& pixel, const Color& color) {
  const double expected[] = {color.red, color.green, color.blue};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[static_cast<size_t>(i)] - expected[i] * 255) > 3) return false;
  }
  return true;
}

// Only changes allowed by allowsEditing are passed on, and each is recorded with its animated
// flag.
TEST_CASE("The kit collection view's switches, and editing passed on only when allowed and changed") {
  auto view = KRVx_VNTCollectionView::create({0, 0, 320, 480}, KRVx_VNTCollectionViewFlowLayout::create());
  CHECK(view->allowsCellInteractionsWhileEditing());
  CHECK(view->alwaysBounceVertical());
  CHECK(view->autoresizingMask() ==
        (platform::kViewAutoresizingFlexibleWidth | platform::kViewAutoresizingFlexibleHeight));
  CHECK_FALSE(view->allowsEditing());
  CHECK_FALSE(view->allowsReordering());
  CHECK_FALSE(view->allowsSwipeToDismissItem());
  CHECK_FALSE(view->allowsSwipeToDismissSection());

  auto editing = std::make_shared<EditingRecorder>();
  view->setEditingController(editing);
  // Editing is not allowed yet, so the request is dropped and the recorder gets no call.
  view->setEditing(true, true);  // not allowed
  CHECK_FALSE(view->isEditing());
  view->setAllowsEditing(true);
  view->setEditing(true, true);
  // Same value again with another animated flag: no call, so the flag alone does not count as a
  // change.
  view->setEditing(true, false);  // no change
  view->setEditing(false);
  CHECK_FALSE(view->isEditing());
  // Exactly two calls: turning editing on with animation, then off with the default non-animated
  // form.
  CHECK(editing->calls == std::vector<std::pair<bool, bool>>{{true, true}, {false, false}});
}

// The cell here is made directly, outside the list; the fixture only supplies a laid-out row for
// the height check.
TEST_CASE("Cells keep one content view per content class and size rows by it") {
  auto text = Text("Alpha");
  auto other = Text("Beta");
  auto box = KRVx_ZOVCheckboxContentViewObject::objectWithText("Gamma", true, 1);
  ListFixture fixture({{text, other, box}});
  auto cell = KRVx_VNTCollectionViewCell::create({0, 0, 320, 48});

  cell->updateCellWithObject(text);
  auto first = cell->objectContentView();
  REQUIRE(first);
  CHECK(first->superview() == cell->contentView());
  CHECK(cell->contentView()->clipsToBounds());
  // Same text content class, so the view is kept and only its text changes.
  cell->updateCellWithObject(other);
  CHECK(cell->objectContentView() == first);
  auto* shown = dynamic_cast<KRVx_ZOVTextContentView*>(first.get());
  REQUIRE(shown);
  CHECK(shown->textLabel()->text() == "Beta");
  // The checkbox object has another class, so the text view is replaced and taken off the
  // container.
  cell->updateCellWithObject(box);
  CHECK(cell->objectContentView() != first);
  CHECK(first->superview() == nullptr);

  // Reuse: shown again (the layout hides a dragged cell) and deselected with its content.
  cell->setSelected(true);
  CHECK(cell->content()->isSelected());
  cell->setHidden(true);
  cell->prepareForReuse();
  CHECK_FALSE(cell->isHidden());
  CHECK_FALSE(cell->content()->isSelected());

  // Rows are as tall as the content class says; a class without an answer gives 0.
  const double height = KRVx_ZOVHeightForObject(*text, 320);
  CHECK(height > 0);
  CHECK(fixture.cell(0)->bounds().size.height == height);
  KRVx_ZOVBaseContentViewObject plain;
  // A base object whose class gives no height produces a row height of 0.
  CHECK(KRVx_VNTCollectionViewCell::heightForObject(plain, 320, IndexPath::forItem(0, 0), nullptr) == 0);
}

TEST_CASE("Content insets and controls make room for the handle, the mark and the accessory") {
  // Each case sets the direction, editing and accessory type and lists the expected insets and
  // control centres. An expected centre of 0 means that control must not exist.
  struct Case {
    bool rtl;
    bool editing;
    uint64_t accessory;
    EdgeInsets insets;
    double handleX, markX, accessoryX;  // 0: no such control
  };
  // With 24-point images and 16-point accessory insets, each control adds 16 + 24 = 40 on its side
  // and centres at 16 + 12 = 28 from its edge, so at 28 or 320 − 28 = 292. Editing cases show the
  // handle and mark with no accessory; the others show the accessory on the trailing side only.
  const Case cases[] = {
      {false, true, 0, {0, 40, 0, 40}, 28, 292, 0},
      {true, true, 0, {0, 40, 0, 40}, 292, 28, 0},
      {false, false, 1, {0, 0, 0, 40}, 0, 0, 292},
      {true, false, 1, {0, 40, 0, 0}, 0, 0, 28},
  };
  // Every case builds a fresh fixture inside its direction scope, so cells are made under that
  // direction.
  for (const Case& c : cases) {
    CAPTURE(c.rtl);
    CAPTURE(c.editing);
    DirectionScope direction(c.rtl);
    ListFixture fixture({{Text("One"), Text("Two")}});
    fixture.style->setAccessoryType(c.accessory);
    fixture.setEditing(c.editing);
    auto cell = fixture.cell(0);
    // The style controller's accessory insets reach the cell through the layout attributes.
    CHECK(cell->accessoryInsets() == EdgeInsets{0, 16, 0, 16});
    CHECK(cell->contentViewInsets() == c.insets);
    CHECK(cell->contentView()->frame() ==
          platform::InsetRect(Rect(0, 0, 320, cell->bounds().size.height), c.insets));
    const double midY = cell->bounds().size.height / 2;
    const auto checkControl = [&](const std::shared_ptr<platform::ImageView>& control, double x) {
      if (x == 0) {
        CHECK(control == nullptr);
        return;
      }
      REQUIRE(control);
      CHECK(control->center() == platform::Point{x, midY});
      // Controls take the size of their 24-point images.
      CHECK(control->bounds().size == platform::Size{24, 24});
      CHECK(control->alpha() == 1);
      CHECK(control->transform() == platform::AffineTransform());
    };
    checkControl(cell->editingReorderImageView(), c.handleX);
    checkControl(cell->editingSelectorImageView(), c.markX);
    checkControl(cell->accessoryImageView(), c.accessoryX);

    if (c.editing) {
      // Leaving editing fades the controls out towards their own edges; they stay.
      const double dir = c.rtl ? -1 : 1;
      // After leaving editing, the handle is translated towards the leading edge and the mark
      // towards the trailing edge, both transparent. They are kept for the next editing pass, and
      // the insets fall back to zero because no accessory is set in these cases.
      fixture.setEditing(false);
      auto handle = cell->editingReorderImageView();
      auto mark = cell->editingSelectorImageView();
      REQUIRE(handle);
      REQUIRE(mark);
      CHECK(handle->alpha() == 0);
      CHECK(handle->transform() == platform::AffineTransform::translation(-16 * dir, 0));
      CHECK(mark->alpha() == 0);
      CHECK(mark->transform() == platform::AffineTransform::translation(16 * dir, 0));
      CHECK(cell->contentViewInsets() == EdgeInsets{});
    }
  }
}

// With moving turned off the mask carries only the selector bit, so no handle is made.
TEST_CASE("While the mark shows, the accessory slides away and gives its room to the mark") {
  ListFixture fixture({{Text("One")}});
  fixture.style->setAccessoryType(1);
  fixture.list->movable = false;
  fixture.setEditing(true);
  auto cell = fixture.cell(0);
  CHECK(cell->cellStateMask() == KRVx_VNTCellStateShowsSelector);
  CHECK(cell->editingReorderImageView() == nullptr);
  REQUIRE(cell->accessoryImageView());
  CHECK(cell->accessoryImageView()->alpha() == 0);
  // LTR: the hidden accessory is shifted 24 points to the left, towards the leading side.
  CHECK(cell->accessoryImageView()->transform() == platform::AffineTransform::translation(-24, 0));
  // The trailing 40 points belong to the mark (16 + 24); the accessory's width is not added as
  // well.
  CHECK(cell->contentViewInsets() == EdgeInsets{0, 0, 0, 40});
}

// Attributes of the kit's layout for one element, made by hand.
std::shared_ptr<KRVx_VNTCollectionViewLayoutAttributes> Attributes(
    const IndexPath& path, uint64_t accessory, bool editing, uint64_t mask,
    const std::shared_ptr<KRVx_VNTCollectionViewStyleController>& style) {
  // A 320×48 item frame with 16-point accessory insets on both sides, at the first position of its
  // section.
  auto a = std::make_shared<KRVx_VNTCollectionViewLayoutAttributes>();
  a->setIndexPath(path);
  a->setFrame({0, 0, 320, 48});
  a->setAccessoryType(accessory);
  a->setAccessoryInsets({0, 16, 0, 16});
  a->setEditing(editing);
  a->setCellStateMask(mask);
  a->setSectionOrdinalPosition(KRVx_VNTSectionOrdinalPositionFirst);
  a->setStyleController(style);
  return a;
}

// The cell is applied by hand and never placed in the list, so only the attributes and the
// fixture's model drive it.
TEST_CASE("Attributes for another element drop the accessory and the controls; unknown paths stop") {
  ListFixture fixture({{Text("One"), Text("Two")}});
  auto cell = KRVx_VNTCollectionViewCell::create();
  cell->updateCellWithObject(Text("Loose"));
  // Mask 3 sets both the selector and reorder bits, so with editing on all three controls are
  // created.
  cell->applyLayoutAttributes(*Attributes(IndexPath::forItem(0, 0), 1, true, 3, fixture.style));
  REQUIRE(cell->accessoryImageView());
  REQUIRE(cell->editingReorderImageView());
  REQUIRE(cell->editingSelectorImageView());
  auto oldAccessory = cell->accessoryImageView();
  CHECK(oldAccessory->superview().get() == cell.get());

  // Another index path, then another kind at the same path: everything of the last element
  // goes, and the new accessory is made afresh.
  cell->applyLayoutAttributes(*Attributes(IndexPath::forItem(1, 0), 2, false, 0, fixture.style));
  // Moving to path (1, 0) drops every control, so the checkmark gets a new accessory view drawn as
  // a template image.
  CHECK(cell->editingReorderImageView() == nullptr);
  CHECK(cell->editingSelectorImageView() == nullptr);
  CHECK(oldAccessory->superview() == nullptr);
  REQUIRE(cell->accessoryImageView());
  CHECK(cell->accessoryImageView() != oldAccessory);
  CHECK(cell->accessoryType() == 2);
  CHECK(cell->accessoryImageView()->image()->renderingMode() ==
        platform::ImageRenderingMode::kAlwaysTemplate);
  CHECK(cell->backgroundImageView()->image());
  const auto background = cell->backgroundImageView()->image();
  const Rect content = cell->contentView()->frame();
  // 320 − (16 + 24) = 280: the trailing room of the checkmark, now that editing is off.
  CHECK(content == Rect(0, 0, 280, 48));  // room for the check mark

  // An index path the model no longer knows: the last element's things go, but the style and
  // the places stay as they were (the content keeps the room the check mark had).
  auto gone = Attributes(IndexPath::forItem(7, 0), 1, false, 0, fixture.style);
  // The style colour changes to blue before the unknown path is applied, so any styling pass would
  // reveal itself.
  fixture.style->setInnerBackgroundColor({0.2, 0.4, 0.9, 1});
  // Path (7, 0) is not in the two-row model, so styling stops after the per-element reset.
  cell->applyLayoutAttributes(*gone);
  CHECK(cell->accessoryType() == 0);
  CHECK(cell->accessoryImageView() == nullptr);
  CHECK(cell->backgroundImageView()->image() == background);
  // Still the white from the earlier pass: the blue never reaches the cell.
  CHECK(cell->innerBackgroundColor() == Color{1, 1, 1, 1});
  // placeControls is skipped, so the content keeps its 280-point width.
  CHECK(cell->contentView()->frame() == content);
  CHECK(cell->indexPath() == IndexPath::forItem(7, 0));
}

TEST_CASE("The disclosure chevron is drawn in grey tone 6, mirrored right to left") {
  // At scale 1, point positions in the cell are pixel positions in the rendered image.
  platform::ScreenScaleScope scale(1.0);
  const Color grey = *KRVx_VNTColorGroup::greyColors()->colorWithTone(6);
  for (bool rtl : {false, true}) {
    CAPTURE(rtl);
    DirectionScope direction(rtl);
    ListFixture fixture({{Text("One")}});
    fixture.style->setAccessoryType(1);
    fixture.relayout();
    auto cell = fixture.cell(0);
    auto image = platform::LayerRenderer().renderImage(*cell->layer(), 1.0);
    REQUIRE(image);
    // A row through the icon's bar and its dot.
    const int y = static_cast<int>(cell->bounds().size.height / 2) - 4;
    // The placeholder icon inks a bar down its left edge (x 3 to 8 of 24) and a dot at the top
    // right, leaving its middle column clear; the chevron sits 16 points from the trailing
    // edge, over the cell's white background.
    const int iconLeft = rtl ? 16 : 320 - 16 - 24;
    // LTR: the icon spans 280 to 304; the bar pixel is 285, the mirrored sample 298 and the middle
    // 291. RTL: the icon spans 16 to 40; the bar moves to 34 and the mirrored sample to 21.
    const int bar = rtl ? iconLeft + 24 - 6 : iconLeft + 5;
    const int across = rtl ? iconLeft + 5 : iconLeft + 24 - 6;
    // The middle column must show the cell's white background, so the sample proves the icon's
    // clear column and not just a grey area.
    const int middle = iconLeft + 11;
    CHECK(Near(PixelAt(*image, bar, y), grey));
    CHECK(PixelAt(*image, middle, y) == std::array<int, 4>{255, 255, 255, 255});
    // Eight points lower, on the side opposite the bar, the grey must not appear, which tells the
    // unmirrored image apart from the mirrored one.
    CHECK_FALSE(Near(PixelAt(*image, across, y + 8), grey));  // below the dot, where the bar is not
  }
}

TEST_CASE("Selecting an editing cell cross-fades its mark over 0.3 s; without a mark only the content follows") {
  platform::ScreenScaleScope scale(1.0);
  // Manual time, so animations move only when the test advances the clock with Elapse.
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  for (bool selectable : {true, false}) {
    CAPTURE(selectable);
    ListFixture fixture({{Text("One")}});
    fixture.list->selectable = selectable;
    // Whether items are selectable decides whether the layout sets the selector bit, and so
    // whether a mark is made.
    fixture.setEditing(true);
    auto cell = fixture.cell(0);
    REQUIRE(cell->content());
    cell->setSelected(true);
    CHECK(cell->content()->isSelected());
    auto mark = cell->editingSelectorImageView();
    // Without a mark, selection reaches only the content view.
    if (!selectable) {
      CHECK(mark == nullptr);
      continue;
    }
    REQUIRE(mark);
    // On the ring of the unselected mark, inside the disc of the selected one.
    const auto ring = [&] {
      platform::LayerRenderer renderer;
      // Draws the presentation state, meaning the in-flight cross-fade instead of its end state.
      renderer.setDrawsPresentation(true);
      auto image = renderer.renderImage(*mark->layer(), 1.0);
      REQUIRE(image);
      // A pixel on the unselected mark's ring that falls inside the selected mark's disc, where
      // the two images differ.
      return PixelAt(*image, 21, 12);
    };
    const auto before = ring();
    krv_testing::Elapse(time, 0.15);
    const auto halfway = ring();
    // 0.15 + 0.16 = 0.31 seconds, just past the 0.3-second transition, so the last sample shows
    // the finished state.
    krv_testing::Elapse(time, 0.16);
    const auto after = ring();
    // Grey to the selected blue: the blue channel rises through the middle.
    CHECK(before[2] < halfway[2]);
    CHECK(halfway[2] < after[2]);
    CHECK(after[2] > 230);
    // After the cross-fade, no transition layers are left on the mark.
    CHECK(mark->layer()->sublayers().empty());
  }
}

// The delegate answers only for items, so the item colour, when set, decides both the ink group
// and the label colour.
TEST_CASE("The ink takes the grey group's colour on white and the derived group's otherwise") {
  class Delegate : public VNTCollectionViewStyleDelegate {
   public:
    std::optional<Color> innerBackgroundColorAtIndexPath(const IndexPath&) override { return item; }
    std::optional<Color> item;
  };
  const Color white{1, 1, 1, 1};
  const Color blue{0.13, 0.4, 0.9, 1};
  struct Case {
    Color inner;
    std::optional<Color> itemAnswer;
    bool grey;
  };
  // White with no answer uses the grey group; blue uses its derived group; a blue delegate answer
  // beats a white style colour.
  const Case cases[] = {{white, std::nullopt, true}, {blue, std::nullopt, false}, {white, blue, false}};
  for (const Case& c : cases) {
    ListFixture fixture({{Text("One")}});
    auto delegate = std::make_shared<Delegate>();
    delegate->item = c.itemAnswer;
    fixture.style->setDelegate(delegate);
    fixture.style->setInnerBackgroundColor(c.inner);
    // A relayout sends the new style and delegate to the already visible cell.
    fixture.relayout();
    auto cell = fixture.cell(0);
    // The last line of the test checks that the grey and blue groups really give different inks,
    // so each case tells them apart.
    const Color expected = c.grey ? KRVx_VNTColorGroup::greyColors()->buttonInkColor()
                                  : KRVx_VNTColorGroup::colorGroupFromTargetColor(blue)->buttonInkColor();
    CHECK(cell->inkView()->inkColor() == expected);
    // The labels of a text row sit opaque on the cell's fill.
    auto* text = dynamic_cast<KRVx_ZOVTextContentView*>(cell->objectContentView().get());
    REQUIRE(text);
    CHECK(text->textLabel()->backgroundColor() == c.itemAnswer.value_or(c.inner));
  }
  CHECK(KRVx_VNTColorGroup::greyColors()->buttonInkColor() !=
        KRVx_VNTColorGroup::colorGroupFromTargetColor(blue)->buttonInkColor());
}

// Header and footer attributes are applied by hand to a loose cell; the delegate answers only for
// headers.
TEST_CASE("Header and footer labels of style 1 sit on the list's background, or the delegate's colour") {
  class Delegate : public VNTCollectionViewStyleDelegate {
   public:
    std::optional<Color> innerBackgroundColorForHeaderAtSection(int64_t) override { return header; }
    std::optional<Color> header;
  };
  const Color list{0.9, 0.9, 0.92, 1};
  const Color tint{0.1, 0.5, 0.3, 1};
  struct Case {
    const char* kind;
    uint64_t style;
    std::optional<Color> headerAnswer;
    Color expected;
  };
  // Style 1 footers and headers take the list background. A style 0 footer keeps the style
  // controller's own inner colour, white here. A header's delegate answer overrides the list
  // background.
  const Case cases[] = {
      {platform::kCollectionElementKindSectionFooter, 1, std::nullopt, list},
      {platform::kCollectionElementKindSectionFooter, 0, std::nullopt, Color{1, 1, 1, 1}},
      {platform::kCollectionElementKindSectionHeader, 1, std::nullopt, list},
      {platform::kCollectionElementKindSectionHeader, 1, tint, tint},
  };
  for (const Case& c : cases) {
    CAPTURE(c.kind);
    CAPTURE(c.style);
    ListFixture fixture({{Text("One")}});
    // The list background is set before the attributes are applied, because
    // setInnerBackgroundColor reads it from the collection view.
    fixture.view->setBackgroundColor(list);
    fixture.style->setSectionFooterStyle(c.style);
    fixture.style->setSectionHeaderStyle(c.style);
    auto delegate = std::make_shared<Delegate>();
    delegate->header = c.headerAnswer;
    fixture.style->setDelegate(delegate);
    auto cell = KRVx_VNTCollectionViewCell::create();
    cell->updateCellWithObject(Text("Notes"));
    auto a = KRVx_VNTCollectionViewLayoutAttributes::forSupplementaryView<
        KRVx_VNTCollectionViewLayoutAttributes>(c.kind, IndexPath::forItem(0, 0));
    a->setFrame({0, 0, 320, 30});
    a->setStyleController(fixture.style);
    // The cell already has its text content view, so updateLabelBackgroundColor reaches both
    // labels during this call.
    cell->applyLayoutAttributes(*a);
    CHECK(cell->innerBackgroundColor() == c.expected);
    auto* text = dynamic_cast<KRVx_ZOVTextContentView*>(cell->objectContentView().get());
    REQUIRE(text);
    CHECK(text->textLabel()->backgroundColor() == c.expected);
    CHECK(text->detailTextLabel()->backgroundColor() == c.expected);
  }
}

// Appearance animation is switched on, then a relayout makes the cells pass through
// updateAppearanceAnimation.
TEST_CASE("Cells stay transparent until the appearance begins, then fade in") {
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  ListFixture fixture({{Text("One"), Text("Two")}});
  fixture.style->setShouldAnimateCellsOnAppearance(true);
  fixture.relayout();
  auto cell = fixture.cell(1);
  // The first pass: the layout has armed the appearance, which begins from the main queue.
  CHECK(fixture.style->willAnimateCellsOnAppearance());
  CHECK(cell->contentView()->alpha() == 0);
  CHECK(cell->dividerView()->alpha() == 0);

  // Advancing by zero runs the queued start of the appearance, which clears the pending flag.
  krv_testing::Elapse(time, 0);  // the appearance begins
  CHECK_FALSE(fixture.style->willAnimateCellsOnAppearance());
  krv_testing::Elapse(time, 1.0);
  // After a second, the appearance has finished and turned itself off, and both views are fully
  // opaque.
  CHECK_FALSE(fixture.style->shouldAnimateCellsOnAppearance());
  CHECK(cell->contentView()->alpha() == 1);
  CHECK(cell->dividerView()->alpha() == 1);
}

// A content view that takes the keyboard focus and speaks for its row.
class FocusView : public platform::View, public ZOVContentView {
 public:
  // The only real behaviour is that it can take focus; the other content-view members do nothing.
  bool canBecomeFirstResponder() const override { return true; }
  void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>&) override {}
  void prepareForReuse() override {}
  bool isSelected() const override { return false; }
  void setSelected(bool) override {}
  bool isHighlighted() const override { return false; }
  void setHighlighted(bool) override {}
};

class FocusClass : public KRVx_ZOVContentViewClass {
 public:
  std::string className() const override { return "FocusView"; }
  std::shared_ptr<platform::View> makeView(const Rect& frame) const override {
    auto view = platform::View::make<FocusView>(frame);
    view->setAccessibilityLabel("Name");
    view->setAccessibilityValue("Ada");
    return view;
  }
};

class FocusObject : public ZOVContentViewObject {
 public:
  const KRVx_ZOVContentViewClass& contentViewClass() const override {
    // One static class instance, so every object returns the same address and the cell keeps a
    // single view.
    static const FocusClass shared;
    return shared;
  }
};

TEST_CASE("A cell's focus and accessibility are its content view's") {
  auto cell = KRVx_VNTCollectionViewCell::create({0, 0, 320, 48});
  // The cell's own traits, used while the content view has none.
  cell->setAccessibilityTraits(platform::kAccessibilityTraitButton);
  // Without a content view the cell refuses focus, since it never takes focus itself.
  CHECK_FALSE(cell->becomeFirstResponder());  // no content yet
  cell->updateCellWithObject(std::make_shared<FocusObject>());
  CHECK(cell->accessibilityLabel() == "Name");
  CHECK(cell->accessibilityValue() == "Ada");
  // The content has no traits of its own: the cell's stand.
  CHECK(cell->accessibilityTraits() == platform::kAccessibilityTraitButton);
  cell->objectContentView()->setAccessibilityTraits(platform::kAccessibilityTraitStaticText);
  CHECK(cell->accessibilityTraits() == platform::kAccessibilityTraitStaticText);

  CHECK(cell->becomeFirstResponder());
  CHECK(cell->objectContentView()->isFirstResponder());
  // Focus goes to the content view, never to the cell.
  CHECK_FALSE(cell->isFirstResponder());
  // True because the content view gave up focus; after that, nothing in the app holds focus.
  CHECK(cell->resignFirstResponder());
  CHECK(platform::InterfaceEnvironment::firstResponder() == nullptr);
}

}  // namespace
