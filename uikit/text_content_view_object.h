#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/color_object.h"
#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/table_cell_object.h"
#include "uikit/content_view.h"

// The model of every text row: a title, a subtitle and an image (of the platform's subtitle
// object) with the fonts, colours, line limits and spacing its view reads. Unset fonts and line
// limits (−1) leave the choice to the view class; the padding starts as the view class's. The
// object is an accessibility element; its view reports its attributes. Changing a field does
// not redraw a view already showing the object: the host gives the object to the view again.
class KRVx_ZOVTextContentViewObject : public platform::TableSubtitleCellObject,
                                      public ZOVContentViewObject {
 public:
  using Title = std::optional<platform::TableCellText>;

  KRVx_ZOVTextContentViewObject() = default;

  // Each factory makes an instance of T through the initialiser, adding the traits to the
  // object's own (bitwise or).
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, uint64_t traits) {
    return make<T>(std::move(title), std::nullopt, nullptr, traits);
  }
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, ImagePtr image, uint64_t traits) {
    return make<T>(std::move(title), std::nullopt, std::move(image), traits);
  }
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, Title subtitle, uint64_t traits) {
    return make<T>(std::move(title), std::move(subtitle), nullptr, traits);
  }
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, Title subtitle, ImagePtr image,
                                            uint64_t traits) {
    return make<T>(std::move(title), std::move(subtitle), std::move(image), traits);
  }
  // The platform's factories (title; title and image; title and subtitle; all three), making
  // text objects unless another class is named.
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title) {
    return make<T>(std::move(title), std::nullopt, nullptr);
  }
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, ImagePtr image) {
    return make<T>(std::move(title), std::nullopt, std::move(image));
  }
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, Title subtitle) {
    return make<T>(std::move(title), std::move(subtitle), nullptr);
  }
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, Title subtitle, ImagePtr image) {
    return make<T>(std::move(title), std::move(subtitle), std::move(image));
  }
  // An instance of T through the initialiser with the traits or-ed in.
  template <typename T = KRVx_ZOVTextContentViewObject>
  static std::shared_ptr<T> make(Title title, Title subtitle, ImagePtr image,
                                 uint64_t traits = 0) {
    auto object = std::make_shared<T>();
    object->initWithTitle(std::move(title), std::move(subtitle), std::move(image), traits);
    return object;
  }

  // The designated initialiser: the fields as the table of defaults says, the padding from the
  // view class this object names. Subclasses set their own fields after calling it.
  using platform::TableSubtitleCellObject::initWithTitle;
  void initWithTitle(Title title, Title subtitle, ImagePtr image) override;
  // The same, then the traits or-ed into the object's.
  void initWithTitle(Title title, Title subtitle, ImagePtr image, uint64_t traits);

  // The class name descriptions print; subclasses answer their own.
  virtual std::string className() const { return "KRVx_ZOVTextContentViewObject"; }
  // "<Class: 0x…> {\n  title: \"…\",\n  subtitle: \"…\",\n}".
  std::string description() const;

  const KRVx_ZOVContentViewClass& contentViewClass() const override;
  std::optional<uint64_t> elementKind() const override { return elementKind_; }
  void setElementKind(uint64_t kind) override { elementKind_ = kind; }

  bool shouldLayoutForRTL() const { return shouldLayoutForRTL_; }
  void setShouldLayoutForRTL(bool should) { shouldLayoutForRTL_ = should; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const std::optional<platform::TextFont>& textFont() const { return textFont_; }
  void setTextFont(std::optional<platform::TextFont> font) { textFont_ = std::move(font); }
  // Carried only: views take their minimum scale factor from their class.
  double textMinimumScaleFactor() const { return textMinimumScaleFactor_; }
  void setTextMinimumScaleFactor(double factor) { textMinimumScaleFactor_ = factor; }
  // None leaves the label's colour as it is.
  const std::optional<platform::Color>& textColor() const { return textColor_; }
  void setTextColor(std::optional<platform::Color> color) { textColor_ = color; }
  const std::optional<platform::TextFont>& detailTextFont() const { return detailTextFont_; }
  void setDetailTextFont(std::optional<platform::TextFont> font) {
    detailTextFont_ = std::move(font);
  }
  const std::optional<platform::Color>& detailTextColor() const { return detailTextColor_; }
  void setDetailTextColor(std::optional<platform::Color> color) { detailTextColor_ = color; }
  const std::optional<platform::Color>& imageTintColor() const { return imageTintColor_; }
  void setImageTintColor(std::optional<platform::Color> color) { imageTintColor_ = color; }
  // −1: the view class's limit; 0: unlimited.
  int64_t numberOfTextLines() const { return numberOfTextLines_; }
  void setNumberOfTextLines(int64_t lines) { numberOfTextLines_ = lines; }
  int64_t numberOfDetailTextLines() const { return numberOfDetailTextLines_; }
  void setNumberOfDetailTextLines(int64_t lines) { numberOfDetailTextLines_ = lines; }
  double imageMargin() const { return imageMargin_; }
  void setImageMargin(double margin) { imageMargin_ = margin; }
  // 0 centre, 1 top, 2 bottom.
  int64_t contentVerticalAlignment() const { return contentVerticalAlignment_; }
  void setContentVerticalAlignment(int64_t alignment) { contentVerticalAlignment_ = alignment; }
  double verticalDistanceBetweenLabels() const { return verticalDistanceBetweenLabels_; }
  void setVerticalDistanceBetweenLabels(double distance) {
    verticalDistanceBetweenLabels_ = distance;
  }
  const platform::EdgeInsets& padding() const { return padding_; }
  void setPadding(const platform::EdgeInsets& padding) { padding_ = padding; }

  // White or black title and subtitle colours that read on the background in the fonts the
  // view class resolves, each keeping its current alpha; no background changes nothing.
  void setAccessibleTextColorsForBackgroundColor(const std::optional<platform::ColorObject>& background);

 private:
  bool shouldLayoutForRTL_ = true;
  bool enabled_ = true;
  uint64_t elementKind_ = KRVx_ZOVElementKindItem;
  std::optional<platform::TextFont> textFont_;
  double textMinimumScaleFactor_ = 0;
  std::optional<platform::Color> textColor_;
  std::optional<platform::TextFont> detailTextFont_;
  std::optional<platform::Color> detailTextColor_;
  std::optional<platform::Color> imageTintColor_;
  int64_t numberOfTextLines_ = -1;
  int64_t numberOfDetailTextLines_ = -1;
  double imageMargin_ = 10;
  int64_t contentVerticalAlignment_ = 0;
  double verticalDistanceBetweenLabels_ = 0;
  platform::EdgeInsets padding_;
};
