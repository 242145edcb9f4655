#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"

namespace platform {

enum class BarButtonItemStyle { kPlain = 0, kBordered = 1, kDone = 2 };

// A button of a navigation bar or toolbar, described rather than drawn: its image, style, the
// action it sends and its accessibility identity. The bar that shows it makes the control.
// Main thread only.
class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem& sender)>;

  BarButtonItem(std::shared_ptr<const Image> image, BarButtonItemStyle style, Action action)
      : image_(std::move(image)), style_(style), action_(std::move(action)) {}
  virtual ~BarButtonItem() = default;

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }
  // Sends the action, as a tap on the item does; nothing without one.
  void sendAction() {
    if (action_) action_(*this);
  }

  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string identifier) {
    accessibilityIdentifier_ = std::move(identifier);
  }
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) {
    accessibilityLabel_ = std::move(label);
  }

 private:
  std::shared_ptr<const Image> image_;
  BarButtonItemStyle style_;
  Action action_;
  std::string accessibilityIdentifier_;
  std::optional<std::string> accessibilityLabel_;
};

}  // namespace platform
