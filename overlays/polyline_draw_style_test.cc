/*
 * Checks the line and polygon style factories: the draw mode, colour cell and priority that each
 * factory sets, and the width of a styled list. It also checks how equality, hashing and
 * combination treat colour objects, routes, size lists and widths that are not numbers.
 */
#include "overlays/polyline_draw_style.h"

#include <doctest/doctest.h>

#include "overlays/icon_draw_style.h"

namespace {
constexpr platform::Color kStyleRed{1, 0, 0, 1};
using Style = KRVPolylineDrawStyle;
}  // namespace

// A copy of a style is the same shared pointer, so comparing pointers is enough here; the polygon
// holds the line style it was given, not a copy of it.
TEST_CASE("Draw style copies are the style itself") {
  auto line = Style::styleWithStrokeWidth(2, KRVMakeColor(kStyleRed), 0);
  CHECK(Style::copy(line) == line);
  auto polygon = KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor(kStyleRed), line);
  CHECK(KRVPolygonDrawStyle::copy(polygon) == polygon);
  CHECK(polygon->strokeStyle() == line);
  auto icon = KRVIconDrawStyle::styleWithIcon(nullptr, {0.5, 0.5}, 1, 0.5f);
  CHECK(KRVIconDrawStyle::copy(icon) == icon);
}

TEST_CASE("Draw style factories") {
  struct Case {
    const char* name;
    Style::Ptr style;
    int32_t mode;
    int32_t cell;
    int32_t priority;
  };
  // Only route factories take a colour cell. Solid and stamped lines get the default cell 25,
  // tinted lines get cell 16, and a style list has priority 0 because its factory takes none.
  const Case cases[] = {
      {"route", Style::styleWithStrokeWidth(3, 7, false, 2), 1, 7, 2},
      {"dimmed route", Style::styleWithStrokeWidth(3, 7, true, 2), 2, 7, 2},
      {"solid", Style::styleWithStrokeWidth(3, KRVMakeColor(kStyleRed), 2), 3, 25, 2},
      {"stamped", Style::styleWithStrokeWidth(3, Style::TextureStatePtr(), 2), 4, 25, 2},
      {"styled", Style::styleWithStyleList({}, {}), 5, 25, 0},
      {"tinted", Style::styleWithStrokeWidthTextureTint(3, KRVMakeColor(kStyleRed), 2), 6, 16, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(c.style->drawMode() == c.mode);
    CHECK(c.style->textureStrokeColor() == c.cell);
    CHECK(c.style->relativeDrawPriority() == c.priority);
  }
  // An empty list has no widest member, so its width stays at the lowest double.
  CHECK(cases[4].style->strokeWidth() == std::numeric_limits<double>::lowest());
  // Widths 3 and 8: the list is as wide as the wider one, 8.
  auto list = Style::styleWithStyleList({cases[0].style, Style::styleWithStrokeWidth(8, 1, false, 0)},
                                        {3, 4});
  CHECK(list->strokeWidth() == 8);
}

TEST_CASE("Draw style equality, hashes and combination") {
  auto red1 = KRVMakeColor(kStyleRed), red2 = KRVMakeColor(kStyleRed);
  auto a = Style::styleWithStrokeWidth(4, red1, 0);
  auto b = Style::styleWithStrokeWidth(4, red2, 0);
  // Equality compares the colours by value, but combining needs the very same colour object.
  SUBCASE("equal solid styles with distinct colour objects do not combine") {
    CHECK(a->isEqual(*b));
    CHECK(a->hash() == b->hash());
    CHECK_FALSE(a->combinesWith(*b));
    // Solid styles sharing one colour object combine even though their widths are 0.005 apart and
    // their priorities differ.
    CHECK(a->combinesWith(*Style::styleWithStrokeWidth(4.005, red1, 5)));
  }
  SUBCASE("routes") {
    auto dim = Style::styleWithStrokeWidth(5, 3, true, 1);
    auto plain = Style::styleWithStrokeWidth(5, 3, false, 1);
    // A dimmed route followed by a plain one of equal width and priority combines. Two dimmed
    // routes do not, and neither do routes that differ in priority or width.
    CHECK(dim->combinesWith(*plain));
    CHECK_FALSE(dim->combinesWith(*Style::styleWithStrokeWidth(5, 3, true, 1)));
    CHECK_FALSE(plain->combinesWith(*Style::styleWithStrokeWidth(5, 3, false, 2)));
    CHECK_FALSE(plain->combinesWith(*Style::styleWithStrokeWidth(5.5, 3, false, 1)));
  }
  SUBCASE("styled lines never combine") {
    auto list = Style::styleWithStyleList({a}, {2});
    CHECK_FALSE(list->combinesWith(*list));
  }
  // a and b are equal, so swapping them in the list keeps the style equal; only the sizes 3 and 4
  // set x and y apart.
  SUBCASE("size lists") {
    auto x = Style::styleWithStyleList({a, b}, {2, 3});
    auto y = Style::styleWithStyleList({a, b}, {2, 4});
    auto z = Style::styleWithStyleList({b, a}, {2, 3});
    CHECK_FALSE(x->isEqual(*y));
    CHECK(x->hash() != y->hash());
    CHECK(x->isEqual(*z));
    CHECK(x->hash() == z->hash());
    CHECK(x->hash() == x->hash());
  }
  SUBCASE("widths that are not numbers are unequal") {
    // NaN compares unequal to NaN, yet the test expects a style to equal itself.
    auto n = Style::styleWithStrokeWidth(NAN, red1, 0);
    CHECK_FALSE(n->isEqual(*Style::styleWithStrokeWidth(NAN, red1, 0)));
    CHECK(n->isEqual(*n));
  }
  SUBCASE("the hash follows its terms") {
    // mode 3, width 4 -> 40, cell 25, no texture, priority 0, no lists, colour (255, 0, 0, 255).
    uint64_t h = 3;
    for (uint64_t term : {40ull, 25ull, 0ull, 0ull, 0ull, 0ull, 255ull, 0ull, 0ull, 255ull}) {
      // Each term is folded in as h = 17h + term: 3 gives 17·3 + 40 = 91, then 17·91 + 25 = 1572,
      // and so on through the colour's four channels.
      h = 17 * h + term;
    }
    CHECK(a->hash() == h);
  }
}
