#pragma once

#include <memory>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "uikit/checkbox_content_view_object.h"
#include "uikit/sprited_animation_view.h"
#include "uikit/text_content_view.h"

// Check box views: the texts keep clear of the box.
class KRVx_ZOVCheckboxContentViewClass : public KRVx_ZOVTextContentViewClass {
 public:
  static const KRVx_ZOVCheckboxContentViewClass& shared();
  std::string className() const override { return "KRVx_ZOVCheckboxContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  // For a check box object: a leading box replaces the image inset by the box width and the
  // object's image margin; a trailing one adds the box width and 10 to the right inset.
  platform::EdgeInsets textInsetsFromObject(const ZOVContentViewObject* object) const override;
  // The sheet that draws the check in (unchecked) or takes it away (checked).
  static std::shared_ptr<const platform::Image> checkboxSpriteSheetForChecked(bool checked);
};

// A text row with a check box drawn by a tinted sprite animation that plays when the state
// changes. While it shows an object it is the object's delegate.
class KRVx_ZOVCheckboxContentView : public KRVx_ZOVTextContentView,
                                    public ZOVCheckboxContentViewDelegate {
 public:
  using KRVx_ZOVTextContentView::KRVx_ZOVTextContentView;
  static std::shared_ptr<KRVx_ZOVCheckboxContentView> create(const platform::Rect& frame = {}) {
    return make<KRVx_ZOVCheckboxContentView>(KRVx_ZOVCheckboxContentViewClass::shared(), frame);
  }

  std::shared_ptr<KRVx_ZOVCheckboxContentViewObject> checkboxObject() const;
  const std::shared_ptr<KRVx_WKFSpritedAnimationView>& checkboxView() const { return box_; }

  void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>& object) override;
  // Stops the box, detaches the object and clears the identifier before the text view's reuse.
  void prepareForReuse() override;
  void layoutSubviews() override;

  // Centred in the height, inside the class's padding at the leading or trailing edge.
  platform::Rect frameForCheckboxView(const platform::View& view) const;
  void updateCheckmarkWithChecked(bool checked) { updateCheckmarkWithChecked(checked, false); }
  // Animated, the current sheet plays once and the new one is put in place when it finished.
  void updateCheckmarkWithChecked(bool checked, bool animated);
  void checkboxObject(KRVx_ZOVCheckboxContentViewObject& object, bool didUpdateChecked,
                      bool animated) override;

 protected:
  void initWithFrame() override;

 private:
  std::shared_ptr<KRVx_WKFSpritedAnimationView> box_;
};
