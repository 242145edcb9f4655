#pragma once

#include <memory>
#include <string>

#include "uikit/text_content_view.h"

// A section header: a light title in body 2 over a caption subtitle, element kind header.
class KRVx_ZOVSectionHeaderContentViewObject : public KRVx_ZOVTextContentViewObject {
 public:
  using KRVx_ZOVTextContentViewObject::initWithTitle;
  void initWithTitle(Title title, Title subtitle, ImagePtr image) override;
  std::string className() const override { return "KRVx_ZOVSectionHeaderContentViewObject"; }
  const KRVx_ZOVContentViewClass& contentViewClass() const override;
};

// Section header views: a one-line title shrinks down to the card header minimum (14 points)
// before it is truncated.
class KRVx_ZOVSectionHeaderContentViewClass : public KRVx_ZOVTextContentViewClass {
 public:
  static const KRVx_ZOVSectionHeaderContentViewClass& shared();
  std::string className() const override { return "KRVx_ZOVSectionHeaderContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  double minimumTextFontSize() const override;
};

// Takes no touches; clear label backgrounds; read as a header.
class KRVx_ZOVSectionHeaderContentView : public KRVx_ZOVTextContentView {
 public:
  using KRVx_ZOVTextContentView::KRVx_ZOVTextContentView;
  static std::shared_ptr<KRVx_ZOVSectionHeaderContentView> create(const platform::Rect& frame = {}) {
    return make<KRVx_ZOVSectionHeaderContentView>(KRVx_ZOVSectionHeaderContentViewClass::shared(),
                                                  frame);
  }

  void layoutSubviews() override;
  // The header trait alone.
  uint64_t accessibilityTraits() const override;
  // The title and subtitle joined by ", ", or the one there is.
  std::string accessibilityLabel() const override;

 protected:
  void initWithFrame() override;
};
