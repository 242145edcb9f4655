/*
 * Tests the accessibility layer with views in a window: frames that follow layout until set, the
 * stored and the on-demand container side, layout notifications, the process-wide focus, and the
 * walk that turns a view tree into reading order. Helper views override the container or
 * hidden-state methods, and the walk and the focus call back into those overrides. Tests that move
 * the focus clear it again at the end, because one focus is shared by the whole process.
 */
#include "platform/ui/accessibility.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/ui/accessibility_element.h"
#include "platform/ui/accessibility_navigation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// A view the screen reader can see.
class AccessibleView : public View {};

// Builds a standalone element that has only a label, so that Labels can read it back.
std::shared_ptr<AccessibilityElement> Element(const std::string& label) {
  auto e = std::make_shared<AccessibilityElement>();
  e->setAccessibilityLabel(label);
  return e;
}

// Maps objects to their labels in order, so a walk's result compares as a list of strings.
std::vector<std::string> Labels(const std::vector<std::shared_ptr<AccessibilityObject>>& list) {
  std::vector<std::string> out;
  for (const auto& o : list) out.push_back(o->accessibilityLabel());
  return out;
}

TEST_CASE("accessibility frames are on the screen and follow the view until set") {
  auto window = Window::create({50, 100, 300, 300});
  auto box = View::create({10, 10, 200, 200});
  auto view = View::make<AccessibleView>({20, 30, 40, 50});
  window->addSubview(box);
  box->addSubview(view);
  // Window 50,100 plus box 10,10 plus view 20,30 gives 80,140 on the screen.
  CHECK(view->accessibilityFrame() == Rect(80, 140, 40, 50));
  box->setFrame({0, 0, 200, 200});
  // Moving the box to the origin drops its 10,10 offset, and the frame follows to 70,130 with no
  // call on the view.
  CHECK(view->accessibilityFrame() == Rect(70, 130, 40, 50));
  view->setAccessibilityFrame({1, 2, 3, 4});
  box->setFrame({5, 5, 200, 200});
  // Once a frame is set, it stays put however the box moves.
  CHECK(view->accessibilityFrame() == Rect(1, 2, 3, 4));

  AccessibilityElement element;
  CHECK(element.accessibilityFrame() == Rect());
  CHECK(element.isAccessibilityElement());
  CHECK_FALSE(view->isAccessibilityElement());
  CHECK(element.accessibilityTraits() == kAccessibilityTraitNone);
  element.setAccessibilityTraits(kAccessibilityTraitButton | kAccessibilityTraitAdjustable);
  // Button is bit 0 (1) and adjustable is bit 12 (4096), so together the traits read 4097.
  CHECK(element.accessibilityTraits() == 4097u);
}

TEST_CASE("accessibility container answers count, element at index and index of element") {
  auto window = Window::create({0, 0, 100, 100});
  auto container = View::make<AccessibleView>({0, 0, 100, 100});
  auto a = Element("a");
  auto b = Element("b");
  auto stranger = Element("stranger");
  // The null in the list is dropped, so b sits at index 1 and the count is two.
  container->setAccessibilityElements({a, nullptr, b});
  a->setAccessibilityContainer(container);
  CHECK(a->accessibilityContainer() == container);
  CHECK(container->accessibilityElementCount() == 2);
  CHECK(container->accessibilityElementAtIndex(0) == a);
  CHECK(container->accessibilityElementAtIndex(1) == b);
  // -1, 2 and the not-found sentinel all lie outside the two elements, and each answers null.
  for (const int64_t outside : {int64_t{-1}, int64_t{2}, kAccessibilityNotFound}) {
    CAPTURE(outside);
    CHECK(container->accessibilityElementAtIndex(outside) == nullptr);
  }
  CHECK(container->indexOfAccessibilityElement(b.get()) == 1);
  CHECK(container->indexOfAccessibilityElement(stranger.get()) == kAccessibilityNotFound);
  CHECK(container->indexOfAccessibilityElement(nullptr) == kAccessibilityNotFound);
  // The container is held weakly.
  container.reset();
  CHECK(a->accessibilityContainer() == nullptr);
}

// A container that offers only the items inside its own screen area, followed by one element
// for itself, and keeps the focused item just before that last element, as a map does.
class ItemsView : public View {
 public:
  // Needs the view already owned by a shared pointer (it is called after View::make), since it
  // hands a shared pointer to itself to the self element as its container.
  void createSelfElement() {
    self = std::make_shared<AccessibilityElement>();
    self->setAccessibilityLabel("self");
    self->setAccessibilityTraits(kAccessibilityTraitAdjustable);
    self->setAccessibilityContainer(std::dynamic_pointer_cast<AccessibilityObject>(
        std::static_pointer_cast<View>(shared_from_this())));
  }
  // Count, element and index each recompute the visible list, so they agree for the current frame
  // without any stored state.
  int64_t accessibilityElementCount() override { return static_cast<int64_t>(visible().size()); }
  std::shared_ptr<AccessibilityObject> accessibilityElementAtIndex(int64_t index) override {
    auto v = visible();
    return index >= 0 && index < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(index)]
                                                                : nullptr;
  }
  int64_t indexOfAccessibilityElement(const AccessibilityObject* element) override {
    auto v = visible();
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i].get() == element) return static_cast<int64_t>(i);
    }
    return kAccessibilityNotFound;
  }
  // The layout changed (a camera move): the focused item must be read again.
  void refresh() {
    auto focused = AccessibilityFocus::focusedElement();
    // Only an item needs re-reading after a camera move; with nothing focused or the map's own
    // element focused, nothing is posted.
    if (focused && focused != self)
      AccessibilityPostNotification(kAccessibilityLayoutChangedNotification, focused);
  }

  std::vector<std::shared_ptr<AccessibilityObject>> items;
  std::shared_ptr<AccessibilityElement> self;

 private:
  std::vector<std::shared_ptr<AccessibilityObject>> visible() const {
    // An item counts when its frame has positive width and height and overlaps this area under
    // strict comparisons, so a frame that only touches an edge is left out.
    const Rect area = accessibilityFrame();
    std::vector<std::shared_ptr<AccessibilityObject>> out;
    for (const auto& item : items) {
      const Rect f = item->accessibilityFrame();
      const bool empty = f.size.width <= 0 || f.size.height <= 0;
      if (!empty && f.minX() < area.maxX() && area.minX() < f.maxX() && f.minY() < area.maxY() &&
          area.minY() < f.maxY()) {
        out.push_back(item);
      }
    }
    // The self element always comes last; with one visible item it sits at index 1.
    out.push_back(self);
    return out;
  }
};

TEST_CASE("accessibility container built on demand, its layout notifications and focus") {
  auto window = Window::create({0, 0, 400, 400});
  window->setHidden(false);
  auto map = View::make<ItemsView>({100, 100, 200, 200});
  map->createSelfElement();
  window->addSubview(map);
  auto onScreen = Element("on screen");
  onScreen->setAccessibilityFrame({150, 150, 20, 20});
  auto offScreen = Element("off screen");
  offScreen->setAccessibilityFrame({10, 10, 20, 20});
  auto empty = Element("empty");
  empty->setAccessibilityFrame({150, 150, 0, 20});
  map->items = {offScreen, onScreen, empty};

  // The map spans 100..300: the item at 150 overlaps, the one at 10..30 does not, and the empty
  // one has zero width, so only one item comes before self.
  CHECK(Labels(AccessibilityElementsInView(window)) ==
        std::vector<std::string>{"on screen", "self"});
  CHECK(map->indexOfAccessibilityElement(map->self.get()) == 1);
  CHECK(map->indexOfAccessibilityElement(offScreen.get()) == kAccessibilityNotFound);

  std::vector<std::shared_ptr<void>> posted;
  auto center = NotificationCenter::defaultCenter();
  const auto token =
      center->addObserver(kAccessibilityLayoutChangedNotification, nullptr, nullptr,
                          [&](const Notification& n) { posted.push_back(n.object); });
  map->refresh();
  CHECK(posted.empty());  // nothing focused
  // With the on-screen item focused, the next refresh posts it as the notification's object.
  AccessibilityFocus::focus(onScreen);
  map->refresh();
  REQUIRE(posted.size() == 1);
  CHECK(posted[0].get() == onScreen.get());
  AccessibilityFocus::focus(map->self);
  map->refresh();
  CHECK(posted.size() == 1);  // the map itself needs no re-reading
  // The observer and the focus are removed, so later tests start with no listener and nothing
  // focused.
  center->removeObserver(token);
  AccessibilityFocus::focus(nullptr);
}

// Records the focus callbacks and the adjustments it receives.
class RecordingElement : public AccessibilityElement {
 public:
  // The log is owned by the test and must outlive the element.
  RecordingElement(std::string name, std::vector<std::string>* log) : name_(name), log_(log) {}
  void accessibilityElementDidBecomeFocused() override {
    log_->push_back(name_ + " focused");
    // Reading the focus inside the callback shows whether it has already moved to this element.
    const auto focused = AccessibilityFocus::focusedElement();
    log_->push_back(focused.get() == this ? "sees itself focused" : "sees another");
  }
  void accessibilityElementDidLoseFocus() override { log_->push_back(name_ + " lost"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_CASE("accessibility focus tells the old element before the new one") {
  std::vector<std::string> log;
  auto a = std::make_shared<RecordingElement>("a", &log);
  auto b = std::make_shared<RecordingElement>("b", &log);
  AccessibilityFocus::focus(a);
  AccessibilityFocus::focus(a);  // again: nobody hears anything
  AccessibilityFocus::focus(b);
  AccessibilityFocus::focus(nullptr);
  // The second focus on a is silent, and focusing null only tells b that it lost the focus.
  CHECK(log == std::vector<std::string>{"a focused", "sees itself focused", "a lost", "b focused",
                                        "sees itself focused", "b lost"});
  CHECK(AccessibilityFocus::focusedElement() == nullptr);
  // An element that goes away takes the focus with it.
  AccessibilityFocus::focus(a);
  // The focus holds a weakly, so dropping its last owner empties the focus, with no callback.
  a.reset();
  CHECK(AccessibilityFocus::focusedElement() == nullptr);
  AccessibilityFocus::focus(b);
  // With a already gone, nobody hears of a loss, and b's gain is the last entry.
  CHECK(log.back() == "sees itself focused");
  AccessibilityFocus::focus(nullptr);
}

// A container whose only element is the container itself: listed, never walked forever.
class SelfListingContainer : public AccessibilityElement {
 public:
  // The walk's set of containers on the path stops the second visit to this object, so it adds
  // nothing instead of recursing forever.
  int64_t accessibilityElementCount() override { return 1; }
  std::shared_ptr<AccessibilityObject> accessibilityElementAtIndex(int64_t) override {
    return shared_from_this();
  }
};

TEST_CASE("accessibility walk reads elements in order and skips what is hidden") {
  auto window = Window::create({0, 0, 400, 400});
  window->setHidden(false);
  auto labelled = [&](const std::string& label, const std::shared_ptr<View>& parent) {
    auto v = View::make<AccessibleView>({0, 0, 10, 10});
    v->setAccessibilityLabel(label);
    v->setIsAccessibilityElement(true);
    parent->addSubview(v);
    return v;
  };
  auto plain = View::create({0, 0, 100, 100});  // not accessible: looked through
  window->addSubview(plain);
  labelled("first", plain);
  auto button = labelled("button", window);
  labelled("inside an element", button);  // the element is read, not its subviews
  labelled("hidden view", window)->setHidden(true);
  // An alpha of 0.005 is below the walk's 0.01 threshold, so the view counts as not shown.
  labelled("transparent view", window)->setAlpha(0.005);
  auto hiddenGroup = View::make<AccessibleView>({0, 0, 10, 10});
  window->addSubview(hiddenGroup);
  labelled("in a hidden group", hiddenGroup);
  // Hiding the group's elements also drops its labelled subview.
  hiddenGroup->setAccessibilityElementsHidden(true);

  // A container view whose elements replace its subviews; one element is itself a container.
  auto container = View::make<AccessibleView>({0, 0, 50, 50});
  window->addSubview(container);
  labelled("subview of a container", container);
  auto nested = std::make_shared<AccessibilityElement>();
  nested->setIsAccessibilityElement(false);
  nested->setAccessibilityElements({Element("nested one"), Element("nested two")});
  auto hiddenElement = Element("hidden element");
  hiddenElement->setAccessibilityElementsHidden(true);
  auto childView = View::make<AccessibleView>({0, 0, 5, 5});
  childView->setAccessibilityLabel("view element");
  childView->setIsAccessibilityElement(true);
  auto loop = std::make_shared<SelfListingContainer>();
  loop->setIsAccessibilityElement(false);
  // These elements replace the container's subview: listed is read, nested expands to its two, the
  // hidden element is skipped, the child view is walked as a view, and the self-listing loop adds
  // nothing.
  container->setAccessibilityElements({Element("listed"), nested, hiddenElement, childView, loop});
  labelled("last", window);

  // The container's subview is missing because its elements replace its subviews.
  CHECK(Labels(AccessibilityElementsInView(window)) ==
        std::vector<std::string>{"first", "button", "listed", "nested one", "nested two",
                                 "view element", "last"});

  // A modal overlay hides its siblings, until it is hidden itself.
  auto overlay = View::make<AccessibleView>({0, 0, 50, 50});
  labelled("in the overlay", overlay);
  overlay->setAccessibilityViewIsModal(true);
  // At index 0 the overlay is the backmost subview, yet the walk finds the frontmost shown modal
  // subview and reads only that.
  window->insertSubview(overlay, 0);
  CHECK(Labels(AccessibilityElementsInView(window)) == std::vector<std::string>{"in the overlay"});
  overlay->setHidden(true);
  // A hidden modal overlay is ignored, so the seven elements from before come back.
  CHECK(AccessibilityElementsInView(window).size() == 7);

  window->setHidden(true);
  // A hidden window is skipped along with everything in it.
  CHECK(AccessibilityElementsInView(window).empty());
}

// A view that answers whether its elements are hidden from a switch kept elsewhere, the way a
// wrapper view reads the state of the view it wraps.
class SwitchedView : public View {
 public:
  // Answers from a shared flag, so flipping the flag changes the walk without calling the setter.
  bool accessibilityElementsHidden() const override { return !*shown; }
  std::shared_ptr<bool> shown = std::make_shared<bool>(false);
};

TEST_CASE("accessibility walk asks the view whether its elements are hidden") {
  // Covers the switched view both as a subview and as an element listed by another container; the
  // walk must ask the override on both paths.
  for (const bool listedByContainer : {false, true}) {
    CAPTURE(listedByContainer);
    auto window = Window::create({0, 0, 400, 400});
    window->setHidden(false);
    auto switched = View::make<SwitchedView>({0, 0, 100, 100});
    switched->setAccessibilityElements({Element("item")});
    if (listedByContainer) {
      auto container = View::make<AccessibleView>({0, 0, 200, 200});
      container->setAccessibilityElements({switched, Element("beside")});
      window->addSubview(container);
    } else {
      window->addSubview(switched);
    }
    const std::vector<std::string> whenHidden =
        listedByContainer ? std::vector<std::string>{"beside"} : std::vector<std::string>{};
    // While hidden, only "beside" remains when the view is listed, and nothing at all when it is a
    // subview.
    CHECK(Labels(AccessibilityElementsInView(window)) == whenHidden);
    *switched->shown = true;
    // Asking through an AccessibilityObject reference shows the answer comes from the override and
    // not from the stored field.
    const AccessibilityObject& object = *switched;
    CHECK_FALSE(object.accessibilityElementsHidden());
    CHECK(Labels(AccessibilityElementsInView(window)) ==
          (listedByContainer ? std::vector<std::string>{"item", "beside"}
                             : std::vector<std::string>{"item"}));
  }
}

TEST_CASE("buttons and labels are elements with their own labels and traits") {
  auto window = Window::create({0, 0, 400, 400});
  window->setHidden(false);
  auto box = View::create({0, 0, 400, 400});
  box->setAccessibilityLabel("box");
  auto button = Button::create({10, 10, 80, 40});
  button->setTitle("Go", kControlStateNormal);
  auto label = Label::create({10, 60, 200, 20});
  label->setText("Hello");
  window->addSubview(box);
  box->addSubview(button);
  box->addSubview(label);

  // A plain view is looked through; the button's title label is part of the button.
  const auto elements = AccessibilityElementsInView(window);
  // The plain box is looked through and the button's title label is not read on its own, so two
  // elements remain.
  REQUIRE(elements.size() == 2);
  CHECK(elements[0].get() == static_cast<AccessibilityObject*>(button.get()));
  CHECK(Labels(elements) == std::vector<std::string>{"Go", "Hello"});
  CHECK(box->accessibilityLabel() == "box");
  CHECK(label->accessibilityTraits() == kAccessibilityTraitStaticText);

  SUBCASE("button traits follow its state") {
    CHECK(button->accessibilityTraits() == kAccessibilityTraitButton);
    button->setEnabled(false);
    button->setSelected(true);
    // Disabled and selected each add their trait bit to the button trait.
    CHECK(
        button->accessibilityTraits() ==
        (kAccessibilityTraitButton | kAccessibilityTraitNotEnabled | kAccessibilityTraitSelected));
    button->setAccessibilityTraits(kAccessibilityTraitLink);
    button->setEnabled(true);
    // Setting traits swaps the button bit for the link bit, the selected state still adds its bit,
    // and re-enabling drops not-enabled.
    CHECK(button->accessibilityTraits() == (kAccessibilityTraitLink | kAccessibilityTraitSelected));
  }
  SUBCASE("a label set wins over the text; a label made no element is skipped") {
    button->setAccessibilityLabel("Start");
    label->setAccessibilityLabel("Greeting");
    CHECK(Labels(AccessibilityElementsInView(window)) ==
          std::vector<std::string>{"Start", "Greeting"});
    label->setIsAccessibilityElement(false);
    // The label that is no longer an element drops out of the reading order.
    CHECK(Labels(AccessibilityElementsInView(window)) == std::vector<std::string>{"Start"});
  }
}

}  // namespace
}  // namespace platform
