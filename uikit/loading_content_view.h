#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "uikit/activity_indicator.h"
#include "uikit/content_view.h"

class KRVx_ZOVLoadingContentView;

// The model of a loading row. It reaches the view that shows it, so that the owner can start
// and stop the row's indicator; with no view showing it, starting and stopping do nothing.
class KRVx_ZOVLoadingContentViewObject : public KRVx_ZOVBaseContentViewObject {
 public:
  static constexpr double kVerticalPadding = 32;

  static std::shared_ptr<KRVx_ZOVLoadingContentViewObject> loadingContentViewObject() {
    return std::make_shared<KRVx_ZOVLoadingContentViewObject>();
  }

  const KRVx_ZOVContentViewClass& contentViewClass() const override;

  void startAnimating();
  void stopAnimating();

  // Given to the view that shows the object; none leaves the view without one.
  const std::optional<std::string>& accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::optional<std::string> identifier) {
    identifier_ = std::move(identifier);
  }
  std::shared_ptr<KRVx_ZOVLoadingContentView> loadingContentView() const {
    return view_.lock();
  }
  void setLoadingContentView(std::weak_ptr<KRVx_ZOVLoadingContentView> view) {
    view_ = std::move(view);
  }
  const platform::EdgeInsets& padding() const { return padding_; }
  void setPadding(const platform::EdgeInsets& padding) { padding_ = padding; }

 private:
  std::optional<std::string> identifier_;
  std::weak_ptr<KRVx_ZOVLoadingContentView> view_;
  platform::EdgeInsets padding_{kVerticalPadding, 0, kVerticalPadding, 0};
};

// The class answers of loading rows: the indicator's height plus the object's vertical padding.
class KRVx_ZOVLoadingContentViewClass : public KRVx_ZOVContentViewClass {
 public:
  static const KRVx_ZOVLoadingContentViewClass& shared();

  std::string className() const override { return "KRVx_ZOVLoadingContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  std::optional<double> heightForObject(const ZOVContentViewObject& object,
                                        double width) const override;
};

// A row with a centred kit activity indicator that runs while the row is shown: hiding the row
// stops it, showing it again or giving it an object starts it. It is never selected or
// highlighted and keeps its object over reuse.
class KRVx_ZOVLoadingContentView : public KRVx_ZOVBaseContentView {
 public:
  static constexpr char kAutomationIdentifier[] = "ZOVLoadingContentViewAutomationIdentifier";

  static std::shared_ptr<KRVx_ZOVLoadingContentView> create(const platform::Rect& frame = {});

  void setHidden(bool hidden) override;
  void layoutSubviews() override;
  void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>& object) override;
  void prepareForReuse() override {}
  bool isSelected() const override { return false; }
  void setSelected(bool /*selected*/) override {}
  bool isHighlighted() const override { return false; }
  void setHighlighted(bool /*highlighted*/) override {}

  const std::shared_ptr<KRVx_VNTActivityIndicator>& activityIndicatorView() const {
    return indicator_;
  }
  void setActivityIndicatorView(std::shared_ptr<KRVx_VNTActivityIndicator> indicator) {
    indicator_ = std::move(indicator);
  }

 private:
  std::shared_ptr<KRVx_VNTActivityIndicator> indicator_;
};
