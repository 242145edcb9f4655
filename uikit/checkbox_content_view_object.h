#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/geometry.h"
#include "uikit/color_group.h"
#include "uikit/text_content_view_object.h"

class KRVx_ZOVCheckboxContentViewObject;

// Hears a check box object's state changes; the view showing the object is its delegate.
class ZOVCheckboxContentViewDelegate {
 public:
  virtual ~ZOVCheckboxContentViewDelegate() = default;
  virtual void checkboxObject(KRVx_ZOVCheckboxContentViewObject& object, bool didUpdateChecked,
                              bool animated) = 0;
};

// A row with a 24-point check box at the leading or trailing edge. The object owns the state
// and an element identifier that tells the application which option the row stands for; a
// state change reaches the view showing the object through the delegate.
class KRVx_ZOVCheckboxContentViewObject : public KRVx_ZOVTextContentViewObject {
 public:
  // Position 0 puts the box at the leading edge, any other at the trailing edge.
  template <typename T = KRVx_ZOVCheckboxContentViewObject>
  static std::shared_ptr<T> objectWithText(Title text, bool checked, int64_t elementID) {
    return objectWithText<T>(std::move(text), std::nullopt, checked, elementID);
  }
  template <typename T = KRVx_ZOVCheckboxContentViewObject>
  static std::shared_ptr<T> objectWithText(Title text, Title detailText, bool checked,
                                           int64_t elementID) {
    auto object = KRVx_ZOVTextContentViewObject::objectWithTitle<T>(std::move(text),
                                                                   std::move(detailText));
    object->setChecked(checked, false);
    object->setElementID(elementID);
    return object;
  }
  template <typename T = KRVx_ZOVCheckboxContentViewObject>
  static std::shared_ptr<T> objectWithText(Title text, bool checked, int64_t elementID,
                                           uint64_t position) {
    return objectWithText<T>(std::move(text), std::nullopt, checked, elementID, position);
  }
  template <typename T = KRVx_ZOVCheckboxContentViewObject>
  static std::shared_ptr<T> objectWithText(Title text, Title detailText, bool checked,
                                           int64_t elementID, uint64_t position) {
    auto object = objectWithText<T>(std::move(text), std::move(detailText), checked, elementID);
    object->setCheckboxIsLeading(position == 0);
    return object;
  }

  using KRVx_ZOVTextContentViewObject::initWithTitle;
  // Not mirrored for right to left unless asked; a button to the screen reader.
  void initWithTitle(Title title, Title subtitle, ImagePtr image) override;
  std::string className() const override { return "KRVx_ZOVCheckboxContentViewObject"; }
  const KRVx_ZOVContentViewClass& contentViewClass() const override;

  bool isChecked() const { return checked_; }
  void setChecked(bool checked) { setChecked(checked, false); }
  // A new state sets the select or deselect hint and the selected trait, then tells the
  // delegate; the same state again does nothing.
  void setChecked(bool checked, bool animated);
  bool checkboxIsLeading() const { return checkboxIsLeading_; }
  void setCheckboxIsLeading(bool leading) { checkboxIsLeading_ = leading; }
  int64_t elementID() const { return elementID_; }
  void setElementID(int64_t identifier) { elementID_ = identifier; }
  const platform::Color& checkboxColor() const { return checkboxColor_; }
  void setCheckboxColor(const platform::Color& color) { checkboxColor_ = color; }
  const KRVx_VNTColorGroup::Ptr& colorGroup() const { return colorGroup_; }
  // Also makes the box the group's regular colour.
  void setColorGroup(KRVx_VNTColorGroup::Ptr group);
  std::shared_ptr<ZOVCheckboxContentViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZOVCheckboxContentViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  platform::Size checkboxSize() const { return {24, 24}; }

 private:
  bool checked_ = false;
  bool checkboxIsLeading_ = false;
  int64_t elementID_ = 0;
  platform::Color checkboxColor_;
  KRVx_VNTColorGroup::Ptr colorGroup_;
  std::weak_ptr<ZOVCheckboxContentViewDelegate> delegate_;
};
