#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"

namespace platform {

// The states a control shows, as a bit set; normal is no bit at all.
enum ControlState : uint32_t {
  kControlStateNormal = 0,
  kControlStateHighlighted = 1 << 0,
  kControlStateDisabled = 1 << 1,
  kControlStateSelected = 1 << 2,
};

// What happened to a control's tracked finger, as a bit set; actions are added for a set.
enum ControlEvent : uint32_t {
  kControlEventTouchDown = 1 << 0,
  kControlEventTouchDragInside = 1 << 2,
  kControlEventTouchDragOutside = 1 << 3,
  kControlEventTouchDragEnter = 1 << 4,
  kControlEventTouchDragExit = 1 << 5,
  kControlEventTouchUpInside = 1 << 6,
  kControlEventTouchUpOutside = 1 << 7,
  kControlEventTouchCancel = 1 << 8,
  kControlEventAllTouchEvents = 0x1FF,
};

// A control showing an image, a title and a background image per state that runs its actions
// on touch events, above all when a finger lifts inside it (a touch-up-inside). The image (in
// imageView()) and the title (in titleLabel()) sit side by side, centred in the bounds less the
// content insets; the background image fills the bounds (a resizable one keeps its caps). For
// each of them the value for the current state is the one set for exactly that state, else
// (highlighted and selected together) the selected one, else the normal one. Titles are white
// unless a title colour is set.
//
// Tracking follows one finger: it starts when the finger goes down on an enabled button
// (beginTracking may refuse; touch-down), the button is highlighted while the finger is inside
// (pointInside; drag-inside or drag-outside on every move, drag-enter and drag-exit when it
// crosses; continueTracking may stop the tracking early), and it ends when the finger lifts
// (endTracking, then touch-up-inside or touch-up-outside) or is cancelled (cancelTracking, then
// touch-cancel). Subclasses override the tracking hooks and the state setters to follow along.
// Main thread only.
class Button : public View, public TouchResponder {
 public:
  using Action = std::function<void(Button&)>;

  static std::shared_ptr<Button> create(const Rect& frame = {}) {
    return View::make<Button>(frame);
  }

  // An accessibility element with the button trait from the start.
  Button();

  void setImage(std::shared_ptr<const Image> image, uint32_t state);
  // The image set for exactly this state, or null.
  std::shared_ptr<const Image> imageForState(uint32_t state) const;
  // The image shown in the current state, by the fallbacks above.
  std::shared_ptr<const Image> currentImage() const;
  // Made on first use, as a subview.
  const std::shared_ptr<ImageView>& imageView();

  // An empty title removes the state's title.
  void setTitle(const std::string& title, uint32_t state);
  std::optional<std::string> titleForState(uint32_t state) const;
  std::string currentTitle() const;
  void setTitleColor(std::optional<Color> color, uint32_t state);
  std::optional<Color> titleColorForState(uint32_t state) const;
  Color currentTitleColor() const;
  // Made on first use, as a subview; its font sets the titles' font.
  const std::shared_ptr<Label>& titleLabel();

  void setBackgroundImage(std::shared_ptr<const Image> image, uint32_t state);
  std::shared_ptr<const Image> backgroundImageForState(uint32_t state) const;
  std::shared_ptr<const Image> currentBackgroundImage() const;

  uint32_t state() const;
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  bool isTracking() const { return tracking_ != nullptr; }

  const EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(const EdgeInsets& insets);

  // Runs on each of the events, in the order added.
  void addAction(Action action, uint32_t events = kControlEventTouchUpInside);
  void removeAllActions() { actions_.clear(); }
  // Runs the actions of any of the events (a copy of the list, so actions may change it).
  void sendActionsForControlEvents(uint32_t events);
  // The touch whose change the actions being run report; null outside touch handling.
  const std::shared_ptr<Touch>& eventTouch() const { return eventTouch_; }

  // Tracking hooks; the defaults accept and do nothing else.
  virtual bool beginTracking(const Touch& /*touch*/) { return true; }
  virtual bool continueTracking(const Touch& /*touch*/) { return true; }
  // `touch` is null when continueTracking stopped the tracking.
  virtual void endTracking(const Touch* /*touch*/) {}
  virtual void cancelTracking() {}

  // The current image's and title's sizes side by side plus the content insets.
  Size sizeThatFits(const Size& size) const override;
  // The same size: what the content asks for with no limit.
  Size intrinsicContentSize() const override { return sizeThatFits({}); }

  // The label set, else the current title. The traits set (the button trait unless changed),
  // with not-enabled while disabled and selected while selected.
  std::string accessibilityLabel() const override;
  uint64_t accessibilityTraits() const override;
  void layoutSubviews() override;

  // Where the content goes: the bounds less the content insets. Subclasses that place more of
  // their own (a ripple centre, a text baseline) ask these; layoutSubviews places the image view
  // and the title label by them.
  virtual Rect contentRectForBounds(const Rect& bounds) const;
  // The image and the title side by side, centred in the content rectangle; each keeps its size,
  // shrinking only to stay inside it, the title first.
  virtual Rect imageRectForContentRect(const Rect& contentRect) const;
  virtual Rect titleRectForContentRect(const Rect& contentRect) const;

  void touchesBegan(const TouchList& touches, const TouchEvent& event) override;
  void touchesMoved(const TouchList& touches, const TouchEvent& event) override;
  void touchesEnded(const TouchList& touches, const TouchEvent& event) override;
  void touchesCancelled(const TouchList& touches, const TouchEvent& event) override;

 private:
  // The tracked touch among the delivered ones, or null.
  std::shared_ptr<Touch> trackedIn(const TouchList& touches) const;
  bool isInside(const Touch& touch) const;
  void send(uint32_t events, const std::shared_ptr<Touch>& touch);
  // Shows the values of the current state.
  void updateContent();
  Size titleSize() const;
  // The shown image's and title's places in a content rectangle.
  void placeContent(const Rect& content, Rect* image, Rect* title) const;

  std::map<uint32_t, std::shared_ptr<const Image>> images_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, Color> titleColors_;
  std::map<uint32_t, std::shared_ptr<const Image>> backgroundImages_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Label> titleLabel_;
  std::vector<std::pair<uint32_t, Action>> actions_;
  std::shared_ptr<Touch> tracking_;
  std::shared_ptr<Touch> eventTouch_;
  bool trackedInside_ = false;
  EdgeInsets contentEdgeInsets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace platform
