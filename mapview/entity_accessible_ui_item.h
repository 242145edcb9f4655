#pragma once

#include <memory>
#include <vector>

#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/accessibility_element.h"

class KRVEntityAccessibleUIItem;

// The map's side of its accessible items: where the focus is, and screen frames for things
// placed on the map. Frames are in screen coordinates, like every accessibility frame.
class KRVAccessibilityContainer {
 public:
  virtual ~KRVAccessibilityContainer() = default;

  virtual void accessibilityElementDidBecomeFocused(platform::AccessibilityObject& element) = 0;
  virtual void accessibilityElementDidLoseFocus(platform::AccessibilityObject& element) = 0;
  // The 20 x 20 point square centred on the point's place on screen.
  virtual platform::Rect accessibilityFrameForPoint(const krvcore::model::Point2D& point) const = 0;
  // The box around the points' places on screen, grown by 10 points on every side.
  virtual platform::Rect accessibilityFrameForPoints(
      const std::vector<krvcore::model::Point2D>& points) const = 0;
  virtual platform::Rect accessibilityFrameForRect(
      const krvcore::model::Rectangle2D& rect) const = 0;
};

// Something on the map that a screen reader can stop at (a marker, the info window, a labelled
// feature), registered with the map view. Its container is the map's accessibility container;
// it tells the container when it gains and loses the focus, so that the map keeps it in place
// as the camera moves. Main thread only.
class KRVEntityAccessibleUIItem : public platform::AccessibilityElement {
 public:
  // The container as the map's container, or null when the item is not registered.
  std::shared_ptr<KRVAccessibilityContainer> mapAccessibilityContainer() const {
    return std::dynamic_pointer_cast<KRVAccessibilityContainer>(accessibilityContainer());
  }

  void accessibilityElementDidBecomeFocused() override {
    if (auto container = mapAccessibilityContainer()) {
      container->accessibilityElementDidBecomeFocused(*this);
    }
  }
  void accessibilityElementDidLoseFocus() override {
    if (auto container = mapAccessibilityContainer()) {
      container->accessibilityElementDidLoseFocus(*this);
    }
  }
};
