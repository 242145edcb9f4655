/*
 * Checks how a label group breaks its elements into rows and measures them, and which elements it
 * leaves out. It also covers how justification and alignment bits decode, how layered icons get
 * cache keys, and how an icon served remotely stands as a pending placeholder until its resource
 * arrives. GroupFixture holds a GL context, a theme, a three-style table and an icon cache, and
 * builds groups through Make. TextWidth gives expected widths from the same font calls the group
 * uses. The server cases drive the main run loop until the pending keys empty, and CountingLabel
 * records how often the group tells its owner that icons loaded.
 */
#include "labels/gl_label_group.h"

#include <doctest/doctest.h>

#include <cmath>

#include "labels/gl_label_group_wrapper.h"
#include "labels/label_font.h"
#include "labels/label_styler.h"
#include "labels/point_label_test_support.h"
#include "labels/test_label_test_support.h"
#include "labels/text_line.h"
#include "renderer/gl_render_test_support.h"

namespace gl_label_group_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::LabelElement;
using krvcore::model::LabelGroup;
using krvcore::vector::GLLabelGroup;
using krvcore::vector::GLLabelGroupElement;
using krvcore::vector::IconTextureCache;
using krvcore::vector::LabelTheme;
using namespace point_label_test;

struct GroupFixture {
  GroupFixture() {
    glyph_test::LabelFont("Tessly-Regular", 12);
    glyph_test::LabelFont("Tessly-Bold", 12);
    // A text scale of 1 keeps the measured widths equal to the 12-pixel widths that TextWidth
    // computes.
    theme.scale_text_from_style = 1;
  }

  // The default alignment 5 is the same value the alignment test calls centred. The false argument
  // is the flag the suppressed-text subcase sets to true, and callbacks go to the main run loop.
  std::unique_ptr<GLLabelGroup> Make(std::vector<LabelElement> elements, uint8_t alignment = 5,
                                     const std::shared_ptr<KRVServerResourceManager>& manager =
                                         nullptr) {
    return std::make_unique<GLLabelGroup>(LabelGroup(std::move(elements), alignment), table, 14,
                                          GLLabelGroup::kLabelTypePoint, 1.0f, &theme, 64, false,
                                          manager, icons, platform::RunLoop::main());
  }

  // The typographic width of the text in the regular font at 12 pixels.
  static float TextWidth(const std::string& text) {
    const auto font = krvcore::vector::CreateCTFontForLabelFont(0, 12);
    // REQUIRE ends the case if the font cannot be made, rather than measuring through a null font.
    REQUIRE(font);
    return krvcore::vector::text::CreateCTLine(text, *font, 0)->bounds.width;
  }

  // Members are built in declaration order: the GL context first, then the three styles before the
  // table that takes them, so style numbers 1, 2 and 3 are plain, boxed and clear.
  renderer_gl_test::ScopedKRVContext gl;
  LabelTheme theme;
  std::shared_ptr<KRVModelStyle> plain = LabelStyle({});
  // Style 2: its visible box fill is what raises the padding from 1 to 3 in the measuring test.
  std::shared_ptr<KRVModelStyle> boxed = LabelStyle({.box_fill = 0xFF336699u});
  // Style 3: the test of left-out texts expects this colour to count as clear.
  std::shared_ptr<KRVModelStyle> clear = LabelStyle({.color = 0x00FFFFFFu});
  std::shared_ptr<KRVStyleTable> table = Table({plain, boxed, clear});
  reffed_ptr<IconTextureCache> icons =
      MakeReffed<IconTextureCache>("icons", platform::RunLoop::main());
};

// A label that counts the news of loaded icons.
class CountingLabel : public krvcore::vector::testing::TestLabel {
 public:
  // Built with no feature and a default shape; only the icon notice matters here.
  CountingLabel() : TestLabel(nullptr, krvcore::vector::testing::TestLabelShape()) {}
  // The group calls this when pending icons have loaded, and the arrival subcase expects exactly
  // one call.
  void LabelGroupHasLoadedIcons() override { ++loaded; }
  int loaded = 0;
};

// The style defaults to 1, the fixture's plain style.
LabelElement Text(const std::string& text, int64_t style = 1) {
  return LabelElement::MakeTextElement(std::string(text), StyleNumber(style));
}

}  // namespace

TEST_CASE("a group's rows follow the line breaks and its size the widest row") {
  GroupFixture f;
  SUBCASE("no elements: no rows, nothing to measure") {
    auto group = f.Make({});
    CHECK(group->rows().empty());
    CHECK(group->width() == 0);
    CHECK(group->height() == 0);
  }
  SUBCASE("text, line break, text: two rows; a trailing break adds none") {
    auto group = f.Make({Text("Mill"), LabelElement::MakeLineBreakElement(), Text("Lane"),
                         LabelElement::MakeLineBreakElement()});
    REQUIRE(group->rows().size() == 2);
    // StringValue lists the rows in order, one bracketed group per row.
    CHECK(group->StringValue() == "[Mill ][Lane ]");
    const float line_height = group->rows()[0][0]->GetContentHeight();
    CHECK(line_height > 0);
    // Padding 1 (the outline width) around each text, centred rows: overhangs of 1.
    CHECK(group->top_overhang() == doctest::Approx(1));
    // The padding between the rows adds nothing: two line heights plus 1 above the first row and 1
    // below the last give 2 * line_height + 2.
    CHECK(group->height() == doctest::Approx(2 * line_height + 2));
    // The widest row sets the width, plus 1 of padding on each side of its text.
    CHECK(group->width() ==
          doctest::Approx(std::max(GroupFixture::TextWidth("Mill"), GroupFixture::TextWidth("Lane")) + 2));
  }
  SUBCASE("a leading line break makes an empty first row without overhang") {
    auto group = f.Make({LabelElement::MakeLineBreakElement(), Text("Mill")});
    REQUIRE(group->rows().size() == 2);
    CHECK(group->rows()[0].empty());
    // The top overhang comes from the first row, and an empty row has no frame to overhang.
    CHECK(group->top_overhang() == 0);
  }
  SUBCASE("icons of 20 and 30 over a text of 40 give a width of 50") {
    auto group = f.Make({LabelElement::MakeIconElement(ImageIcon(20, 10, 0xFFFF0000u)),
                         LabelElement::MakeIconElement(ImageIcon(30, 10, 0xFF00FF00u)),
                         LabelElement::MakeLineBreakElement(),
                         LabelElement::MakePaddingElement(40)});
    REQUIRE(group->rows().size() == 2);
    CHECK(group->rows()[0][0]->element_type() == GLLabelGroupElement::kElementIcon);
    // Worked: the first row puts 20 and 30 side by side for 50, and the second row is the 40 of
    // padding, so the widest gives 50. The height of 10 comes from the icons, since padding has no
    // height.
    CHECK(group->width() == 50);
    CHECK(group->height() == 10);
  }
  SUBCASE("a blank of padding 7.9 is 7 wide and 0 high, whatever the scale") {
    // Built directly so the scale can be 2 and the run loop null.
    auto group = std::make_unique<GLLabelGroup>(
        LabelGroup({LabelElement::MakePaddingElement(7.9f)}, 5), f.table, 14,
        GLLabelGroup::kLabelTypePoint, 2.0f, &f.theme, 64, false, nullptr, f.icons, nullptr);
    // 7.9 is cut down to 7, and the scale of 2 does not double it.
    CHECK(group->width() == 7);
    CHECK(group->height() == 0);
  }
  SUBCASE("texts without style, without text or with a clear colour are left out") {
    // Style 3 is the clear style, the empty text has nothing to draw, and style 99 is not among
    // the table's three styles.
    auto group = f.Make({Text("Ghost", 3), Text(""), Text("Lost", 99)});
    CHECK(group->rows().empty());
  }
  SUBCASE("suppressed text leaves the icons") {
    // The true argument suppresses text, so only the icon is left in the single row.
    auto group = std::make_unique<GLLabelGroup>(
        LabelGroup({Text("Mill"), LabelElement::MakeIconElement(ImageIcon(8, 8, 0xFF000000u))}, 5),
        f.table, 14, GLLabelGroup::kLabelTypePoint, 1.0f, &f.theme, 64, true, nullptr, f.icons,
        nullptr);
    REQUIRE(group->rows().size() == 1);
    CHECK(group->rows()[0].size() == 1);
    CHECK(group->rows()[0][0]->element_type() == GLLabelGroupElement::kElementIcon);
  }
}

TEST_CASE("a text element measures its line, its leading and its box padding") {
  GroupFixture f;
  auto plain = f.Make({Text("Dock", 1)});
  auto boxed = f.Make({Text("Dock", 2)});
  const auto& a = *plain->rows()[0][0];
  const auto& b = *boxed->rows()[0][0];
  CHECK(a.GetContentWidth() == doctest::Approx(GroupFixture::TextWidth("Dock")));
  CHECK(a.GetPadding() == doctest::Approx(1.0f));
  // A visible box fill adds 2 pixels of padding.
  CHECK(b.GetPadding() == doctest::Approx(3.0f));
  // Worked: each side gains 2 of box padding, so the boxed element is 2 + 2 = 4 wider than the
  // plain one.
  CHECK(b.GetElementWidth() == doctest::Approx(a.GetElementWidth() + 4));
}

TEST_CASE("vertical alignment sets the overhangs of the first and last rows") {
  GroupFixture f;
  // A 20-pixel icon beside a text with padding 1: the text's frame reaches 1 beyond its content.
  auto make = [&](uint8_t alignment) {
    return f.Make({LabelElement::MakeIconElement(ImageIcon(4, 20, 0xFF000000u)), Text("Ox")},
                  alignment);
  };
  auto centred = make(0x5);  // justification 1, alignment 1: centred, centred
  auto top = make(0x9);      // alignment bits 2: top
  auto bottom = make(0xD);   // alignment bits 3: bottom
  const float text_height = centred->rows()[0][1]->GetContentHeight();
  // The text plus its 2 of padding must fit within the 20-pixel icon, so the icon sets the row
  // height and only the text's frame can overhang.
  REQUIRE(text_height < 18);
  // Centred in the 20-pixel row, the text's frame stays inside it.
  CHECK(centred->top_overhang() == 0);
  // Aligned to the top, the text's frame reaches 1 above the row.
  CHECK(top->top_overhang() == doctest::Approx(1));
  CHECK(top->bottom_overhang() == 0);
  CHECK(bottom->top_overhang() == 0);
  CHECK(bottom->bottom_overhang() == doctest::Approx(1));
  // Worked: the 20-pixel row plus the bottom overhang of 1 gives 21.
  CHECK(bottom->height() == doctest::Approx(21));
}

TEST_CASE("justification and alignment bits decode, and others fall back to 0") {
  struct Case {
    uint8_t bits;
    int32_t value;
  };
  // Bits 1, 2 and 3 decode to 0, 1 and 2. Bits 0 are outside that range and fall back to 0, the
  // same as bits 1.
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{0, 0}}) {
    CAPTURE(c.bits);
    CHECK(GLLabelGroup::JustificationFromJustificationBits(c.bits) == c.value);
    CHECK(GLLabelGroup::VerticalAlignmentFromAlignmentBits(c.bits) == c.value);
  }
}

TEST_CASE("a layered icon's cache key names its layers and their colours") {
  auto a = std::make_shared<KRVModelStyleIconLayer>("a", 0x00FF00u, kKRVModelStyleIconLayer_NoFilter);
  auto b = std::make_shared<KRVModelStyleIconLayer>("b", kKRVModelStyleIconLayer_NoHighlight,
                                                    0x80FF0000u);
  KRVModelStyleIcon icon({a, b}, 0);
  // A layer without a filter names only its highlight, and one without a highlight names only its
  // filter. The layers are joined by commas in their order.
  CHECK(GLLabelGroup::GetModelIconCacheKey(icon, "") ==
        "cachekey://(a,highlightRGB:00ff00),(b,filterARGB:80ff0000)");
  // A non-empty text is appended last as a text: part, and an empty one adds nothing.
  CHECK(GLLabelGroup::GetModelIconCacheKey(icon, "A1") ==
        "cachekey://(a,highlightRGB:00ff00),(b,filterARGB:80ff0000),text:A1");

  // Layers drawn in code are named by their pixels: a new image of other pixels gets another
  // key even where the allocator reuses an address.
  KRVModelStyleIcon red({std::make_shared<KRVModelStyleIconLayer>(
                             SolidImage(4, 4, 0xFFFF0000u), kKRVModelStyleIconLayer_NoHighlight,
                             kKRVModelStyleIconLayer_NoFilter),
                         a},
                        0);
  KRVModelStyleIcon blue({std::make_shared<KRVModelStyleIconLayer>(
                              SolidImage(4, 4, 0xFF0000FFu), kKRVModelStyleIconLayer_NoHighlight,
                              kKRVModelStyleIconLayer_NoFilter),
                          a},
                         0);
  CHECK(GLLabelGroup::GetModelIconCacheKey(red, "") != GLLabelGroup::GetModelIconCacheKey(blue, ""));
}

TEST_CASE("an icon only on the server stands as a placeholder until its resource arrives") {
  GroupFixture f;
  ResourceServer server;
  server.ServeImage("http://icons.test/bus.png", 18, 14, 0xFF0000FFu);
  auto icon = std::make_shared<KRVModelStyleIcon>("http://icons.test/bus.png", 0, 0);
  auto group = f.Make({LabelElement::MakeIconElement(icon)}, 5, server.manager);
  REQUIRE(group->rows().size() == 1);
  CHECK(group->rows()[0][0]->element_type() == GLLabelGroupElement::kElementPendingIcon);
  // Until the image arrives, the placeholder measures 25 by 25 whatever the served size.
  CHECK(group->width() == 25);
  CHECK(group->height() == 25);
  // The pending key is the icon's URL.
  CHECK(group->pending_keys() == std::set<std::string>{"http://icons.test/bus.png"});

  SUBCASE("the arrival swaps the icon in, measures again and tells the owner once") {
    auto counter = MakeReffed<CountingLabel>();
    // The owner is set before the loop runs, so the load notice reaches the counter.
    group->set_owner(counter.get());
    // RunUntil drives the loop until no key is pending; REQUIRE stops the subcase if that never
    // happens.
    REQUIRE(ResourceServer::RunUntil([&] { return group->pending_keys().empty(); }));
    CHECK(server.resources.requestCount("http://icons.test/bus.png") == 1);
    CHECK(group->rows()[0][0]->element_type() == GLLabelGroupElement::kElementIcon);
    // Once swapped in, the icon is measured from the served 18 by 14 image.
    CHECK(group->width() == 18);
    CHECK(group->height() == 14);
    CHECK(counter->loaded == 1);

    // A clone made now starts with the icon.
    auto clone = group->Clone(platform::RunLoop::main());
    CHECK(clone->width() == 18);
    CHECK(clone->pending_keys().empty());
  }
  SUBCASE("a group destroyed first ignores the callback") {
    // The group goes before the fetch completes, so the wait below watches the manager's memory
    // cache instead.
    group.reset();
    REQUIRE(ResourceServer::RunUntil([&] {
      return server.manager->resourceFromMemCacheForKey("http://icons.test/bus.png") != nullptr;
    }));
    // The delivery finds no group (the sanitizers would see a use after free).
    for (int i = 0; i < 3; ++i) platform::RunLoop::main()->runUntilIdle();
    // A group made now takes the cached resource at once.
    auto again = f.Make({LabelElement::MakeIconElement(icon)}, 5, server.manager);
    CHECK(again->rows()[0][0]->element_type() == GLLabelGroupElement::kElementIcon);
    CHECK(again->pending_keys().empty());
    CHECK(server.resources.requestCount("http://icons.test/bus.png") == 1);
  }
}

}  // namespace gl_label_group_cases
