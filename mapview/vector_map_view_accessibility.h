#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mapview/entity_accessible_ui_item.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/accessibility_element.h"

class KRVVectorMapView;
class KRVVectorMapViewAccessibility;

// The element of the map itself, always the last one the map offers: adjustable, a swipe up
// zooms in and a swipe down zooms out about the centre.
class KRVVectorMapViewAccessibilityElement : public platform::AccessibilityElement {
 public:
  explicit KRVVectorMapViewAccessibilityElement(
      std::weak_ptr<KRVVectorMapViewAccessibility> accessibility);

  std::string accessibilityLabel() const override;
  // The map view's frame on screen; the zero rectangle once the view is gone.
  platform::Rect accessibilityFrame() const override;
  bool isAccessibilityElement() const override { return true; }
  uint64_t accessibilityTraits() const override;
  void accessibilityIncrement() override;
  void accessibilityDecrement() override;
  void accessibilityElementDidBecomeFocused() override;

 private:
  std::weak_ptr<KRVVectorMapViewAccessibility> accessibility_;
};

// The accessibility side of the vector map view: the container the screen reader walks in
// place of the view. It offers the registered items that are on screen, in registration order,
// and the map element last; keeps the focused item where the screen reader left it; and gives
// the items their frames from map positions. The offered elements are a cache, thrown away at
// every refresh and built again on demand; refreshes are held back while an item transaction is
// open. Main thread only.
class KRVVectorMapViewAccessibility
    : public platform::AccessibilityObject,
      public KRVAccessibilityContainer,
      public std::enable_shared_from_this<KRVVectorMapViewAccessibility> {
 public:
  using Item = std::shared_ptr<KRVEntityAccessibleUIItem>;

  static std::shared_ptr<KRVVectorMapViewAccessibility> create(
      const std::shared_ptr<KRVVectorMapView>& view);

  std::shared_ptr<KRVVectorMapView> vectorMapView() const { return view_.lock(); }
  const std::shared_ptr<KRVVectorMapViewAccessibilityElement>& mapAccessibilityElement() const {
    return mapAccessibilityElement_;
  }

  // Item registration.
  void addAccessibleUIItem(const Item& item);
  void removeAccessibleUIItem(const Item& item);
  // A new item whose old one is not registered is not added.
  void replaceAccessibleUIItem(const Item& oldItem, const Item& newItem);
  void startAccessibleUIItemTransaction();
  void commitAccessibleUIItemTransaction();
  const std::vector<Item>& accessibleUIItems() const { return accessibilityItems_; }

  // The switch; it takes effect at the next refresh or count request.
  bool areAccessibilityElementsEnabled() const { return accessibilityElementsEnabled_; }
  void setAccessibilityElementsEnabled(bool enabled) { accessibilityElementsEnabled_ = enabled; }

  // Forgets and rebuilds the offered elements; run after every item change, commit and camera
  // change. Nothing happens while elements are off or a transaction is open.
  void handleUIItemTransactionIfAppropriate();

  // Container of the screen reader.
  int64_t accessibilityElementCount() override;
  std::shared_ptr<platform::AccessibilityObject> accessibilityElementAtIndex(
      int64_t index) override;
  int64_t indexOfAccessibilityElement(const platform::AccessibilityObject* element) override;
  // Pans by half the view and answers true.
  bool accessibilityScroll(platform::AccessibilityScrollDirection direction) override;
  // Zoom steps about the centre of the view, for the map element's swipes.
  void accessibilityIncrement() override;
  void accessibilityDecrement() override;
  // The map element got the focus.
  void accessibilityElementDidBecomeFocused() override;

  // KRVAccessibilityContainer.
  void accessibilityElementDidBecomeFocused(platform::AccessibilityObject& element) override;
  void accessibilityElementDidLoseFocus(platform::AccessibilityObject& element) override;
  platform::Rect accessibilityFrameForPoint(const krvcore::model::Point2D& point) const override;
  platform::Rect accessibilityFrameForPoints(
      const std::vector<krvcore::model::Point2D>& points) const override;
  platform::Rect accessibilityFrameForRect(const krvcore::model::Rectangle2D& rect) const override;

  std::shared_ptr<platform::AccessibilityObject> focusedElement() const {
    return accessibilityItemSelected_;
  }

 private:
  explicit KRVVectorMapViewAccessibility(std::weak_ptr<KRVVectorMapView> view) : view_(view) {}
  const std::vector<std::shared_ptr<platform::AccessibilityObject>>& visibleElements();
  void buildVisibleElements();
  platform::Point viewCenter() const;

  std::weak_ptr<KRVVectorMapView> view_;
  std::vector<Item> accessibilityItems_;
  std::optional<std::vector<std::shared_ptr<platform::AccessibilityObject>>>
      visibleAccessibilityItems_;
  std::shared_ptr<platform::AccessibilityObject> accessibilityItemSelected_;
  std::shared_ptr<KRVVectorMapViewAccessibilityElement> mapAccessibilityElement_;
  int32_t uiItemTransactionCount_ = 0;
  bool accessibilityElementsEnabled_ = false;
};
