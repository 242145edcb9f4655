// Label groups and their elements.

#include "model/label_group.h"

#include <doctest/doctest.h>

#include "model/style_table_ids.h"

using krvcore::model::LabelElement;
using krvcore::model::LabelGroup;
using krvcore::model::StyleID;

namespace {

// Each string becomes a text element styled {3, 2} and each null becomes a line break, so {"A",
// nullptr, "B"} spells "A\nB".
std::vector<LabelElement> Elements(std::initializer_list<const char*> texts) {
  std::vector<LabelElement> elements;
  for (const char* text : texts) {
    if (text == nullptr) {
      elements.push_back(LabelElement::MakeLineBreakElement());
    } else {
      elements.push_back(LabelElement::MakeTextElement(text, StyleID{3, 2}));
    }
  }
  return elements;
}

}  // namespace

TEST_CASE("Element factories set the type, style id, padding and icon") {
  // Lists the expected type, style ID and padding for each factory. None of these elements is
  // given an icon, so every icon field must be empty.
  const struct {
    const char* name;
    LabelElement element;
    uint8_t type;
    StyleID styleId;
    float padding;
  } cases[] = {
      {"text", LabelElement::MakeTextElement("Elm", {7, 2}), LabelElement::kText, {7, 2}, 0},
      {"icon", LabelElement::MakeIconElement(nullptr), LabelElement::kIcon,
       KRVx_kStyleTable_DefaultStylingID, 0},
      {"line break", LabelElement::MakeLineBreakElement(), LabelElement::kLineBreak,
       KRVx_kStyleTable_DefaultStylingID, 0},
      {"padding", LabelElement::MakePaddingElement(4.5f), LabelElement::kPadding,
       KRVx_kStyleTable_DefaultStylingID, 4.5f},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    CHECK(c.element.type == c.type);
    CHECK(c.element.style_id == c.styleId);
    CHECK(c.element.padding == c.padding);
    CHECK_FALSE(c.element.icon);
  }
  CHECK(cases[0].element.text == "Elm");
  // Without an icon flag there is no icon, whatever the table.
  CHECK_FALSE(cases[0].element.IconWithStyleTable(nullptr, 10));
  // The icon element has the icon flag but no icon of its own and no table, so it also resolves to
  // null.
  CHECK_FALSE(cases[1].element.IconWithStyleTable(nullptr, 10));
}

TEST_CASE("A group spells its elements' text with a line feed for each line break") {
  // Three elements give "A", a line feed and "B"; alignment 5 is the default one.
  LabelGroup group(Elements({"A", nullptr, "B"}), 5);
  CHECK(group.text() == "A\nB");
  CHECK(group.elements().size() == 3);

  LabelGroup single(LabelElement::MakeTextElement("Main", {1, 2}));
  // The single-element constructor takes no alignment, so it gets the default.
  CHECK(single.alignment() == krvcore::model::kDefaultLabelAlignment);
  CHECK(single.text() == "Main");

  // Initialize appends to the text it already has.
  single.Initialize(Elements({"St"}), 6);
  CHECK(single.text() == "MainSt");
  CHECK(single.alignment() == 6);
  CHECK(single.elements().size() == 1);

  const LabelGroup none;
  CHECK(none.text().empty());
  CHECK(none.elements().empty());
  CHECK(none.alignment() == krvcore::model::kDefaultLabelAlignment);

  // The moved-to group keeps the text already built, along with the elements.
  LabelGroup moved = std::move(group);
  CHECK(moved.text() == "A\nB");
  CHECK(moved.elements().size() == 3);
}

TEST_CASE("Groups are equal only with equal text, alignment and elements") {
  // This is the base that each case below changes in one way: the alignment, the last text, or the
  // first element's style ID.
  const LabelGroup base(Elements({"A", nullptr, "B"}), 5);
  std::vector<LabelElement> padded = Elements({"A"});
  padded.push_back(LabelElement::MakePaddingElement(2));
  std::vector<LabelElement> otherPadding = Elements({"A"});
  otherPadding.push_back(LabelElement::MakePaddingElement(3));
  std::vector<LabelElement> otherStyle;
  otherStyle.push_back(LabelElement::MakeTextElement("A", StyleID{4, 2}));
  otherStyle.push_back(LabelElement::MakeLineBreakElement());
  otherStyle.push_back(LabelElement::MakeTextElement("B", StyleID{3, 2}));
  // The style id case keeps the same text and alignment, so only the element comparison can tell
  // it apart.
  const struct {
    const char* name;
    LabelGroup other;
    bool equal;
  } cases[] = {
      {"same", LabelGroup(Elements({"A", nullptr, "B"}), 5), true},
      {"alignment", LabelGroup(Elements({"A", nullptr, "B"}), 6), false},
      {"text", LabelGroup(Elements({"A", nullptr, "C"}), 5), false},
      {"style id", LabelGroup(std::move(otherStyle), 5), false},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    CHECK((base == c.other) == c.equal);
  }
  // Padding adds no text, so both groups spell "A" and only their elements differ.
  CHECK_FALSE(LabelGroup(std::move(padded), 5) == LabelGroup(std::move(otherPadding), 5));
}
