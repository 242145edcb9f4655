#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/style_id.h"

class KRVModelStyleIcon;

namespace krvcore::model {

class StyleIconSource;

// One element of a label group: an icon, a text run, a line break or fixed padding.
struct LabelElement {
  enum Type : uint8_t { kIcon = 1, kText = 2, kLineBreak = 8, kPadding = 16 };

  // The text is moved in; the icon is held strongly.
  LabelElement(uint8_t type, std::string&& text, const StyleID& styleId, float padding,
               std::shared_ptr<KRVModelStyleIcon> icon);

  static LabelElement MakeTextElement(std::string&& text, const StyleID& styleId);
  static LabelElement MakeIconElement(std::shared_ptr<KRVModelStyleIcon> icon);
  static LabelElement MakeLineBreakElement();
  static LabelElement MakePaddingElement(float width);

  // Icons compare by identity: an icon is equal only to itself.
  bool operator==(const LabelElement& other) const;

  // Null unless the element is an icon; then its own icon, else the icon of its style at the
  // zoom in the table.
  std::shared_ptr<KRVModelStyleIcon> IconWithStyleTable(const StyleIconSource* styleTable,
                                                        int zoom) const;

  uint8_t type;
  std::string text;
  StyleID style_id;
  float padding;
  std::shared_ptr<KRVModelStyleIcon> icon;
};

}  // namespace krvcore::model
