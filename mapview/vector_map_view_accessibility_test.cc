/*
 * Exercises the accessibility container against a map view placed by the fixture: which items are
 * offered and in what order, how transactions batch rebuilds, how focus reorders the list and
 * posts layout-changed notifications, how map-element swipes and scrolls move the camera, and how
 * map positions become screen frames. PointItem asks its container for its frame, so framesAsked
 * counts rebuilds, and AccessibilityFixture records the object of every layout-changed
 * notification in posted. The last case drives the map view's own container and item-handler
 * interface instead of the container directly.
 */
#include "mapview/vector_map_view_accessibility.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapview/entity_accessible_ui_item.h"
#include "mapview/placed_map_view_fixture.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/foundation/notification_center.h"

namespace {

using krvcore::model::Point2D;

// An item at a map position, framed by the map as markers are; it counts how often its frame
// is asked, which is once per build of the offered elements.
class PointItem : public KRVEntityAccessibleUIItem {
 public:
  PointItem(std::string label, Point2D point) : point(point) {
    setAccessibilityLabel(std::move(label));
  }
  platform::Rect accessibilityFrame() const override {
    // Counted on every call, since each build asks every registered item once.
    ++framesAsked;
    auto container = mapAccessibilityContainer();
    // An unregistered item has no container and gets the empty rectangle.
    return container ? container->accessibilityFrameForPoint(point) : platform::Rect();
  }

  Point2D point;
  // Mutable because the frame getter is const.
  mutable int framesAsked = 0;
};

struct AccessibilityFixture : PlacedMapViewFixture {
  std::shared_ptr<KRVVectorMapViewAccessibility> accessibility;
  std::vector<std::shared_ptr<void>> posted;
  platform::NotificationObserverToken observer;

  AccessibilityFixture() {
    // Built directly on the fixture's view, apart from the view's own container.
    accessibility = KRVVectorMapViewAccessibility::create(view);
    observer = platform::NotificationCenter::defaultCenter()->addObserver(
        std::string(platform::kAccessibilityLayoutChangedNotification), nullptr, nullptr,
        [this](const platform::Notification& n) { posted.push_back(n.object); });
  }
  ~AccessibilityFixture() {
    // Removed so the callback capturing this is not run after the fixture is gone.
    platform::NotificationCenter::defaultCenter()->removeObserver(observer);
  }

  // Walks the container by count and index as the screen reader does, so it is empty while
  // elements are off.
  std::vector<std::shared_ptr<platform::AccessibilityObject>> Offered() {
    std::vector<std::shared_ptr<platform::AccessibilityObject>> offered;
    const int64_t count = accessibility->accessibilityElementCount();
    for (int64_t i = 0; i < count; ++i) {
      offered.push_back(accessibility->accessibilityElementAtIndex(i));
    }
    return offered;
  }
};

TEST_CASE_FIXTURE(AccessibilityFixture, "The map offers its on-screen items, then itself") {
  auto onScreen = std::make_shared<PointItem>("on screen", Ground({20, 20}));
  // Shifted 1 << 20 world units north, far outside the 64 by 48 view.
  auto offScreen =
      std::make_shared<PointItem>("off screen", Ground({20, 20}) + Point2D{0, 1 << 20});
  // Registered but without a place yet: an empty frame.
  auto unplaced = std::make_shared<KRVEntityAccessibleUIItem>();
  accessibility->addAccessibleUIItem(offScreen);
  accessibility->addAccessibleUIItem(unplaced);
  // Added last but offered first, since the two earlier items are skipped.
  accessibility->addAccessibleUIItem(onScreen);
  CHECK(onScreen->mapAccessibilityContainer() == accessibility);

  // Off, the map offers nothing whatever is registered.
  CHECK(accessibility->accessibilityElementCount() == 0);

  accessibility->setAccessibilityElementsEnabled(true);
  const auto map = accessibility->mapAccessibilityElement();
  const std::vector<std::shared_ptr<platform::AccessibilityObject>> expected = {onScreen, map};
  // The unplaced item's empty frame keeps it out.
  CHECK(Offered() == expected);
  CHECK(accessibility->indexOfAccessibilityElement(map.get()) == 1);
  CHECK(accessibility->indexOfAccessibilityElement(offScreen.get()) ==
        platform::kAccessibilityNotFound);

  // The map element is an adjustable element over the whole view.
  CHECK(map->isAccessibilityElement());
  CHECK((map->accessibilityTraits() & platform::kAccessibilityTraitAdjustable) != 0);
  // The fixture places a 64 by 48 view at the origin.
  CHECK(map->accessibilityFrame() == platform::Rect(0, 0, 64, 48));
  CHECK_FALSE(accessibility->isAccessibilityElement());

  // Removing clears the container; replacing takes the old one's place.
  accessibility->removeAccessibleUIItem(onScreen);
  CHECK(onScreen->mapAccessibilityContainer() == nullptr);
  // Only the map element remains, as the other two items are skipped.
  CHECK(Offered().size() == 1);
  auto replacement = std::make_shared<PointItem>("replacement", Ground({40, 30}));
  // The replacement takes slot 0, ahead of the unplaced item.
  accessibility->replaceAccessibleUIItem(offScreen, replacement);
  CHECK(accessibility->accessibleUIItems() ==
        std::vector<KRVVectorMapViewAccessibility::Item>{replacement, unplaced});
  CHECK(offScreen->mapAccessibilityContainer() == nullptr);
  CHECK(Offered().front() == replacement);
  // An unknown old item adds nothing.
  accessibility->replaceAccessibleUIItem(offScreen, onScreen);
  CHECK(accessibility->accessibleUIItems().size() == 2);
}

TEST_CASE_FIXTURE(AccessibilityFixture, "Items added in one transaction build the elements once") {
  accessibility->setAccessibilityElementsEnabled(true);
  std::vector<std::shared_ptr<PointItem>> items;
  accessibility->startAccessibleUIItemTransaction();
  for (int i = 0; i < 10; ++i) {
    items.push_back(std::make_shared<PointItem>("item", Ground({10.0 + 4 * i, 24})));
    accessibility->addAccessibleUIItem(items.back());
  }
  // No frames are asked while the transaction is open.
  CHECK(items[0]->framesAsked == 0);
  accessibility->commitAccessibleUIItemTransaction();
  // The commit builds the list exactly once.
  for (const auto& item : items) CHECK(item->framesAsked == 1);
  // Ten items plus the map element, read from the cache without another build.
  CHECK(accessibility->accessibilityElementCount() == 11);
  CHECK(items[0]->framesAsked == 1);

  // Outside a transaction every change rebuilds.
  accessibility->addAccessibleUIItem(std::make_shared<PointItem>("one more", Ground({5, 5})));
  // The add outside a transaction is the second build.
  CHECK(items[0]->framesAsked == 2);
}

TEST_CASE_FIXTURE(AccessibilityFixture, "The focused item stays just before the map element") {
  accessibility->setAccessibilityElementsEnabled(true);
  auto a = std::make_shared<PointItem>("A", Ground({20, 20}));
  auto b = std::make_shared<PointItem>("B", Ground({40, 20}));
  accessibility->addAccessibleUIItem(a);
  accessibility->addAccessibleUIItem(b);
  const auto map = accessibility->mapAccessibilityElement();
  using Elements = std::vector<std::shared_ptr<platform::AccessibilityObject>>;
  CHECK(Offered() == Elements{a, b, map});

  // The item reports its focus to its container.
  a->accessibilityElementDidBecomeFocused();
  CHECK(accessibility->focusedElement() == a);
  // A moves to just before the map element.
  CHECK(Offered() == Elements{b, a, map});

  // A camera move rebuilds the elements, keeps A in place and tells the screen reader to go
  // back to it.
  posted.clear();
  // Changing the camera's longitude moves the items on screen; the explicit refresh below stands
  // in for the view's own call.
  Now([&] { view->setCameraLongitude(11.0001); });
  Frame();
  accessibility->handleUIItemTransactionIfAppropriate();
  // Exactly one notification, carrying the focused item.
  CHECK(posted == std::vector<std::shared_ptr<void>>{a});
  // The rebuild keeps A in its focused place.
  CHECK(Offered() == Elements{b, a, map});

  // The map element taking the focus moves nothing and is not announced.
  a->accessibilityElementDidLoseFocus();
  CHECK(accessibility->focusedElement() == nullptr);
  // The container records the map element without posting.
  map->accessibilityElementDidBecomeFocused();
  CHECK(accessibility->focusedElement() == map);
  posted.clear();
  accessibility->handleUIItemTransactionIfAppropriate();
  CHECK(posted.empty());
  // With the map element focused, the rebuild gives registration order back.
  CHECK(Offered() == Elements{a, b, map});

  // An item that is not offered cannot take the focus.
  auto far = std::make_shared<PointItem>("far", Ground({20, 20}) + Point2D{1 << 22, 0});
  accessibility->addAccessibleUIItem(far);
  // Focus on an element that is not offered is reported and leaves the selection on the map
  // element.
  far->accessibilityElementDidBecomeFocused();
  CHECK(accessibility->focusedElement() == map);
}

TEST_CASE_FIXTURE(AccessibilityFixture, "Swipes on the map element zoom, scrolls pan by half") {
  const auto map = accessibility->mapAccessibilityElement();
  map->accessibilityIncrement();
  // One step up from the fixture's zoom to 16; two steps down land on 14.
  CHECK(view->cameraZoomLevel() == 16);
  map->accessibilityDecrement();
  map->accessibilityDecrement();
  CHECK(view->cameraZoomLevel() == 14);
  // Lets the zoom animations finish before the camera is read.
  time.advanceSeconds(1);
  Frame();

  // At zoom 14 a point covers 2^30 / (256 x 2^14) = 256 world units; half the 64-point width
  // is 32 points.
  const Point2D before = view->cameraPosition().target();
  CHECK(accessibility->accessibilityScroll(platform::AccessibilityScrollDirection::kRight));
  time.advanceSeconds(0.25);
  Frame();
  const Point2D after = view->cameraPosition().target();
  // The view's camera copy agrees with the finished pan.
  CHECK(view->viewCameraCopy()->GetCameraPosition().target() == after);
  // Dragged to the right: the camera goes west.
  CHECK((after - before).x == doctest::Approx(-32 * 256).epsilon(0.02));
  // A horizontal scroll moves the target less than a quarter of a point vertically.
  CHECK(std::abs((after - before).y) < 64);
  // kNext pans from the centre to the centre, so the camera stays put.
  CHECK(accessibility->accessibilityScroll(platform::AccessibilityScrollDirection::kNext));
  time.advanceSeconds(0.25);
  Frame();
  CHECK(view->cameraPosition().target() == after);
}

TEST_CASE_FIXTURE(AccessibilityFixture, "Frames of map positions are squares and padded boxes") {
  const Point2D p = Ground({20, 10});
  const platform::Rect square = accessibility->accessibilityFrameForPoint(p);
  // The position maps back near screen (20, 10), so the square starts at (10, 0).
  CHECK(square.origin.x == doctest::Approx(10).epsilon(0.01));
  CHECK(square.origin.y == doctest::Approx(0).scale(1).epsilon(0.01));
  CHECK(square.size == platform::Size{20, 20});

  const Point2D q = Ground({50, 30});
  const platform::Rect box = accessibility->accessibilityFrameForPoints({p, q});
  // The box spans 20..50 on screen padded by 10: 10..60, with maxY 30 + 10 = 40.
  CHECK(box.minX() == doctest::Approx(10).epsilon(0.01));
  CHECK(box.maxX() == doctest::Approx(60).epsilon(0.01));
  CHECK(box.maxY() == doctest::Approx(40).epsilon(0.01));
  // A rectangle with the same corners as p and q gives the same box.
  const platform::Rect rect = accessibility->accessibilityFrameForRect(krvcore::model::Rectangle2D(
      std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)));
  CHECK(rect.minX() == doctest::Approx(box.minX()));
  CHECK(rect.maxY() == doctest::Approx(box.maxY()));
}

TEST_CASE_FIXTURE(PlacedMapViewFixture, "The screen reader walks the map view itself") {
  KRVEntityUIHandler& handler = *view;
  view->accessibility()->setAccessibilityElementsEnabled(true);
  auto here = std::make_shared<PointItem>("here", Ground({20, 24}));
  auto east = std::make_shared<PointItem>("east", Ground({100, 24}));
  handler.startAccessibleUIItemTransaction();
  handler.addAccessibleUIItem(here);
  handler.addAccessibleUIItem(east);
  // The handler's transaction holds back frame requests until the commit.
  CHECK(here->framesAsked == 0);
  handler.commitAccessibleUIItemTransaction();

  const auto offered = [&] {
    std::vector<std::shared_ptr<platform::AccessibilityObject>> elements;
    const int64_t count = view->accessibilityElementCount();
    for (int64_t i = 0; i < count; ++i) elements.push_back(view->accessibilityElementAtIndex(i));
    return elements;
  };
  const auto map = view->accessibility()->mapAccessibilityElement();
  using Elements = std::vector<std::shared_ptr<platform::AccessibilityObject>>;
  // East sits at screen x 100, beyond the 64-point width, so only here and the map element are
  // offered.
  CHECK(offered() == Elements{here, map});
  CHECK(view->indexOfAccessibilityElement(map.get()) == 1);
  CHECK(view->indexOfAccessibilityElement(east.get()) == platform::kAccessibilityNotFound);

  // A camera move puts the other item on screen and the first off it.
  Now([&] {
    // Dragging from 60 to 10 moves the map 50 points left: here goes to -30 and falls off screen,
    // while east at 50 comes on.
    view->willStartPanFrom({60, 24});
    view->didPanTo({10, 24});
  });
  Frame();
  CHECK(offered() == Elements{east, map});

  // A scroll pans the view by half its width.
  const double before = view->cameraLongitude();
  // Pans left by half of the 64-point width, which changes the longitude.
  CHECK(view->accessibilityScroll(platform::AccessibilityScrollDirection::kLeft));
  Frame();
  CHECK(view->cameraLongitude() != before);

  handler.removeAccessibleUIItem(east);
  // Removal through the handler leaves only the map element.
  CHECK(offered() == Elements{map});
}

}  // namespace
