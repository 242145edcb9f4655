/*
 * Tests the editing controller in a real window, with a list in a 320-point-wide view, manual time
 * and injected touches. ListModel answers the data source, delegate and kit questions, logs every
 * editing notice and edits its own sections on moves, exchanges and swipe removals. Each test
 * builds a Fixture, drives fingers and time, and then checks the snapshot's transform, alpha and
 * presentation layer, the order of the model's notices, the resulting titles and the content
 * offset. Swipe cases check the swing and fade geometry against the header's constants. Drag cases
 * cover moves, exchanges, refusals, section removal, autoscroll clamping and the pick-up scale
 * timing.
 */
#include "uikit/vnt_collection_view_editing_controller.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/elapse_test_support.h"
#include "uikit/section_header_content_view.h"
#include "uikit/text_content_view_object.h"

namespace vnt_collection_view_editing_controller_test {

using platform::AffineTransform;
using platform::Color;
using platform::IndexPath;
using platform::Point;
using platform::Rect;
using ObjectPtr = std::shared_ptr<ZOVContentViewObject>;

// One screen point per pixel is forced in the fixture, so these heights are also pixel heights in
// rendered snapshots.
constexpr double kRowHeight = 44;
constexpr double kHeaderHeight = 30;
// One display refresh at 60 Hz, used as the tolerance for completions that are seen only on the
// next refresh.
constexpr double kFrame = 1.0 / 60;

// A real platform cell showing a content object through a content view of the object's class,
// kept while the class stays. Headers, items and footers get their own background colours so
// that pictures tell them apart.
class HostCell : public platform::CollectionViewCell {
 public:
  // A null object leaves the cell unchanged. The content view is rebuilt only when the object's
  // view class differs from the one shown, compared by address, and otherwise it is just updated,
  // so reused cells keep their view.
  void show(const ObjectPtr& object, const Color& color) {
    if (!object) return;
    const auto& viewClass = object->contentViewClass();
    if (!content_ || shownClass_ != &viewClass) {
      if (content_) content_->removeFromSuperview();
      content_ = viewClass.makeView(bounds());
      shownClass_ = &viewClass;
      addSubview(content_);
    }
    dynamic_cast<ZOVContentView&>(*content_).updateViewWithObject(object);
    content_->setBackgroundColor(color);
    setNeedsLayout();
  }
  // The content view always fills the cell, whatever size the layout gives it.
  void layoutSubviews() override {
    platform::CollectionViewCell::layoutSubviews();
    if (content_) content_->setFrame(bounds());
  }

 private:
  std::shared_ptr<platform::View> content_;
  const KRVx_ZOVContentViewClass* shownClass_ = nullptr;
};

// Opaque blue, green and red, so a rendered snapshot's pixels tell which element they came from.
const Color kHeaderColor{0, 0, 1, 1}, kItemColor{0, 1, 0, 1}, kFooterColor{1, 0, 0, 1};

// The list for these tests: sections of kit content objects with optional header and footer
// objects, answering the platform's and the kit's questions, recording every notification and
// changing itself on the notifications the kit's model acts on (moves, swipe removals).
class ListModel : public VNTCollectionViewModelDelegate,
                  public platform::CollectionViewDataSource,
                  public platform::CollectionViewDelegate,
                  public KRVx_VNTCollectionViewModelQueries,
                  public KRVx_VNTCollectionViewEditableModel {
 public:
  struct Section {
    ObjectPtr header;
    std::vector<ObjectPtr> items;
    ObjectPtr footer;
  };

  // Items are plain text objects, and headers are the section header subclass of the same text
  // object.
  static ObjectPtr Item(const std::string& title) {
    return KRVx_ZOVTextContentViewObject::objectWithTitle(title);
  }
  static ObjectPtr Header(const std::string& title) {
    return KRVx_ZOVTextContentViewObject::objectWithTitle<KRVx_ZOVSectionHeaderContentViewObject>(
        title);
  }

  // The titles of the items, section by section.
  std::vector<std::vector<std::string>> titles() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& s : sections) {
      out.emplace_back();
      for (const auto& item : s.items) {
        out.back().push_back(
            std::dynamic_pointer_cast<KRVx_ZOVTextContentViewObject>(item)->title()->string());
      }
    }
    return out;
  }

  // platform::CollectionViewDataSource.
  int64_t numberOfSectionsInCollectionView(platform::CollectionView&) override {
    return static_cast<int64_t>(sections.size());
  }
  // at() throws on a section index out of range instead of reading past the vector.
  int64_t numberOfItemsInSection(platform::CollectionView&, int64_t s) override {
    return static_cast<int64_t>(sections.at(static_cast<size_t>(s)).items.size());
  }
  std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(
      platform::CollectionView& view, const IndexPath& path) override {
    auto cell = std::static_pointer_cast<HostCell>(view.dequeueReusableCell("cell", path));
    cell->show(itemAtIndexPath(path), kItemColor);
    return cell;
  }
  // A section without the header or footer object answers null for that kind; any other kind is
  // dequeued and, if it is a HostCell, shown with a null object, which leaves it unchanged.
  std::shared_ptr<platform::CollectionReusableView> viewForSupplementaryElementOfKind(
      platform::CollectionView& view, const std::string& kind, const IndexPath& path) override {
    const auto& s = sections.at(static_cast<size_t>(path.section));
    const bool header = kind == platform::kCollectionElementKindSectionHeader;
    const ObjectPtr& object = header ? s.header : s.footer;
    if (!object && (header || kind == platform::kCollectionElementKindSectionFooter)) {
      return nullptr;
    }
    auto supplementary = view.dequeueReusableSupplementaryView(kind, kind, path);
    if (auto host = std::dynamic_pointer_cast<HostCell>(supplementary)) {
      host->show(object, header ? kHeaderColor : kFooterColor);
    }
    return supplementary;
  }

  // platform::CollectionViewDelegate: rows of 44 points, headers and footers of 30.
  std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView& view,
                                                       platform::CollectionViewLayout&,
                                                       const IndexPath&) override {
    return platform::Size{view.bounds().size.width, kRowHeight};
  }
  std::optional<platform::Size> referenceSizeForHeaderInSection(platform::CollectionView& view,
                                                                platform::CollectionViewLayout&,
                                                                int64_t s) override {
    // A section without a header gets a zero-height reference size, which the flow layout treats
    // as no header.
    return platform::Size{view.bounds().size.width, hasHeaderInSection(s) ? kHeaderHeight : 0};
  }
  std::optional<platform::Size> referenceSizeForFooterInSection(platform::CollectionView& view,
                                                                platform::CollectionViewLayout&,
                                                                int64_t s) override {
    return platform::Size{view.bounds().size.width, hasFooterInSection(s) ? kHeaderHeight : 0};
  }

  // KRVx_VNTCollectionViewModelQueries.
  bool hasHeaderInSection(int64_t s) const override {
    return s >= 0 && s < static_cast<int64_t>(sections.size()) &&
           sections[static_cast<size_t>(s)].header != nullptr;
  }
  bool hasFooterInSection(int64_t s) const override {
    return s >= 0 && s < static_cast<int64_t>(sections.size()) &&
           sections[static_cast<size_t>(s)].footer != nullptr;
  }
  bool hasItemInSection(int64_t s) const override {
    return s >= 0 && s < static_cast<int64_t>(sections.size()) &&
           !sections[static_cast<size_t>(s)].items.empty();
  }
  bool canSelectItemDuringEditingAtIndexPath(const IndexPath&) const override { return true; }
  bool canMoveItemAtIndexPath(const IndexPath&) const override { return true; }
  std::vector<IndexPath> allIndexPaths() const override {
    std::vector<IndexPath> paths;
    for (size_t s = 0; s < sections.size(); ++s) {
      for (size_t i = 0; i < sections[s].items.size(); ++i) {
        paths.push_back(IndexPath::forItem(static_cast<int64_t>(i), static_cast<int64_t>(s)));
      }
    }
    return paths;
  }

  // KRVx_VNTCollectionViewEditableModel.
  ObjectPtr itemAtIndexPath(const IndexPath& path) const override {
    // An out-of-range section or item answers null rather than throwing, unlike the data source
    // methods above.
    if (path.section < 0 || path.section >= static_cast<int64_t>(sections.size())) return nullptr;
    const auto& items = sections[static_cast<size_t>(path.section)].items;
    if (path.item < 0 || path.item >= static_cast<int64_t>(items.size())) return nullptr;
    return items[static_cast<size_t>(path.item)];
  }
  std::vector<ObjectPtr> itemsInSection(int64_t section) const override {
    return sections.at(static_cast<size_t>(section)).items;
  }
  // Inserts before path.item, so inserting at the item count appends.
  void insertItem(ObjectPtr item, const IndexPath& path) override {
    auto& items = sections.at(static_cast<size_t>(path.section)).items;
    items.insert(items.begin() + path.item, std::move(item));
  }
  // A bare section goes with its last item.
  void removeItemAtIndexPath(const IndexPath& path) override {
    // A section left with no items, no header and no footer is erased, and later sections move up
    // by one index.
    auto& s = sections.at(static_cast<size_t>(path.section));
    s.items.erase(s.items.begin() + path.item);
    if (s.items.empty() && !s.header && !s.footer) {
      sections.erase(sections.begin() + path.section);
    }
  }
  void performBatchUpdates(const std::function<void()>& updates, platform::CollectionView& view,
                           std::function<void(bool finished)> completion) override {
    view.performBatchUpdates(updates, std::move(completion));
  }

  // VNTCollectionViewModelDelegate.
  void collectionViewWillBeginEditing(CollectionView&) override { log("will begin editing"); }
  void collectionViewDidBeginEditing(CollectionView&) override { log("did begin editing"); }
  void collectionViewWillEndEditing(CollectionView&) override { log("will end editing"); }
  void collectionViewDidEndEditing(CollectionView&) override { log("did end editing"); }
  std::optional<bool> canMoveItemAtIndexPathToIndexPath(CollectionView&, const IndexPath&,
                                                        const IndexPath&) override {
    return canMoveTo;
  }
  std::optional<bool> shouldExchangeItemDuringMoveAtIndexPath(CollectionView&, const IndexPath&,
                                                              const IndexPath&) override {
    return exchange;
  }
  // Swaps the two objects in place and reloads both cells, so an exchange keeps every other item
  // where it was.
  void willExchangeItemAtIndexPath(CollectionView& view, const IndexPath& from,
                                   const IndexPath& to) override {
    log("will exchange " + Name(from) + " " + Name(to));
    std::swap(sections.at(static_cast<size_t>(from.section)).items.at(static_cast<size_t>(from.item)),
              sections.at(static_cast<size_t>(to.section)).items.at(static_cast<size_t>(to.item)));
    view.reloadItemsAtIndexPaths({from, to});
  }
  void willBeginDraggingItemAtIndexPath(CollectionView&, const IndexPath& p) override {
    log("will drag " + Name(p));
  }
  void didEndDraggingItemAtIndexPath(CollectionView&, const IndexPath& p) override {
    log("did drag " + Name(p));
  }
  // Removes the object and reinserts it at the target path, then tells the view about the deletion
  // and the insertion.
  void willMoveItemAtIndexPath(CollectionView& view, const IndexPath& from,
                               const IndexPath& to) override {
    log("will move " + Name(from) + " " + Name(to));
    auto object = itemAtIndexPath(from);
    auto& source = sections.at(static_cast<size_t>(from.section)).items;
    source.erase(source.begin() + from.item);
    insertItem(object, to);
    view.deleteItemsAtIndexPaths({from});
    view.insertItemsAtIndexPaths({to});
  }
  void didMoveItemAtIndexPath(CollectionView&, const IndexPath& from, const IndexPath& to) override {
    log("did move " + Name(from) + " " + Name(to));
  }
  void willBeginSwipeToDismissItemAtIndexPath(CollectionView&, const IndexPath& p) override {
    log("will swipe " + Name(p));
  }
  // The removal runs inside a batch update on the view, so the model and the view lose the item
  // together.
  void didEndSwipeToDismissItemAtIndexPath(CollectionView& view, const IndexPath& p) override {
    log("did swipe " + Name(p));
    view.performBatchUpdates([&] {
      removeItemAtIndexPath(p);
      view.deleteItemsAtIndexPaths({p});
    });
  }
  void didCancelSwipeToDismissItemAtIndexPath(CollectionView&, const IndexPath& p) override {
    log("cancel swipe " + Name(p));
  }
  void willBeginSwipeToDismissSection(CollectionView&, int64_t s) override {
    log("will swipe section " + std::to_string(s));
  }
  void didEndSwipeToDismissSection(CollectionView&, int64_t s) override {
    log("did swipe section " + std::to_string(s));
  }
  void didCancelSwipeToDismissSection(CollectionView&, int64_t s) override {
    log("cancel swipe section " + std::to_string(s));
  }

  static std::string Name(const IndexPath& p) {
    return std::to_string(p.section) + "." + std::to_string(p.item);
  }
  void log(std::string event) { events.push_back(std::move(event)); }

  std::vector<Section> sections;
  std::vector<std::string> events;
  // The answers to the editing controller's optional questions; none by default.
  std::optional<bool> canMoveTo, exchange;
};

// A 320-point list in a window of the same width, its model and its editing controller; time is
// manual and fingers are injected in window points (the list sits at the window's origin).
struct Fixture {
  // Order matters here. The style controller and data source are set before the editing controller
  // is made, the editing controller is registered on the view before editing is allowed, and the
  // window lays out once so that cells exist before any finger lands.
  explicit Fixture(std::vector<ListModel::Section> sections, double height = 480)
      : window(platform::Window::create({0, 0, 320, height})) {
    window->setHidden(false);
    model->sections = std::move(sections);
    view = KRVx_VNTCollectionView::create(Rect(0, 0, 320, height),
                                          KRVx_VNTCollectionViewFlowLayout::create());
    view->registerCellClass("cell", [] { return platform::View::make<HostCell>(Rect()); });
    for (const char* kind : {platform::kCollectionElementKindSectionHeader,
                             platform::kCollectionElementKindSectionFooter}) {
      view->registerSupplementaryViewClass(kind, kind,
                                           [] { return platform::View::make<HostCell>(Rect()); });
    }
    style = KRVx_VNTCollectionViewStyleController::initWithCollectionView(view);
    view->setStyleController(style);
    view->setDataSource(model);
    view->setDelegate(model);
    editing = KRVx_VNTCollectionViewEditingController::initWithCollectionView(view, model);
    view->setEditingController(editing);
    view->setAllowsEditing(true);
    window->addSubview(view);
    window->layoutIfNeeded();
  }

  // Advances the manual clock, so timers, display links and animations all run in simulated time.
  void elapse(double seconds) { krv_testing::Elapse(time, seconds); }
  // Editing on, its animations over and the model's log cleared.
  void beginEditing() {
    view->setEditing(true);
    elapse(0.5);
    model->events.clear();
  }
  // Moves time on in steps of a millisecond until the condition holds; answers the time taken.
  template <typename Condition>
  double elapseUntil(Condition condition, double limit = 2) {
    double elapsed = 0;
    while (!condition() && elapsed < limit) {
      elapse(0.001);
      elapsed += 0.001;
    }
    return elapsed;
  }
  // The centre of an item in window points.
  Point center(int64_t item, int64_t section = 0) const {
    const Rect f = view->layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, section))->frame();
    return view->convertPointToView({f.minX() + f.size.width / 2, f.minY() + f.size.height / 2},
                                    window.get());
  }
  // A horizontal drag from a point, in even steps 10 ms apart, the finger staying down.
  void swipe(const Point& from, double dx, int steps = 10) {
    // Each step moves the finger by an equal share of dx after 10 ms. With the default 10 steps, a
    // 100-point swipe takes 100 ms; the caller must lift or cancel the finger afterwards.
    fingers.down(1, from);
    for (int k = 1; k <= steps; ++k) {
      elapse(0.01);
      fingers.move(1, {from.x + dx * k / steps, from.y});
    }
  }
  // A long press on a point, held past the recogniser's minimum duration.
  void press(const Point& at) {
    fingers.down(1, at);
    fingers.wait(0.6);
  }
  std::shared_ptr<platform::View> snapshot() const { return editing->cellSnapshot(); }
  // The presentation layer shows the values an animation currently displays, while the view's own
  // transform already holds the animation's end value.
  AffineTransform presentedTransform(const platform::View& v) const {
    return v.layer()->presentationLayer()->transform();
  }
  std::shared_ptr<platform::CollectionViewCell> cell(int64_t item, int64_t section = 0) const {
    view->layoutIfNeeded();
    return view->cellForItemAtIndexPath(IndexPath::forItem(item, section));
  }

  platform::ManualTimeScope time{1'700'000'000.0, 100.0};
  // One point per pixel, so snapshot image sizes equal their point sizes.
  platform::ScreenScaleScope scale{1.0};
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<ListModel> model = std::make_shared<ListModel>();
  std::shared_ptr<KRVx_VNTCollectionView> view;
  std::shared_ptr<KRVx_VNTCollectionViewStyleController> style;
  std::shared_ptr<KRVx_VNTCollectionViewEditingController> editing;
  platform::TouchInjector fingers{window};
};

ListModel::Section Bare(std::initializer_list<const char*> titles) {
  ListModel::Section s;
  for (const char* t : titles) s.items.push_back(ListModel::Item(t));
  return s;
}

std::vector<ListModel::Section> FiveItems() { return {Bare({"A", "B", "C", "D", "E"})}; }
// More than a 300-point list shows.
std::vector<ListModel::Section> SixteenItems() {
  return {Bare({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                "15"})};
}

TEST_CASE("A held swipe moves, swings and fades the item's snapshot by its distance") {
  struct Case {
    double distance;
    double alpha;
  };
  // Threshold 160 on a 320-point list: straight within 50, fading to half at 160.
  const Case cases[] = {{40, 1}, {-40, 1}, {105, 0.75}, {160, 0.5}, {240, 0.5}, {-105, 0.75}};
  for (const Case& c : cases) {
    CAPTURE(c.distance);
    // A new fixture for each case, so no snapshot or notice carries over from the previous
    // distance.
    Fixture f(FiveItems());
    f.view->setAllowsSwipeToDismissItem(true);
    f.swipe(f.center(1), c.distance);
    REQUIRE(f.snapshot());
    CHECK(f.editing->panningCellIndexPath() == IndexPath::forItem(1, 0));
    CHECK(f.model->events == std::vector<std::string>{"will swipe 0.1"});
    CHECK(f.cell(1)->isHidden());  // the snapshot stands in for it
    CHECK(f.snapshot()->superview() == f.view);
    CHECK(f.view->subviews().front() == f.snapshot());  // behind the cells
    const AffineTransform t = f.snapshot()->transform();
    CHECK(f.snapshot()->alpha() == doctest::Approx(c.alpha));
    if (std::fabs(c.distance) <= 50) {
      CHECK(t == AffineTransform::translation(c.distance, 0));
    } else {
      // The turn is π/6 per list width beyond the dead zone: at 105 it is 55/320 × π/6. It carries
      // the sign of the swipe.
      const double angle = (std::fabs(c.distance) - 50) / 320 * std::numbers::pi / 6;
      CHECK(t.b == doctest::Approx(std::copysign(std::sin(angle), c.distance)));
      // The centre swings about the point 400 below it and moves sideways.
      const double sideways = std::copysign(
          std::max(std::fabs(c.distance) * 0.5669872981077806, 50.0), c.distance);
      const Point centre = t.apply({0, 0});
      CHECK(centre.x == doctest::Approx(sideways + 400 * std::sin(std::copysign(angle, c.distance))));
      CHECK(centre.y == doctest::Approx(400 * (1 - std::cos(angle))));
    }
    f.fingers.cancel(1);
    f.elapse(0.5);
  }
}

// Dismissal thresholds are set for each width. At width 100 the threshold equals the dead zone, at
// width 80 it falls inside it, and at width 0 it is 0, so every x beyond the dead zone already
// gives an alpha of 0.5.
TEST_CASE("The swing has no turn on a list without width and keeps its alpha on narrow lists") {
  Fixture f(FiveItems());
  const struct {
    double width, x, alpha;
  } rows[] = {{320, 105, 0.75}, {100, 60, 0.5}, {80, 55, 0.5}, {0, 70, 0.5}};
  for (const auto& row : rows) {
    CAPTURE(row.width);
    f.view->setFrame(Rect(0, 0, row.width, 480));
    CHECK(f.editing->distanceThresholdForDismissal() == row.width / 2);
    const double alpha = f.editing->dismissalAlphaForTranslationX(row.x);
    CHECK(alpha == doctest::Approx(row.alpha));
  }
  // No width: the element moves sideways without turning.
  const AffineTransform t = f.editing->transformItemDismissalToTranslationX(70);
  CHECK(t.b == 0);
  CHECK(t.apply({0, 0}).x == doctest::Approx(50));
}

TEST_CASE("Released short of the threshold the item springs back and shows again") {
  Fixture f(FiveItems());
  f.view->setAllowsSwipeToDismissItem(true);
  // A 100-point swipe is short of the 160-point threshold.
  f.swipe(f.center(2), 100);
  REQUIRE(f.snapshot());
  auto snapshot = f.snapshot();
  // Holding still for 0.2 s leaves no velocity, so no momentum carries the release past the
  // threshold.
  f.elapse(0.2);  // held still: no momentum
  f.fingers.up(1);
  // The model is already back; the presentation swings home over 0.2 s.
  CHECK(snapshot->transform().isIdentity());
  CHECK(snapshot->alpha() == 1);
  f.elapse(0.1);
  // Halfway through the 0.2 s spring back, the presented offset lies strictly between home and the
  // 100-point release position's swing.
  const double halfway = f.presentedTransform(*snapshot).tx;
  CHECK(halfway > 1);
  CHECK(halfway < 60);
  CHECK(snapshot->layer()->presentationLayer()->opacity() > 0.75);
  CHECK(f.model->events == std::vector<std::string>{"will swipe 0.2"});
  // The group's end is seen on the display refresh after it.
  const double rest = f.elapseUntil([&] { return f.model->events.size() == 2; });
  // The cancel notice arrives at the end of the spring back, about 0.1 s after the halfway check,
  // and at most one display refresh plus a small margin later.
  CHECK(rest >= 0.095);
  CHECK(rest <= 0.1 + kFrame + 0.002);
  CHECK(f.model->events.back() == "cancel swipe 0.2");
  CHECK(snapshot->superview() == nullptr);
  CHECK(f.snapshot() == nullptr);
  CHECK_FALSE(f.editing->panningCellIndexPath());
  CHECK_FALSE(f.cell(2)->isHidden());
  CHECK(f.model->titles() == std::vector<std::vector<std::string>>{{"A", "B", "C", "D", "E"}});
}

TEST_CASE("Released fast the item is dismissed to the list's width, the model told first") {
  Fixture f(FiveItems());
  f.view->setAllowsSwipeToDismissItem(true);
  // 100 points in 50 ms: 2,000 points per second, projecting 100 points further.
  f.swipe(f.center(1), 100, 5);
  auto snapshot = f.snapshot();
  REQUIRE(snapshot);
  f.fingers.up(1);
  // Both notices come on release, before the fade starts, and the model has already removed "B".
  CHECK(f.model->events == std::vector<std::string>{"will swipe 0.1", "did swipe 0.1"});
  CHECK(f.model->titles() == std::vector<std::vector<std::string>>{{"A", "C", "D", "E"}});
  const AffineTransform target = f.editing->transformItemDismissalToTranslationX(320);
  CHECK(snapshot->transform() == target);
  CHECK(snapshot->alpha() == 0);
  // 0.15 s into the 0.3 s dismissal, the presented opacity and offset are between their start and
  // target.
  f.elapse(0.15);
  const auto presented = snapshot->layer()->presentationLayer();
  CHECK(presented->opacity() > 0);
  CHECK(presented->opacity() < 1);
  CHECK(presented->transform().tx > 50);
  CHECK(presented->transform().tx < target.tx);
  CHECK(snapshot->superview() == f.view);
  // By 0.35 s the dismissal has ended, the snapshot has left the view, and no cancel notice
  // followed.
  f.elapse(0.2);
  CHECK(snapshot->superview() == nullptr);
  CHECK_FALSE(f.editing->panningCellIndexPath());
  CHECK(f.model->events.size() == 2);  // no cancel
}

TEST_CASE("A mostly vertical pan scrolls the list and takes nothing") {
  Fixture f(SixteenItems(), 300);
  f.view->setAllowsSwipeToDismissItem(true);
  f.view->setAllowsSwipeToDismissSection(true);
  const Point start = f.center(4);
  // Ten points across and 120 up in 0.2 s: the pan never becomes a swipe, so the list's scroll
  // view takes the movement.
  f.fingers.drag(start, {start.x + 10, start.y - 120}, 0.2, 10, false);
  CHECK(f.snapshot() == nullptr);
  CHECK(f.model->events.empty());
  CHECK(f.view->contentOffset().y > 80);
  f.fingers.up(1);
  f.elapse(1);
  CHECK(f.model->events.empty());
}

TEST_CASE("Outside editing a section swipe takes header, items and footer as one picture") {
  // The layout is A and B at 0..88, then the second section's header at 88..118, C and D at
  // 118..206 and its footer at 206..236, then E.
  ListModel::Section first = Bare({"A", "B"});
  ListModel::Section second = Bare({"C", "D"});
  second.header = ListModel::Header("Second");
  second.footer = ListModel::Item("Footer");
  Fixture f({first, second, Bare({"E"})});
  f.view->setAllowsSwipeToDismissSection(true);
  f.view->setAllowsSwipeToDismissItem(true);
  f.swipe(f.center(0, 1), 40);
  auto snapshot = f.snapshot();
  REQUIRE(snapshot);
  CHECK(f.model->events == std::vector<std::string>{"will swipe section 1"});
  CHECK(f.editing->panningSection() == 1);
  CHECK_FALSE(f.editing->panningCellIndexPath());
  // From the top of the header to the bottom of the footer: 30, two rows and 30.
  const Rect header = f.view->collectionViewLayout()
                          ->layoutAttributesForSupplementaryViewOfKind(
                              platform::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 1))
                          ->frame();
  const Rect area = snapshot->frame();
  CHECK(area.minY() == header.minY());
  // 148 points = 30 + 2 × 44 + 30.
  CHECK(area.size.height == 30 + 88 + 30);
  CHECK(area.minY() >= f.view->layoutAttributesForItemAtIndexPath(IndexPath::forItem(1, 0))
                           ->frame().maxY());
  CHECK(snapshot->transform() == AffineTransform::translation(40, 0));
  auto imageView = std::dynamic_pointer_cast<platform::ImageView>(snapshot->subviews().front());
  REQUIRE(imageView);
  const auto& image = imageView->image();
  REQUIRE(image);
  // At one pixel per point the image is 148 pixels high. Rows 15, 60 and 133 fall inside the
  // header (0..30), the items (30..118) and the footer (118..148).
  CHECK(image->pixelHeight() == 148);
  const int x = static_cast<int>(area.size.width) - 4;
  CHECK(image->pixelWidth() == static_cast<int>(area.size.width));
  CHECK(image->rgbaAt(x, 15) == 0x0000FFFF);   // header
  CHECK(image->rgbaAt(x, 60) == 0x00FF00FF);   // item
  CHECK(image->rgbaAt(x, 133) == 0xFF0000FF);  // footer
  // The whole section hides behind its picture; the others stay.
  f.view->layoutIfNeeded();
  CHECK(f.cell(0, 1)->isHidden());
  CHECK(f.cell(1, 1)->isHidden());
  CHECK(f.view->supplementaryViewForElementKind(platform::kCollectionElementKindSectionHeader,
                                                IndexPath::forItem(0, 1))
            ->isHidden());
  CHECK_FALSE(f.cell(0, 0)->isHidden());
  CHECK_FALSE(f.cell(0, 2)->isHidden());
  // The 40-point horizontal swipe does not scroll the list.
  CHECK(f.view->contentOffset().y == 0);
  f.fingers.cancel(1);
  f.elapse(0.5);
  CHECK(f.model->events.back() == "cancel swipe section 1");
  CHECK_FALSE(f.cell(0, 1)->isHidden());

  // While editing only single items go.
  f.beginEditing();
  f.swipe(f.center(0, 1), 40);
  CHECK(f.model->events == std::vector<std::string>{"will swipe 1.0"});
  CHECK(f.editing->panningSection() == platform::kNotFound);
  f.fingers.cancel(1);
  f.elapse(0.5);
  // With item swipes turned off during editing, the swipe starts nothing.
  f.view->setAllowsSwipeToDismissItem(false);
  f.model->events.clear();
  f.swipe(f.center(0, 1), 40);
  CHECK(f.snapshot() == nullptr);
  CHECK(f.model->events.empty());
  f.fingers.up(1);
}

TEST_CASE("A long press drags only while editing, and only from an item") {
  SUBCASE("outside editing, or away from the items, nothing starts") {
    const struct {
      bool editing;
      bool onItem;
    } rows[] = {{false, true}, {true, false}};
    for (const auto& row : rows) {
      CAPTURE(row.editing);
      Fixture f(FiveItems());
      if (row.editing) f.beginEditing();
      // Five rows end at y = 220, so the point at y = 400 lies below every item.
      f.press(row.onItem ? f.center(1) : Point{160, 400});
      CHECK(f.snapshot() == nullptr);
      CHECK_FALSE(f.editing->reorderableCellIndexPath());
      CHECK(f.model->events.empty());
      CHECK(f.view->isScrollEnabled());
      f.fingers.up(1);
    }
  }
  SUBCASE("inside editing an item lifts with a shadow and follows the finger vertically") {
    Fixture f(FiveItems());
    f.beginEditing();
    const Point start = f.center(1);
    f.press(start);
    auto snapshot = f.snapshot();
    REQUIRE(snapshot);
    CHECK(f.model->events == std::vector<std::string>{"will drag 0.1"});
    f.view->layoutIfNeeded();  // new element views come to the front of the subviews
    // The snapshot is drawn above every cell, even those laid out after it.
    CHECK(f.view->layer()->sublayersInDrawingOrder().back() == snapshot->layer());
    // Scrolling is turned off while dragging, so the list does not scroll under the finger.
    CHECK_FALSE(f.view->isScrollEnabled());
    const auto& shadow = snapshot->subviews().front()->layer();
    CHECK(shadow->shadowOpacity() == doctest::Approx(0.2));
    CHECK(shadow->shadowOffset() == platform::Size{0, 1});
    CHECK(shadow->shadowColor() == Color{0, 0, 0, 1});
    CHECK(shadow->shadowPath()->boundingBox() == snapshot->bounds());
    f.fingers.move(1, {start.x + 30, start.y + 12});
    f.fingers.move(1, {start.x + 40, start.y + 20});
    // Only the vertical part of the finger's travel moves the snapshot: 20 points down, none
    // across.
    CHECK(snapshot->transform() == AffineTransform::translation(0, 20));
    f.fingers.up(1);
    f.elapse(0.35);
    CHECK(f.model->events.back() == "did drag 0.1");
    CHECK(f.snapshot() == nullptr);
    CHECK(f.view->isScrollEnabled());
  }
}

TEST_CASE("Dragging moves or exchanges the item as the finger passes others, as the model says") {
  struct Case {
    const char* name;
    std::optional<bool> canMoveTo, exchange;
    std::vector<std::string> titles;
    std::vector<std::string> events;
    IndexPath dropped;
  };
  // Default answers move A after C. An exchange swaps A and C but is still reported as a move. A
  // refusal leaves the order alone, and A is dropped where it started.
  const Case cases[] = {
      {"move by default", {}, {}, {"B", "C", "A", "D", "E"},
       {"will drag 0.0", "will move 0.0 0.2", "did move 0.0 0.2", "did drag 0.2"},
       IndexPath::forItem(2, 0)},
      {"exchange when asked", {}, true, {"C", "B", "A", "D", "E"},
       {"will drag 0.0", "will exchange 0.0 0.2", "did move 0.0 0.2", "did drag 0.2"},
       IndexPath::forItem(2, 0)},
      {"no move where refused", false, {}, {"A", "B", "C", "D", "E"},
       {"will drag 0.0", "did drag 0.0"}, IndexPath::forItem(0, 0)},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    Fixture f(FiveItems());
    f.model->canMoveTo = c.canMoveTo;
    f.model->exchange = c.exchange;
    f.beginEditing();
    const Point start = f.center(0);
    f.press(start);
    // The first 15-point move starts the pan, and the second brings the finger to item 2's centre.
    f.fingers.move(1, {start.x, start.y + 15});
    f.fingers.move(1, {start.x, f.center(2).y});
    f.elapse(0.35);
    CHECK(f.editing->reorderableCellIndexPath() == c.dropped);
    CHECK(f.model->titles() == std::vector<std::vector<std::string>>{c.titles});
    f.fingers.up(1);
    f.elapse(0.35);
    CHECK(f.model->events == c.events);
    CHECK_FALSE(f.editing->reorderableCellIndexPath());
    CHECK_FALSE(f.cell(c.dropped.item)->isHidden());
  }
}

// The only item of the first bare section is moved into the second section.
TEST_CASE("Dragging a bare section's only item into a later section removes the emptied section") {
  Fixture f({Bare({"A"}), Bare({"B", "C", "D"})});
  f.beginEditing();
  const Point start = f.center(0, 0);
  const Point over = f.center(1, 1);  // "C"
  f.press(start);
  f.fingers.move(1, {start.x, start.y + 15});
  // The finger passes over "C" at section 1, item 1.
  f.fingers.move(1, over);
  f.elapse(0.35);
  // Inserted after the item under the finger, in that section's new place.
  CHECK(f.model->titles() == std::vector<std::vector<std::string>>{{"B", "C", "A", "D"}});
  CHECK(f.view->numberOfSections() == 1);
  CHECK(f.view->numberOfItemsInSection(0) == 4);
  CHECK(f.editing->reorderableCellIndexPath() == IndexPath::forItem(2, 0));
  CHECK(f.model->events == std::vector<std::string>{"will drag 0.0", "did move 0.0 0.2"});
  f.fingers.up(1);
  f.elapse(0.35);
  CHECK(f.model->events.back() == "did drag 0.2");
}

// Tests autoscroll near the list's top and bottom edges.
TEST_CASE("Dragging near an edge scrolls 10 points a frame until the content ends") {
  // Sixteen rows of 44 in a 300-point list: offsets run from 0 to 404.
  struct Case {
    const char* name;
    double offset;  // before the drag
    int64_t item;   // picked up
    double fingerY;  // window point the finger rests on
    int framesBeforeLeaving;  // then the finger goes back to the middle; -1 never
    std::vector<double> offsets;
  };
  // The up cases rest the finger at y = 30 and the down case at y = 270, both within 60 points of
  // an edge. Each frame adds 10 points until the offset is clamped to 0 or 404 (704 - 300), or
  // stops when the finger returns to the middle after two frames.
  const Case cases[] = {
      {"up to the top", 45, 4, 30, -1, {35, 25, 15, 5, 0}},
      {"down to the bottom", 379, 12, 270, -1, {389, 399, 404}},
      {"up until the finger leaves the margin", 200, 7, 30, 2, {190, 180}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    Fixture f(SixteenItems(), 300);
    f.beginEditing();
    f.view->setContentOffset({0, c.offset});
    const Point start = f.center(c.item);
    f.press(start);
    REQUIRE(f.snapshot());
    // A 15-point move toward the target edge starts the pan before the finger jumps to its resting
    // point.
    f.fingers.move(1, {start.x, start.y + (c.fingerY > start.y ? 15 : -15)});
    f.fingers.move(1, {start.x, c.fingerY});
    const double before = f.snapshot()->transform().ty;
    std::vector<double> offsets;
    for (int k = 0; k < 12; ++k) {
      if (k == c.framesBeforeLeaving) f.fingers.move(1, start);
      f.elapse(kFrame);
      offsets.push_back(f.view->contentOffset().y);
    }
    // Clamped frames repeat the same offset, so repeats are collapsed before comparing.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    CHECK(offsets == c.offsets);
    if (c.framesBeforeLeaving < 0) {
      // The snapshot moves as far as the content did, the last step clamped at the content's
      // edge included, so that after the last step it still sits under the finger that was
      // pressed on the item's centre.
      CHECK(f.snapshot()->transform().ty - before == offsets.back() - c.offset);
      auto snapshot = f.snapshot();
      const Point middle = snapshot->center();
      const Point under = f.view->convertPointToView(
          {middle.x, middle.y + snapshot->transform().ty}, f.window.get());
      CHECK(under.y == doctest::Approx(c.fingerY));
    }
    f.fingers.up(1);
    f.elapse(0.5);
  }
}

TEST_CASE("scaleForDragging grows the lifted image in 0.135 s and shrinks it in 0.165 s") {
  Fixture f(FiveItems());
  f.editing->setScaleForDragging(1.05);
  f.beginEditing();
  f.fingers.down(1, f.center(1));
  // The finger goes down without a timed press, so the measured time includes the 0.5 s before the
  // item lifts; the growth alone is checked against 0.135 s to within 10 %.
  const double grow = f.elapseUntil([&] {
    return f.snapshot() &&
           f.presentedTransform(*f.snapshot()->subviews().front()).a >= 1.05 - 1e-9;
  });
  // The press itself takes 0.5 s before the image lifts.
  CHECK(grow - 0.5 == doctest::Approx(0.135).epsilon(0.1));
  auto snapshot = f.snapshot();
  f.fingers.up(1);
  // After the 0.3 s settle the snapshot is still in the view and shrinks over 0.165 s; it is
  // removed one display refresh after the shrink at most.
  f.elapse(0.3);  // the settle
  auto image = snapshot->subviews().front();
  CHECK(snapshot->superview() == f.view);
  const double shrink = f.elapseUntil([&] { return snapshot->superview() == nullptr; });
  CHECK(shrink >= 0.16);
  CHECK(shrink <= 0.165 + kFrame + 0.002);
  CHECK(image->transform().isIdentity());
}

TEST_CASE("Editing switches selection and inlays with the model told before and after") {
  Fixture f(FiveItems());
  f.view->selectItemAtIndexPath(IndexPath::forItem(1, 0));
  f.view->setEditing(true, true);
  CHECK(f.editing->isEditing());
  CHECK(f.view->allowsMultipleSelection());
  CHECK(f.view->indexPathsForSelectedItems().empty());
  // Every one of the five items is inlaid as soon as editing begins.
  CHECK(f.style->indexPathsForInlaidItems().size() == 5);
  CHECK(f.model->events == std::vector<std::string>{"will begin editing"});
  f.elapse(0.5);
  CHECK(f.model->events.back() == "did begin editing");

  f.view->setEditing(false, true);
  CHECK_FALSE(f.view->allowsMultipleSelection());
  CHECK(f.style->indexPathsForInlaidItems().empty());
  CHECK(f.model->events.back() == "will end editing");
  // "did" waits for the inlays' animation.
  f.elapse(0.1);
  CHECK(f.model->events.back() == "will end editing");
  f.elapse(0.4);
  CHECK(f.model->events == std::vector<std::string>{"will begin editing", "did begin editing",
                                                    "will end editing", "did end editing"});
}

}  // namespace vnt_collection_view_editing_controller_test
