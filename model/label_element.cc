/*
 * Builds label elements with one factory per kind. Each factory fills the fields its kind does not
 * use with empty text, the default styling ID, zero padding or no icon. The file also resolves an
 * element's icon, either from the element itself or from a style table.
 */
#include "model/label_element.h"

#include "model/style_icon_source.h"
#include "model/style_table_ids.h"

namespace krvcore::model {

LabelElement::LabelElement(uint8_t type, std::string&& text, const StyleID& styleId, float padding,
                           std::shared_ptr<KRVModelStyleIcon> icon)
    : type(type),
      text(std::move(text)),
      style_id(styleId),
      padding(padding),
      icon(std::move(icon)) {}

LabelElement LabelElement::MakeTextElement(std::string&& text, const StyleID& styleId) {
  return LabelElement(kText, std::move(text), styleId, 0, nullptr);
}

LabelElement LabelElement::MakeIconElement(std::shared_ptr<KRVModelStyleIcon> icon) {
  return LabelElement(kIcon, std::string(), KRVx_kStyleTable_DefaultStylingID, 0, std::move(icon));
}

LabelElement LabelElement::MakeLineBreakElement() {
  return LabelElement(kLineBreak, std::string(), KRVx_kStyleTable_DefaultStylingID, 0, nullptr);
}

LabelElement LabelElement::MakePaddingElement(float width) {
  return LabelElement(kPadding, std::string(), KRVx_kStyleTable_DefaultStylingID, width, nullptr);
}

bool LabelElement::operator==(const LabelElement& other) const {
  return type == other.type && text == other.text && padding == other.padding &&
         style_id == other.style_id && icon == other.icon;
}

std::shared_ptr<KRVModelStyleIcon> LabelElement::IconWithStyleTable(
    const StyleIconSource* styleTable, int zoom) const {
  // The type is tested as a bit mask, so any type value with the icon bit set counts, not only
  // kIcon itself.
  if ((type & kIcon) == 0) return nullptr;
  if (icon) return icon;
  // With no table there is nothing to fall back on, and the result is null.
  return styleTable != nullptr ? styleTable->styleIconForStylingID(style_id, zoom) : nullptr;
}

}  // namespace krvcore::model
