/*
 * Checks the info window's rounding helpers, then how it sizes itself for a short title, a
 * measured title, a long title, a snippet past four lines and a contents view. The window tests
 * load the built resource bundle first, so the frame images and fonts the view looks up are
 * present. After every subcase, the two frame halves must split the window's width evenly.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <string>

#include "overlays/info_window_view.h"
#include "overlays/marker_test_support.h"
#include "platform/text/font_face.h"
#include "platform/text/text_layout.h"

TEST_CASE("Info window widths round up to four and heights to even") {
  struct Case {
    double in, width, height;
  };
  // 31 becomes 32 either way; 33 becomes 36 wide and 34 high; 30.5 keeps its fraction in both.
  for (const Case& c : {Case{18, 20, 18}, Case{30, 32, 30}, Case{31, 32, 32}, Case{32, 32, 32},
                        Case{33, 36, 34}, Case{30.5, 32.5, 30.5}}) {
    CAPTURE(c.in);
    CHECK(KRVInfoWindowRoundUpToFour(c.in) == c.width);
    CHECK(KRVInfoWindowMakeEven(c.in) == c.height);
  }
  // A title 30 points wide: 30 raised to 32, plus the frame's 24.
  CHECK(KRVInfoWindowRoundUpToFour(30) + 24 == 56);
}

TEST_CASE("The default window sizes itself to its title, snippet or contents") {
  UseBuiltResourceBundle();
  auto window = KRVInfoWindowView::create();

  SUBCASE("a short title alone") {
    // "A" is narrower than the 18-point minimum, so the width is 20 + 24 = 44 and the centre x is
    // 22.
    window->updateTitle(std::string("A"), std::nullopt);
    const platform::Rect title = window->titleLabel()->frame();
    CHECK(title.origin.x == 12);
    CHECK(title.origin.y == 7);
    CHECK(window->bounds().size.width == 44);
    CHECK(window->bounds().size.height == KRVInfoWindowMakeEven(std::ceil(title.size.height)) + 22);
    CHECK(window->center().x == 22);
    CHECK_FALSE(window->contentView());
  }
  SUBCASE("a real title about 30 points wide") {
    // The longest beginning of a place name that the title's own face sets between 28 and 32
    // points wide: raised to 32, plus the frame's 24.
    const std::string name = "Nordre Frankfurt am Main";
    std::string title;
    double width = 0;
    // Keeps the longest prefix measured in (28, 32]; that rounds to 32 whatever the font's exact
    // metrics, so the expected width is 56.
    for (size_t n = 1; n <= name.size(); ++n) {
      const double w = platform::TextLayout::measure(name.substr(0, n), window->titleLabel()->font(),
                                                     {1000, 1000}, platform::LineBreakMode::kClipping)
                           .width;
      if (w > 28 && w <= 32) title = name.substr(0, n), width = w;
    }
    REQUIRE_FALSE(title.empty());
    CAPTURE(title);
    CAPTURE(width);
    window->updateTitle(title, std::nullopt);
    CHECK(window->bounds().size.width == 56);
  }
  SUBCASE("a long title is one line at most 276 points wide") {
    // Two hundred W's exceed 276 points, so the title is cut. It still fills more than 200 points
    // of its one line.
    window->updateTitle(std::string(200, 'W'), std::nullopt);
    const double titleWidth = window->titleLabel()->frame().size.width;
    CHECK(titleWidth <= 276);
    CHECK(titleWidth > 200);
    CHECK(window->bounds().size.width == KRVInfoWindowRoundUpToFour(std::ceil(titleWidth)) + 24);
  }
  SUBCASE("a six-line snippet shows four lines") {
    window->updateTitle(std::string("T"), std::string("one\ntwo\nthree\nfour\nfive\nsix"));
    const auto face = platform::FontFace::forFont(window->snippetLabel()->font());
    REQUIRE(face);
    const double lineHeight = face->lineHeight();
    const platform::Rect snippet = window->snippetLabel()->frame();
    // Six lines are given, but the frame holds between three and four line heights.
    CHECK(snippet.size.height <= 4 * lineHeight + 0.01);
    CHECK(snippet.size.height > 3 * lineHeight);
    CHECK(snippet.origin.y == window->titleLabel()->frame().size.height + 7);
  }
  SUBCASE("a contents view of 10 x 10") {
    // The earlier title must leave the window once a contents view is set.
    window->updateTitle(std::string("gone"), std::nullopt);
    auto contents = platform::View::create({0, 0, 10, 10});
    window->updateContentView(contents);
    CHECK(window->bounds().size.width == 44);
    CHECK(window->bounds().size.height == 44);
    CHECK(contents->frame().origin.x == 12);
    CHECK(contents->frame().origin.y == 7);
    CHECK(contents->superview().get() == window.get());
    CHECK_FALSE(window->titleLabel()->superview());
  }
  // The frame halves split the window.
  const platform::Size size = window->bounds().size;
  CHECK(window->boxLeft()->frame().size.width == size.width / 2);
  CHECK(window->boxRight()->frame().origin.x == size.width / 2);
}
