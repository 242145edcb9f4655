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
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"

namespace platform {

// A control showing an image, a title and a background image per state that runs its actions
// on touch events, above all when a finger lifts inside it (a touch-up-inside). The image (in
// imageView()) and the title (in titleLabel()) sit side by side, centred in the bounds less the
// content insets; the background image fills the bounds (a resizable one keeps its caps). For
// each of them the value for the current state is the one set for exactly that state, else
// (highlighted and selected together) the selected one, else the normal one. Titles are white
// unless a title colour is set. Tracking is the control's; subclasses override the tracking
// hooks and the state setters to follow along. Main thread only.
class Button : public Control {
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
  virtual void setTitle(const std::string& title, uint32_t state);
  std::optional<std::string> titleForState(uint32_t state) const;
  // The text of the current attributed title when there is one, else the current title.
  std::string currentTitle() const;
  // A title of runs with their own fonts; where one applies (by the same fallbacks) it is shown
  // in place of the plain title. Runs without text remove the state's attributed title.
  virtual void setAttributedTitle(std::vector<TextRun> runs, uint32_t state);
  std::optional<std::vector<TextRun>> attributedTitleForState(uint32_t state) const;
  // Empty when no attributed title applies.
  std::vector<TextRun> currentAttributedTitle() const;
  void setTitleColor(std::optional<Color> color, uint32_t state);
  std::optional<Color> titleColorForState(uint32_t state) const;
  Color currentTitleColor() const;
  // Made on first use, as a subview; its font sets the titles' font.
  const std::shared_ptr<Label>& titleLabel();

  void setBackgroundImage(std::shared_ptr<const Image> image, uint32_t state);
  std::shared_ptr<const Image> backgroundImageForState(uint32_t state) const;
  std::shared_ptr<const Image> currentBackgroundImage() const;

  const EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(const EdgeInsets& insets);
  // Insets of the title's place (negative values move it outwards); they do not change the size
  // the button asks for.
  const EdgeInsets& titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& insets);

  // While highlighted, an image without an image of its own for the highlighted state is shown
  // darkened. On by default; buttons with a highlight of their own turn it off.
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool adjusts);
  // While highlighted, a soft white glow shows at the centre. Off by default.
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool shows);
  // The glow, once it was shown; null before.
  const std::shared_ptr<ImageView>& touchGlowView() const { return glowView_; }

  // Runs on each of the events, in the order added, given the button.
  void addAction(Action action, uint32_t events = kControlEventTouchUpInside);

  // The current image's and title's sizes side by side plus the content insets.
  Size sizeThatFits(const Size& size) const override;
  // The same size: what the content asks for with no limit.
  Size intrinsicContentSize() const override { return sizeThatFits({}); }

  // The label set, else the current title.
  std::string accessibilityLabel() const override;
  void layoutSubviews() override;

  // Where the content goes: the bounds less the content insets. Subclasses that place more of
  // their own (a ripple centre, a text baseline) ask these; layoutSubviews places the image view
  // and the title label by them.
  virtual Rect contentRectForBounds(const Rect& bounds) const;
  // The image and the title side by side, centred in the content rectangle; each keeps its size,
  // shrinking only to stay inside it, the title first. The title's place is then inset by the
  // title edge insets.
  virtual Rect imageRectForContentRect(const Rect& contentRect) const;
  virtual Rect titleRectForContentRect(const Rect& contentRect) const;

 protected:
  void stateDidChange() override { updateContent(); }

 private:
  // Shows the values of the current state.
  void updateContent();
  void updateHighlightEffects();
  Size titleSize() const;
  // The shown image's and title's places in a content rectangle.
  void placeContent(const Rect& content, Rect* image, Rect* title) const;

  std::map<uint32_t, std::shared_ptr<const Image>> images_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, std::vector<TextRun>> attributedTitles_;
  std::map<uint32_t, Color> titleColors_;
  std::map<uint32_t, std::shared_ptr<const Image>> backgroundImages_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Label> titleLabel_;
  EdgeInsets contentEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool showsTouchWhenHighlighted_ = false;
  // The darkened copy of the image it was made from.
  std::shared_ptr<const Image> darkenedSource_;
  std::shared_ptr<const Image> darkened_;
  std::shared_ptr<ImageView> glowView_;
};

}  // namespace platform
