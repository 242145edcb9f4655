/*
 * Exposes a vector map view to the screen reader as a container that offers the registered items
 * whose frames touch the visible render area, in registration order, followed by one adjustable
 * map element. Item changes and transaction commits go through
 * handleUIItemTransactionIfAppropriate, which drops the cached list, posts a layout-changed
 * notification for a focused item and rebuilds the list. Focus callbacks record the selected
 * element and rotate it to just before the map element. Frame helpers turn map positions into
 * screen rectangles through a copy of the view camera, and the zoom and scroll actions drive the
 * view about its centre.
 */
#include "mapview/vector_map_view_accessibility.h"

#include <algorithm>

#include "base/internal_report.h"
#include "mapview/vector_map_view.h"
#include "platform/animation/transaction.h"

using krvcore::model::Point2D;

namespace {

// Half the side of the square an item at a single point gets, and the margin around a group.
constexpr double kHalfFrame = 10;

// Zero or negative width or height counts as empty, and such frames are never offered even when
// their origin lies inside the area.
bool IsEmptyRect(const platform::Rect& r) { return r.size.width <= 0 || r.size.height <= 0; }

// Edges are inclusive, so rectangles that only share a border intersect: a spanning x 0..10 and b
// spanning 10..20 pass because 10 <= 10.
bool Intersects(const platform::Rect& a, const platform::Rect& b) {
  return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() &&
         b.minY() <= a.maxY();
}

// Moves the element to just before the map element, which stays last.
void KeepBeforeMapElement(
    std::vector<std::shared_ptr<platform::AccessibilityObject>>& visible,
    std::vector<std::shared_ptr<platform::AccessibilityObject>>::iterator at) {
  // Shifts the elements after at one step left and drops at just before the last slot, e.g. [a, b,
  // c, map] with at on a becomes [b, c, a, map]; callers never pass the map element itself.
  std::rotate(at, std::next(at), std::prev(visible.end()));
}

}  // namespace

// --- The map element.

KRVVectorMapViewAccessibilityElement::KRVVectorMapViewAccessibilityElement(
    std::weak_ptr<KRVVectorMapViewAccessibility> accessibility)
    : platform::AccessibilityElement(accessibility), accessibility_(std::move(accessibility)) {}

std::string KRVVectorMapViewAccessibilityElement::accessibilityLabel() const {
  // Falls back to an empty label once the container or the view is gone.
  auto accessibility = accessibility_.lock();
  auto view = accessibility ? accessibility->vectorMapView() : nullptr;
  return view ? view->accessibilityLabel() : std::string();
}

platform::Rect KRVVectorMapViewAccessibilityElement::accessibilityFrame() const {
  auto accessibility = accessibility_.lock();
  auto view = accessibility ? accessibility->vectorMapView() : nullptr;
  if (!view) return {};
  // The fixture's 64 by 48 view at the origin gives (0, 0, 64, 48).
  return view->convertRectToView(view->bounds(), nullptr);
}

// The adjustable trait is what makes the screen reader send swipe up and down as increment and
// decrement.
uint64_t KRVVectorMapViewAccessibilityElement::accessibilityTraits() const {
  return platform::AccessibilityElement::accessibilityTraits() |
         platform::kAccessibilityTraitAdjustable;
}

void KRVVectorMapViewAccessibilityElement::accessibilityIncrement() {
  if (auto accessibility = accessibility_.lock()) accessibility->accessibilityIncrement();
}

void KRVVectorMapViewAccessibilityElement::accessibilityDecrement() {
  if (auto accessibility = accessibility_.lock()) accessibility->accessibilityDecrement();
}

void KRVVectorMapViewAccessibilityElement::accessibilityElementDidBecomeFocused() {
  if (auto accessibility = accessibility_.lock()) {
    accessibility->accessibilityElementDidBecomeFocused();
  }
}

// --- The container.

std::shared_ptr<KRVVectorMapViewAccessibility> KRVVectorMapViewAccessibility::create(
    const std::shared_ptr<KRVVectorMapView>& view) {
  // The constructor is private, so plain new is used; the element needs a weak pointer to the
  // container, which exists only once a shared_ptr owns it, so it is made afterwards.
  std::shared_ptr<KRVVectorMapViewAccessibility> accessibility(
      new KRVVectorMapViewAccessibility(view));
  accessibility->mapAccessibilityElement_ =
      std::make_shared<KRVVectorMapViewAccessibilityElement>(accessibility);
  return accessibility;
}

void KRVVectorMapViewAccessibility::addAccessibleUIItem(const Item& item) {
  if (!item) return;
  // Adding the same item twice registers it twice.
  accessibilityItems_.push_back(item);
  // The item keeps a weak link back so it can ask for frames of its map positions.
  item->setAccessibilityContainer(weak_from_this());
  handleUIItemTransactionIfAppropriate();
}

void KRVVectorMapViewAccessibility::removeAccessibleUIItem(const Item& item) {
  if (!item) return;
  // Erases every copy of the item.
  std::erase(accessibilityItems_, item);
  item->setAccessibilityContainer({});
  handleUIItemTransactionIfAppropriate();
}

void KRVVectorMapViewAccessibility::replaceAccessibleUIItem(const Item& oldItem,
                                                            const Item& newItem) {
  auto at = std::find(accessibilityItems_.begin(), accessibilityItems_.end(), oldItem);
  // The new item takes the old one's slot, so registration order is kept.
  if (at != accessibilityItems_.end() && newItem) *at = newItem;
  if (oldItem) oldItem->setAccessibilityContainer({});
  if (newItem) newItem->setAccessibilityContainer(weak_from_this());
  handleUIItemTransactionIfAppropriate();
}

void KRVVectorMapViewAccessibility::startAccessibleUIItemTransaction() {
  // Transactions nest; each start needs one commit, and refreshes resume only when the count is
  // back to zero.
  ++uiItemTransactionCount_;
}

void KRVVectorMapViewAccessibility::commitAccessibleUIItemTransaction() {
  --uiItemTransactionCount_;
  handleUIItemTransactionIfAppropriate();
}

void KRVVectorMapViewAccessibility::handleUIItemTransactionIfAppropriate() {
  // Returning before the reset keeps the previous list offered while a transaction is open or
  // elements are off.
  if (!accessibilityElementsEnabled_ || uiItemTransactionCount_ > 0) return;
  visibleAccessibilityItems_.reset();
  // The screen reader goes back to the focused item wherever the move has put it.
  if (accessibilityItemSelected_ && accessibilityItemSelected_ != mapAccessibilityElement_) {
    // The focused item is passed as the argument, so the screen reader returns to it.
    platform::AccessibilityPostNotification(platform::kAccessibilityLayoutChangedNotification,
                                            accessibilityItemSelected_);
  }
  // Rebuilds at once, asking each registered item for its frame one time.
  buildVisibleElements();
}

void KRVVectorMapViewAccessibility::buildVisibleElements() {
  std::vector<std::shared_ptr<platform::AccessibilityObject>> elements;
  auto view = view_.lock();
  if (view) {
    const auto camera = view->viewCameraCopy();
    const auto* target = camera ? camera->render_target() : nullptr;
    // A missing target or a non-positive scale falls back to 1.
    const double scale = target && target->scale() > 0 ? target->scale() : 1;
    // The area is in points: a 128 by 96 pixel target at scale 2 gives 64 by 48, converted with
    // the same null target as item frames so both share one coordinate space.
    const platform::Rect area =
        view->convertRectToView(platform::Rect(0, 0, target ? target->width() / scale : 0,
                                               target ? target->height() / scale : 0),
                                nullptr);
    for (const Item& item : accessibilityItems_) {
      const platform::Rect frame = item->accessibilityFrame();
      if (!IsEmptyRect(frame) && Intersects(frame, area)) elements.push_back(item);
    }
  }
  // The map element is always last, even when the view is gone and no items are considered.
  elements.push_back(mapAccessibilityElement_);
  // A focused item keeps its place before the map element across rebuilds, so the screen
  // reader finds it where it left it after the camera moves.
  if (accessibilityItemSelected_ && accessibilityItemSelected_ != mapAccessibilityElement_) {
    auto at = std::find(elements.begin(), elements.end(), accessibilityItemSelected_);
    // A focused item that is off screen is not found and gets no special place.
    if (at != elements.end()) KeepBeforeMapElement(elements, at);
  }
  visibleAccessibilityItems_ = std::move(elements);
}

const std::vector<std::shared_ptr<platform::AccessibilityObject>>&
KRVVectorMapViewAccessibility::visibleElements() {
  // The list is built lazily after every reset.
  if (!visibleAccessibilityItems_) buildVisibleElements();
  return *visibleAccessibilityItems_;
}

int64_t KRVVectorMapViewAccessibility::accessibilityElementCount() {
  // Disabled, the count is 0, so the screen reader asks for no indices.
  if (!accessibilityElementsEnabled_) return 0;
  return static_cast<int64_t>(visibleElements().size());
}

std::shared_ptr<platform::AccessibilityObject>
KRVVectorMapViewAccessibility::accessibilityElementAtIndex(int64_t index) {
  const auto& elements = visibleElements();
  // Out-of-range indices, negative ones included, give null.
  if (index < 0 || index >= static_cast<int64_t>(elements.size())) return nullptr;
  return elements[static_cast<size_t>(index)];
}

int64_t KRVVectorMapViewAccessibility::indexOfAccessibilityElement(
    const platform::AccessibilityObject* element) {
  const auto& elements = visibleElements();
  for (size_t i = 0; i < elements.size(); ++i) {
    // Matches by pointer identity.
    if (elements[i].get() == element) return static_cast<int64_t>(i);
  }
  return platform::kAccessibilityNotFound;
}

// --- Focus.

void KRVVectorMapViewAccessibility::accessibilityElementDidBecomeFocused(
    platform::AccessibilityObject& element) {
  // Focus on the map element is recorded without reordering anything.
  if (&element == mapAccessibilityElement_.get()) {
    accessibilityItemSelected_ = mapAccessibilityElement_;
    return;
  }
  // Makes sure the cache exists before it is dereferenced below.
  visibleElements();
  auto& visible = *visibleAccessibilityItems_;
  auto at = std::find_if(visible.begin(), visible.end(),
                         [&element](const auto& e) { return e.get() == &element; });
  // An element that is not offered is reported with the labels of every registered item, and the
  // previous selection stays.
  if (at == visible.end()) {
    std::string registered;
    for (const Item& item : accessibilityItems_) {
      registered += (registered.empty() ? "" : ", ") + item->accessibilityLabel();
    }
    KRV_REPORT_ERROR_INTERNAL("%s not in (%s)", element.accessibilityLabel().c_str(),
                              registered.c_str());
    return;
  }
  accessibilityItemSelected_ = *at;
  // Reordering the cached list now shows the new order at once; later rebuilds put it there again.
  KeepBeforeMapElement(visible, at);
}

void KRVVectorMapViewAccessibility::accessibilityElementDidLoseFocus(
    platform::AccessibilityObject&) {
  // Clears the selection without checking which element lost the focus.
  accessibilityItemSelected_ = nullptr;
}

void KRVVectorMapViewAccessibility::accessibilityElementDidBecomeFocused() {
  accessibilityItemSelected_ = mapAccessibilityElement_;
}

// --- Frames.

platform::Rect KRVVectorMapViewAccessibility::accessibilityFrameForPoint(
    const Point2D& point) const {
  auto view = view_.lock();
  if (!view) return {};
  // A screen point (20, 10) gives the square (10, 0, 20, 20).
  const platform::Point p = view->viewCameraCopy()->GetScreenCoordinatesPt(point);
  return view->convertRectToView(
      platform::Rect(p.x - kHalfFrame, p.y - kHalfFrame, 2 * kHalfFrame, 2 * kHalfFrame), nullptr);
}

platform::Rect KRVVectorMapViewAccessibility::accessibilityFrameForPoints(
    const std::vector<Point2D>& points) const {
  auto view = view_.lock();
  if (!view || points.empty()) return {};
  const auto camera = view->viewCameraCopy();
  // All four bounds are seeded from the first point.
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const platform::Point p = camera->GetScreenCoordinatesPt(points[i]);
    minX = i == 0 ? p.x : std::min(minX, p.x);
    minY = i == 0 ? p.y : std::min(minY, p.y);
    maxX = i == 0 ? p.x : std::max(maxX, p.x);
    maxY = i == 0 ? p.y : std::max(maxY, p.y);
  }
  // Pads by kHalfFrame on each side: points at (20, 10) and (50, 30) give x 10..60 and y 0..40.
  return view->convertRectToView(
      platform::Rect(minX - kHalfFrame, minY - kHalfFrame, maxX - minX + 2 * kHalfFrame,
                     maxY - minY + 2 * kHalfFrame),
      nullptr);
}

platform::Rect KRVVectorMapViewAccessibility::accessibilityFrameForRect(
    const krvcore::model::Rectangle2D& rect) const {
  const Point2D low = rect.low();
  const Point2D high = rect.high();
  // All four corners are projected, so the box holds them even when the projection does not keep
  // the rectangle's sides axis-aligned.
  return accessibilityFrameForPoints({high, low, {low.x, high.y}, {high.x, low.y}});
}

// --- Actions.

platform::Point KRVVectorMapViewAccessibility::viewCenter() const {
  auto view = view_.lock();
  // The origin point once the view is gone.
  if (!view) return {};
  const platform::Rect frame = view->frame();
  return {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
}

void KRVVectorMapViewAccessibility::accessibilityIncrement() {
  // Zooms in about the centre of the view's frame; nothing happens once the view is gone.
  if (auto view = view_.lock()) view->handleZoomIn(viewCenter());
}

void KRVVectorMapViewAccessibility::accessibilityDecrement() {
  if (auto view = view_.lock()) view->handleZoomOut(viewCenter());
}

bool KRVVectorMapViewAccessibility::accessibilityScroll(
    platform::AccessibilityScrollDirection direction) {
  auto view = view_.lock();
  // Answers true even when the view is gone.
  if (!view) return true;
  const platform::Point center = viewCenter();
  const platform::Size size = view->frame().size;
  platform::Point to = center;
  // The pan drags the map from the centre to the target, so kRight moves the camera west; kNext
  // and kPrevious leave the target at the centre, a pan of zero.
  switch (direction) {
    case platform::AccessibilityScrollDirection::kRight:
      to.x += size.width / 2;
      break;
    case platform::AccessibilityScrollDirection::kLeft:
      to.x -= size.width / 2;
      break;
    case platform::AccessibilityScrollDirection::kUp:
      to.y += size.height / 2;
      break;
    case platform::AccessibilityScrollDirection::kDown:
      to.y -= size.height / 2;
      break;
    case platform::AccessibilityScrollDirection::kNext:
    case platform::AccessibilityScrollDirection::kPrevious:
      break;
  }
  platform::TransactionScope transaction;
  // The scope limits the 0.2 second duration to this pan.
  platform::Transaction::setAnimationDuration(0.2);
  // The pan's start must be set before panning to the target.
  view->willStartPanFrom(center);
  view->panToScreenPoint(to);
  return true;
}
