#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "uikit/error_content_view_object.h"
#include "uikit/error_row_plan.h"
#include "uikit/text_content_view.h"

// The class answers of error rows: medium and regular Tessly 14 texts of any length, and the
// row's height from the same plan its views lay out by.
class KRVx_ZOVErrorContentViewClass : public KRVx_ZOVTextContentViewClass {
 public:
  static const KRVx_ZOVErrorContentViewClass& shared();

  std::string className() const override { return "KRVx_ZOVErrorContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  // The plan's height; the padding's top and bottom are not part of it.
  std::optional<double> heightForObject(const ZOVContentViewObject& object,
                                        double width) const override;

  platform::TextFont textFont() const override;
  platform::TextFont detailTextFont() const override;
  int64_t numberOfTextLines() const override { return 0; }
  int64_t numberOfDetailTextLines() const override { return 0; }
  // An error object's detail text.
  std::optional<platform::TableCellText> detailTextFromObject(
      const ZOVContentViewObject* object) const override;

  // Where the parts of a row of the width go for the object: the texts measured in their
  // fonts across the text column, the button only when the object offers a retry.
  KRVx_ZOVErrorRowPlan planForObject(const ZOVContentViewObject* object, double width) const;
};

// A row that shows an error in place of a list's content: a centred error image, title and
// detail text and, when the object offers a retry, a full-width button under a divider. A tap
// on the button runs the object's block, or else tells its delegate.
class KRVx_ZOVErrorContentView : public KRVx_ZOVTextContentView {
 public:
  explicit KRVx_ZOVErrorContentView(const KRVx_ZOVTextContentViewClass& viewClass)
      : KRVx_ZOVTextContentView(viewClass) {}
  static std::shared_ptr<KRVx_ZOVErrorContentView> create(const platform::Rect& frame = {}) {
    return make<KRVx_ZOVErrorContentView>(KRVx_ZOVErrorContentViewClass::shared(), frame);
  }

  void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>& object) override;
  void layoutSubviews() override;
  void didTapButton(platform::Button& sender);

  const std::shared_ptr<platform::Button>& actionButton() const { return actionButton_; }
  const std::shared_ptr<platform::View>& divider() const { return divider_; }
  const std::shared_ptr<KRVx_ZOVErrorContentViewObject>& errorObject() const {
    return errorObject_;
  }

 protected:
  // Made through the text view's make, which sets the view up through this.
  friend class KRVx_ZOVTextContentView;
  void initWithFrame() override;

 private:
  std::shared_ptr<platform::Button> actionButton_;
  std::shared_ptr<platform::View> divider_;
  std::shared_ptr<platform::ImageView> dividerLine_;
  std::shared_ptr<KRVx_ZOVErrorContentViewObject> errorObject_;
  KRVx_ZOVErrorContentViewObject::ErrorHandler errorHandler_;
};
