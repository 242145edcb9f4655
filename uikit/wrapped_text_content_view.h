/*
 * Declares a wrapped text object that resolves to its shared class, a class that answers 0 for
 * both line counts, and a view built through the text view's make. The object comment describes
 * those zero line counts as wrapping without a line limit.
 */
#pragma once

#include <memory>
#include <string>

#include "uikit/text_content_view.h"

// A text object whose rows wrap both texts without a line limit.
class KRVx_ZOVWrappedTextContentViewObject : public KRVx_ZOVTextContentViewObject {
 public:
  std::string className() const override { return "KRVx_ZOVWrappedTextContentViewObject"; }
  const KRVx_ZOVContentViewClass& contentViewClass() const override;
};

class KRVx_ZOVWrappedTextContentViewClass : public KRVx_ZOVTextContentViewClass {
 public:
  static const KRVx_ZOVWrappedTextContentViewClass& shared();
  std::string className() const override { return "KRVx_ZOVWrappedTextContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  // These two overrides are the only way this class departs from the base text class.
  int64_t numberOfTextLines() const override { return 0; }
  int64_t numberOfDetailTextLines() const override { return 0; }
};

class KRVx_ZOVWrappedTextContentView : public KRVx_ZOVTextContentView {
 public:
  using KRVx_ZOVTextContentView::KRVx_ZOVTextContentView;
  // Uses the shared class, so a view made by create has the same metrics as one made by makeView.
  static std::shared_ptr<KRVx_ZOVWrappedTextContentView> create(const platform::Rect& frame = {}) {
    return make<KRVx_ZOVWrappedTextContentView>(KRVx_ZOVWrappedTextContentViewClass::shared(),
                                                frame);
  }
  void layoutSubviews() override;
};
