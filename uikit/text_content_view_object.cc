/*
 * Implements the text row object's designated initialiser, its description and its accessible
 * colour choice. The initialiser runs the platform subtitle object's own, then sets each default
 * and takes the padding from whichever view class the object's virtual contentViewClass names; the
 * traits overload chains to it and ors the traits in afterwards. Colour choice resolves fonts
 * through that same view class.
 */
#include "uikit/text_content_view_object.h"

#include <cstdio>

#include "platform/foundation/value.h"
#include "uikit/color_text.h"
#include "uikit/resources.h"
#include "uikit/text_content_view.h"
#include "uikit/utilities.h"

namespace {

// Present text is indented as its plain string, its attributes dropped; missing text goes in as an
// empty value.
std::string IndentedText(const std::optional<platform::TableCellText>& text) {
  return KRVx_ZOVIndentedDescription(text ? platform::Value(text->string()) : platform::Value());
}

// White or black at the colour's alpha (1 without one) for text in the font on the background.
std::optional<platform::Color> AccessibleColor(const platform::ColorObject& background,
                                               const std::optional<platform::Color>& current,
                                               const platform::TextFont& font) {
  // A label without a colour counts as fully opaque.
  const double alpha = current ? current->alpha : 1.0;
  auto chosen = KRVx_VNTTextColorOnColor(background, alpha, font);
  // No choice reaching the contrast leaves no colour: the label keeps its own.
  if (!chosen) return std::nullopt;
  return chosen->rgbaComponents();
}

}  // namespace

void KRVx_ZOVTextContentViewObject::initWithTitle(Title title, Title subtitle, ImagePtr image) {
  platform::TableSubtitleCellObject::initWithTitle(std::move(title), std::move(subtitle),
                                                   std::move(image));
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  shouldLayoutForRTL_ = true;
  enabled_ = true;
  elementKind_ = KRVx_ZOVElementKindItem;
  textColor_ = resources->darkTextColor();
  detailTextColor_ = resources->lightTextColor();
  // -1 leaves both line limits to the view class's answer.
  numberOfTextLines_ = -1;
  numberOfDetailTextLines_ = -1;
  imageMargin_ = 10;
  // The view class this object names decides the padding, a subclass's included.
  const auto* textClass = dynamic_cast<const KRVx_ZOVTextContentViewClass*>(&contentViewClass());
  // The object already exists when initWithTitle runs, so contentViewClass reaches a subclass's
  // override here; a class that is not a text view class gives zero insets.
  padding_ = textClass ? textClass->padding() : platform::EdgeInsets();
  setIsAccessibilityElement(true);
}

void KRVx_ZOVTextContentViewObject::initWithTitle(Title title, Title subtitle, ImagePtr image,
                                                  uint64_t traits) {
  initWithTitle(std::move(title), std::move(subtitle), std::move(image));
  // Or-ing keeps traits that were set on the object before this call.
  setAccessibilityTraits(accessibilityTraits() | traits);
}

const KRVx_ZOVContentViewClass& KRVx_ZOVTextContentViewObject::contentViewClass() const {
  return KRVx_ZOVTextContentViewClass::shared();
}

std::string KRVx_ZOVTextContentViewObject::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + className() + ": " + address + "> {\n" + "  title: \"" + IndentedText(title()) +
         "\",\n" + "  subtitle: \"" + IndentedText(subtitle()) + "\",\n" + "}";
}

void KRVx_ZOVTextContentViewObject::setAccessibleTextColorsForBackgroundColor(
    const std::optional<platform::ColorObject>& background) {
  // Without a background, or when the named class is not a text class, both colours stay as they
  // are.
  if (!background) return;
  const auto* textClass = dynamic_cast<const KRVx_ZOVTextContentViewClass*>(&contentViewClass());
  if (!textClass) return;
  // Fonts are the object's own when set, else the class defaults; either colour may come back
  // empty, leaving that label its own colour.
  textColor_ = AccessibleColor(*background, textColor_, textClass->textFontFromObject(this));
  detailTextColor_ =
      AccessibleColor(*background, detailTextColor_, textClass->detailTextFontFromObject(this));
}
