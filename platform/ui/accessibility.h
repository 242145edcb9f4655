#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

// What an accessible object is to the screen reader, as a bit set.
enum AccessibilityTrait : uint64_t {
  kAccessibilityTraitNone = 0,
  kAccessibilityTraitButton = 1ull << 0,
  kAccessibilityTraitLink = 1ull << 1,
  kAccessibilityTraitImage = 1ull << 2,
  kAccessibilityTraitSelected = 1ull << 3,
  kAccessibilityTraitStaticText = 1ull << 6,
  kAccessibilityTraitNotEnabled = 1ull << 8,
  kAccessibilityTraitUpdatesFrequently = 1ull << 9,
  kAccessibilityTraitAdjustable = 1ull << 12,
  kAccessibilityTraitHeader = 1ull << 16,
};

// The direction of a three-finger scroll.
enum class AccessibilityScrollDirection : int {
  kRight = 1,
  kLeft = 2,
  kUp = 3,
  kDown = 4,
  kNext = 5,
  kPrevious = 6,
};

// indexOfAccessibilityElement's answer for an object that is not among the elements.
inline constexpr int64_t kAccessibilityNotFound = std::numeric_limits<int64_t>::max();

// The layout of the screen changed; the argument, when given, is the element the screen reader
// should move to.
inline constexpr const char kAccessibilityLayoutChangedNotification[] =
    "AccessibilityLayoutChangedNotification";
// A new screen appeared; the argument, when given, is the element to move to.
inline constexpr const char kAccessibilityScreenChangedNotification[] =
    "AccessibilityScreenChangedNotification";

// Tells the screen reader about a change: posts the notification on the default notification
// center with the argument as its object. Main thread.
void AccessibilityPostNotification(const std::string& name,
                                   std::shared_ptr<void> argument = nullptr);

// What every object the screen reader can see answers: the attributes of an element, the
// actions performed on one, and the container side (the elements an object holds instead of
// being one itself). Views take part by deriving from this as well as from View; standalone
// elements are AccessibilityElement. An object is either an element (the screen reader stops
// at it) or a container of elements, never both. Main thread only.
class AccessibilityObject {
 public:
  AccessibilityObject() = default;
  virtual ~AccessibilityObject() = default;
  AccessibilityObject(const AccessibilityObject&) = delete;
  AccessibilityObject& operator=(const AccessibilityObject&) = delete;

  // Attributes. Each is stored as set; subclasses may answer from elsewhere instead.
  virtual bool isAccessibilityElement() const { return isElement_; }
  void setIsAccessibilityElement(bool isElement) { isElement_ = isElement; }
  virtual std::string accessibilityLabel() const { return label_; }
  void setAccessibilityLabel(std::string label) { label_ = std::move(label); }
  virtual std::string accessibilityValue() const { return value_; }
  void setAccessibilityValue(std::string value) { value_ = std::move(value); }
  virtual std::string accessibilityHint() const { return hint_; }
  void setAccessibilityHint(std::string hint) { hint_ = std::move(hint); }
  virtual std::string accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  virtual uint64_t accessibilityTraits() const { return traits_; }
  void setAccessibilityTraits(uint64_t traits) { traits_ = traits; }
  // The language the label and value are spoken in (a BCP 47 tag); empty for the user's.
  virtual std::string accessibilityLanguage() const { return language_; }
  void setAccessibilityLanguage(std::string language) { language_ = std::move(language); }
  // In screen coordinates. Until a frame is set, a view answers its bounds on the screen and any
  // other object the zero rectangle.
  virtual Rect accessibilityFrame() const;
  void setAccessibilityFrame(const Rect& frame) { frame_ = frame; }
  // Hides this object and everything it contains from the screen reader. A view may answer from
  // elsewhere (a wrapper reads the state of the view it wraps); the screen reader asks this.
  virtual bool accessibilityElementsHidden() const { return elementsHidden_; }
  virtual void setAccessibilityElementsHidden(bool hidden) { elementsHidden_ = hidden; }

  // A modal view hides its siblings (and theirs) from the screen reader while it is shown.
  bool accessibilityViewIsModal() const { return viewIsModal_; }
  void setAccessibilityViewIsModal(bool modal) { viewIsModal_ = modal; }

  // Actions of the screen reader: swipes up and down on an adjustable element, scrolling (true
  // when the object scrolled), and the focus arriving and leaving.
  virtual void accessibilityIncrement() {}
  virtual void accessibilityDecrement() {}
  virtual bool accessibilityScroll(AccessibilityScrollDirection /*direction*/) { return false; }
  virtual void accessibilityElementDidBecomeFocused() {}
  virtual void accessibilityElementDidLoseFocus() {}

  // Container side. By default the container holds the elements set with
  // setAccessibilityElements; a container that builds its elements on demand overrides all three.
  virtual int64_t accessibilityElementCount();
  // Null for an index outside the elements.
  virtual std::shared_ptr<AccessibilityObject> accessibilityElementAtIndex(int64_t index);
  // kAccessibilityNotFound for an object that is not among the elements.
  virtual int64_t indexOfAccessibilityElement(const AccessibilityObject* element);
  const std::vector<std::shared_ptr<AccessibilityObject>>& accessibilityElements() const {
    return elements_;
  }
  // Null entries are dropped.
  void setAccessibilityElements(std::vector<std::shared_ptr<AccessibilityObject>> elements);

 private:
  bool isElement_ = false;
  bool elementsHidden_ = false;
  bool viewIsModal_ = false;
  std::string label_;
  std::string value_;
  std::string hint_;
  std::string identifier_;
  std::string language_;
  uint64_t traits_ = kAccessibilityTraitNone;
  std::optional<Rect> frame_;
  std::vector<std::shared_ptr<AccessibilityObject>> elements_;
};

}  // namespace platform
