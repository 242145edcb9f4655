#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/collection_reusable_view.h"
#include "platform/ui/label.h"
#include "platform/ui/tap_gesture_recognizer.h"

class KRVx_VNTCollectionViewInfoBar;

// What an info bar tells its owner. The last flag of the show and dismiss calls is whether the
// bar dismisses itself (its auto-dismissal duration is above 0) at the time of the call.
class VNTCollectionViewInfoBarDelegate {
 public:
  virtual ~VNTCollectionViewInfoBarDelegate() = default;
  virtual void updateControllerWithInfoBar(KRVx_VNTCollectionViewInfoBar& bar) = 0;
  virtual void didPerformTapWithInfoBar(KRVx_VNTCollectionViewInfoBar& /*bar*/) {}
  virtual void willShow(KRVx_VNTCollectionViewInfoBar& /*bar*/, bool /*animated*/,
                        bool /*willAutoDismiss*/) {}
  virtual void didShow(KRVx_VNTCollectionViewInfoBar& /*bar*/, bool /*animated*/,
                       bool /*willAutoDismiss*/) {}
  virtual void willDismiss(KRVx_VNTCollectionViewInfoBar& /*bar*/, bool /*animated*/,
                           bool /*willAutoDismiss*/) {}
  virtual void didDismiss(KRVx_VNTCollectionViewInfoBar& /*bar*/, bool /*animated*/,
                          bool /*didAutoDismiss*/) {}
};

// A one-line message bar shown as a supplementary view at the top or bottom edge of a kit
// collection view. Its background view (carrying the title) waits 48 points beyond the bar's
// edge (above a header bar, below a footer bar), slides in when shown and out when dismissed;
// style 0 is an action bar that takes taps, style 1 a notice bar that dismisses itself after a
// second. A bar with a pending self-dismissal stays alive until it has run. Main thread only.
class KRVx_VNTCollectionViewInfoBar : public platform::CollectionReusableView {
 public:
  static constexpr double kBackgroundOffset = 48;
  static constexpr double kAnimationDuration = static_cast<double>(0.3f);

  static std::shared_ptr<KRVx_VNTCollectionViewInfoBar> create(const platform::Rect& frame);

  std::shared_ptr<VNTCollectionViewInfoBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VNTCollectionViewInfoBarDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& kind() const { return kind_; }
  // A header kind waits above, any other below.
  void setKind(const std::string& kind);
  uint64_t style() const { return style_; }
  // Applies styles 0 and 1; another value is only stored.
  void setStyle(uint64_t style);
  const std::string& message() const { return message_; }
  void setMessage(const std::string& message);
  platform::TextAlignment textAlignment() const { return textAlignment_; }
  void setTextAlignment(platform::TextAlignment alignment);
  const std::optional<platform::Color>& backgroundViewColor() const { return backgroundViewColor_; }
  void setBackgroundViewColor(std::optional<platform::Color> color);
  const std::optional<platform::Color>& titleColor() const { return titleColor_; }
  void setTitleColor(std::optional<platform::Color> color) { titleColor_ = std::move(color); }
  bool allowsTap() const { return allowsTap_; }
  void setAllowsTap(bool allows) { allowsTap_ = allows; }
  bool shouldApplyBackgroundViewShadow() const { return shouldApplyShadow_; }
  // With YES, the background view's layer casts a black shadow of opacity 0.4, one point below
  // its rectangle; NO leaves a shadow already cast in place.
  void setShouldApplyBackgroundViewShadow(bool apply);
  double autoDismissAfterDuration() const { return autoDismissAfterDuration_; }
  void setAutoDismissAfterDuration(double seconds) { autoDismissAfterDuration_ = seconds; }
  bool shouldAutoDismiss() const { return autoDismissAfterDuration_ > 0; }
  // From the start of a show to the end of a dismissal.
  bool isVisible() const { return !backgroundView_->isHidden(); }

  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::View>& backgroundView() const { return backgroundView_; }
  static constexpr double kShadowOpacity = 0.4;

  void showAnimated(bool animated);
  void dismissAnimated(bool animated);
  void autoDismissIfNecessaryWithAnimation(bool animated);
  void handleTapGesture();
  void layoutSubviews() override;

 private:
  void applyShadow();

  std::weak_ptr<VNTCollectionViewInfoBarDelegate> delegate_;
  std::string kind_;
  uint64_t style_ = 0;
  std::string message_;
  platform::TextAlignment textAlignment_ = platform::TextAlignment::kLeft;
  std::optional<platform::Color> backgroundViewColor_;
  std::optional<platform::Color> titleColor_;
  bool allowsTap_ = false;
  bool shouldApplyShadow_ = false;
  double autoDismissAfterDuration_ = 0;
  double backgroundOffset_ = kBackgroundOffset;
  // Counts shows and dismissals: a slide's completion that finds a later one started leaves the
  // bar to it, so a show begun during a dismissal is not hidden when that dismissal ends.
  uint64_t slides_ = 0;
  std::shared_ptr<platform::View> backgroundView_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::TapGestureRecognizer> tap_;
};
