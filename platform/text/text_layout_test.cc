/*
 * Checks TextLayout against what TextDrawing measures with real DejaVu faces, so every expectation
 * is built from drawn widths and heights rather than fixed numbers. The cases cover wrapping with
 * hanging spaces, breaking a too-long word, the non-wrapping modes, newlines, the height limit,
 * mixed fonts, malformed UTF-8, Unicode break rules, kerning, measureLine shrinking and
 * boundingRect. The last case first measures one text, then measures variants that each change a
 * single input, so that a result kept for the first text cannot stand in for them.
 */
#include "platform/text/text_layout.h"

#include <doctest/doctest.h>

#include <limits>
#include <string>
#include <vector>

namespace platform {
namespace {

// Used as maxWidth or maxHeight so that neither `width + advance > maxWidth` nor the height limit
// is ever reached.
constexpr double kHuge = std::numeric_limits<double>::max();

TEST_CASE("Text layout wraps paragraphs into lines of real font faces") {
  const TextFont font{"DejaVu Sans", 16, false};
  const Size word = TextDrawing::measure("WWW", font);
  const Size glyph = TextDrawing::measure("W", font);
  // Lines are stacked without leading, so every expected height below is a whole multiple of this.
  const double line = word.height;

  // Unconstrained, a paragraph is one line measured like a drawn line.
  const Size single = TextLayout::measure("WWW WWW", font, {kHuge, kHuge});
  // Approximate, since layout sums per-character shaped advances while TextDrawing measures the
  // whole string.
  CHECK(single.width == doctest::Approx(TextDrawing::measure("WWW WWW", font).width));
  CHECK(single.height == line);

  SUBCASE("words move to the next line and their spaces hang") {
    // One unit of slack fits "WWW" but not "WWW W": the space hangs past the break, so the width
    // is the word's alone and the second word makes a second line.
    const Size wrapped = TextLayout::measure("WWW WWW", font, {word.width + 1, kHuge});
    CHECK(wrapped.width == doctest::Approx(word.width));
    CHECK(wrapped.height == doctest::Approx(2 * line));
  }
  SUBCASE("a word wider than the line breaks between characters") {
    for (LineBreakMode mode : {LineBreakMode::kWordWrapping, LineBreakMode::kCharWrapping}) {
      // At 2.5 glyphs, the third W gives 2g + g > 2.5g with no break opportunity found, so the
      // word splits as WW, WW, W: three lines, two glyphs wide at most.
      const Size broken = TextLayout::measure("WWWWW", font, {glyph.width * 2.5, kHuge}, mode);
      CHECK(broken.width == doctest::Approx(glyph.width * 2));
      CHECK(broken.height == doctest::Approx(3 * line));
    }
  }
  SUBCASE("non-wrapping modes keep one line per paragraph") {
    // Truncating is cut to maxWidth by std::min, while clipping keeps the line's full width, equal
    // to the unconstrained one.
    const Size truncated =
        TextLayout::measure("WWW WWW", font, {word.width, kHuge}, LineBreakMode::kTruncatingTail);
    CHECK(truncated.width == doctest::Approx(word.width));
    CHECK(truncated.height == line);
    const Size clipped =
        TextLayout::measure("WWW WWW", font, {word.width, kHuge}, LineBreakMode::kClipping);
    CHECK(clipped.width == doctest::Approx(single.width));
    CHECK(clipped.height == line);
  }
  SUBCASE("newlines end paragraphs and a final one adds no line") {
    // "W\n\nW" has an empty paragraph that still counts one line, and in "W\n" the final newline
    // starts no further line.
    CHECK(TextLayout::measure("W\nW", font, {kHuge, kHuge}).height == doctest::Approx(2 * line));
    CHECK(TextLayout::measure("W\n\nW", font, {kHuge, kHuge}).height == doctest::Approx(3 * line));
    CHECK(TextLayout::measure("W\n", font, {kHuge, kHuge}).height == doctest::Approx(line));
    CHECK(TextLayout::measure("", font, {kHuge, kHuge}) == Size{});
  }
  SUBCASE("only whole lines that fit the height count, the first always") {
    // 2.5 lines hold two whole lines, so the third is dropped; with a zero height the first line
    // is kept anyway, because the limit is only tested once the height is above zero.
    CHECK(TextLayout::measure("W\nW\nW", font, {kHuge, line * 2.5}).height ==
          doctest::Approx(2 * line));
    CHECK(TextLayout::measure("W\nW", font, {kHuge, 0}).height == doctest::Approx(line));
  }
  SUBCASE("a line is as tall as its tallest run") {
    const TextFont big{"DejaVu Sans", 32, false};
    // With no mode the runs word-wrap; the line takes the big font's height and both runs' widths.
    const std::vector<TextRun> runs{{"W", font, std::nullopt}, {"W", big, std::nullopt}};
    const Size mixed = TextLayout::measure(runs, {kHuge, kHuge});
    CHECK(mixed.height == TextDrawing::measure("W", big).height);
    CHECK(mixed.width == doctest::Approx(glyph.width + TextDrawing::measure("W", big).width));
  }
  SUBCASE("malformed UTF-8 is measured as replacement characters") {
    // The 0xFF byte is sanitised to U+FFFD, whose UTF-8 form is EF BF BD.
    CHECK(TextLayout::measure("W\xFFW", font, {kHuge, kHuge}).width ==
          doctest::Approx(TextDrawing::measure("W\xEF\xBF\xBDW", font).width));
  }
}

TEST_CASE("Word wrapping breaks where the Unicode line rules allow") {
  const TextFont font{"DejaVu Sans", 16, false};
  // Collects each line's text from the single-font lines overload.
  const auto texts = [&](const std::string& text, double width, LineBreakMode mode) {
    std::vector<std::string> result;
    for (const TextLine& line : TextLayout::lines(text, font, width, mode)) {
      result.push_back(line.text);
    }
    return result;
  };
  const auto width = [&](const std::string& text) {
    // Half a point of slack so a line exactly this wide still fits.
    return TextDrawing::measure(text, font).width + 0.5;
  };
  // After a hyphen, between ideographs, never inside a run of spaces.
  CHECK(texts("well-known", width("well-kn"), LineBreakMode::kWordWrapping) ==
        std::vector<std::string>{"well-", "known"});
  // Any two ideographs may be broken between, so three fit and the fourth moves down alone.
  CHECK(texts("\u6f22\u5b57\u6f22\u5b57", width("\u6f22\u5b57\u6f22"),
              LineBreakMode::kWordWrapping) ==
        std::vector<std::string>{"\u6f22\u5b57\u6f22", "\u5b57"});
  // The break comes only after the run of spaces; those spaces hang and are left out of the first
  // line's text.
  CHECK(texts("ab   cd", width("ab c"), LineBreakMode::kWordWrapping) ==
        std::vector<std::string>{"ab", "cd"});
  // Wrapping between characters keeps the two halves of a flag together, though the width
  // would take three of them.
  const std::string flag = "\U0001F1E9\U0001F1EA";
  // Two regional indicators form one character a reader sees, so the width leaves room for a third
  // indicator, yet the second flag is not split.
  CHECK(texts(flag + flag, width(flag + "\U0001F1E9"), LineBreakMode::kCharWrapping) ==
        std::vector<std::string>{flag, flag});
  // A kerned pair measures as the line draws it, closer than its two letters apart.
  const Size kerned = TextLayout::measure("AV", font, {kHuge, kHuge});
  // Each run is shaped as a whole, so the kerned advance counts, making it narrower than A and V
  // measured apart.
  CHECK(kerned.width == doctest::Approx(TextDrawing::measure("AV", font).width));
  CHECK(kerned.width <
        TextDrawing::measure("A", font).width + TextDrawing::measure("V", font).width);
}

TEST_CASE("A single line shrinks its font to fit a width") {
  const TextFont font{"DejaVu Sans", 20, false};
  const double full = TextDrawing::measure("WWWW", font).width;
  double actual = 0;
  // A quarter less room forces the loop to drop whole points, never below the minimum of 8.
  const Size fitted = TextLayout::measureLine("WWWW", font, 8, &actual, full * 0.75);
  CHECK(actual < 20);
  CHECK(actual >= 8);
  CHECK(fitted.width <= full * 0.75);
  // measureLine answers TextDrawing's height at the size it settled on.
  CHECK(fitted.height == TextDrawing::measure("WWWW", TextFont{"DejaVu Sans", actual}).height);

  // At the minimum size the line is cut to the width.
  const Size cut = TextLayout::measureLine("WWWW", font, 12, &actual, full * 0.25);
  // Even 12 points is too wide at a quarter of the width, so the size stops at the minimum and the
  // width is clamped to exactly the limit.
  CHECK(actual == 12);
  CHECK(cut.width == doctest::Approx(full * 0.25));

  // A line that fits keeps the font.
  CHECK(TextLayout::measureLine("WWWW", font, 8, &actual, full + 1).width == doctest::Approx(full));
  // The line fits at once, so the shrinking loop never runs.
  CHECK(actual == 20);
}

}  // namespace
}  // namespace platform

namespace platform {

// boundingRect turns every mode except character wrapping into word wrapping, so each mode here
// must give the word-wrapped height.
TEST_CASE("The bounding rectangle wraps at words whatever the truncating mode") {
  const TextFont font{"DejaVu Sans", 14};
  const double line = TextDrawing::measure("", font).height;
  const std::string text = "one two three four five six seven eight nine ten";
  // Four words per line at most, so the ten words need at least three lines.
  const double width = TextDrawing::measure("one two three four", font).width + 1;
  const double wrapped =
      TextLayout::measure(text, font, {width, 1e9}, LineBreakMode::kWordWrapping).height;
  CHECK(wrapped >= 3 * line);
  for (LineBreakMode mode : {LineBreakMode::kTruncatingTail, LineBreakMode::kTruncatingHead,
                             LineBreakMode::kClipping, LineBreakMode::kWordWrapping}) {
    CAPTURE(static_cast<int>(mode));
    const Rect rect = TextLayout::boundingRect(text, font, width, mode);
    CHECK(rect.origin == Point{0, 0});
    CHECK(rect.size.height == doctest::Approx(wrapped));
    CHECK(rect.size.width <= width);
  }
  CHECK(TextLayout::boundingRect("", font, 100, LineBreakMode::kTruncatingTail) == Rect());

  // Attributed text: each run in its own font, a truncating run wrapping too.
  const TextFont big{"DejaVu Sans", 30};
  // 500 points holds both runs on one line, whose height is that of the larger font.
  const Rect runs = TextLayout::boundingRect(
      {{"small ", font, LineBreakMode::kTruncatingTail}, {"BIG", big, std::nullopt}}, 500);
  CHECK(runs.size.height == doctest::Approx(TextDrawing::measure("", big).height));
  const Rect narrow = TextLayout::boundingRect(
      {{text, font, LineBreakMode::kTruncatingTail}}, width);
  CHECK(narrow.size.height == doctest::Approx(wrapped));
}

TEST_CASE("Text measured again follows every input that changed since") {
  const TextFont font{"DejaVu Sans", 16, false};
  const std::string text = "WWW WWW";
  const double narrow = TextDrawing::measure("WWW", font).width + 1;
  const Size wide = TextLayout::measure(text, font, {kHuge, kHuge});
  const Size wrapped = TextLayout::measure(text, font, {narrow, kHuge});
  // Makes sure the narrow width really wraps, so the truncating row compares against a taller
  // result.
  REQUIRE(wrapped.height > wide.height);

  // Each row changes one input from the text measured above, and must not get its answer.
  TextFont bigger = font, bold = font, serif = font;
  bigger.pointSize = 32;
  bold.bold = true;
  serif.family = "DejaVu Serif";
  struct Case {
    const char* what;
    Size size;
    bool differs;
  };
  // Kept results are keyed by text, face file, point size and mode; bold and family change the
  // face, so each row must measure anew, and only the repeated first text may match.
  const Case cases[] = {
      {"other text", TextLayout::measure("iii iii", font, {kHuge, kHuge}), true},
      {"other size", TextLayout::measure(text, bigger, {kHuge, kHuge}), true},
      {"bold", TextLayout::measure(text, bold, {kHuge, kHuge}), true},
      {"other family", TextLayout::measure(text, serif, {kHuge, kHuge}), true},
      {"truncating at the narrow width",
       TextLayout::measure(text, font, {narrow, kHuge}, LineBreakMode::kTruncatingTail), true},
      {"the first text again", TextLayout::measure(text, font, {kHuge, kHuge}), false},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.what));
    CHECK((c.size.width != wide.width) == c.differs);
  }
  // Doubling the point size doubles the width to within two percent.
  CHECK(cases[1].size.width == doctest::Approx(2 * wide.width).epsilon(0.02));
  CHECK(cases[2].size.width > wide.width);
  // Truncating keeps one line per paragraph, so it is shorter than the wrapped result even at the
  // same narrow width.
  CHECK(cases[4].size.height < wrapped.height);

  // Lines of a changed text carry that text.
  const std::vector<TextLine> lines = TextLayout::lines("WWW WWX", font, kHuge, LineBreakMode::kWordWrapping);
  REQUIRE(lines.size() == 1);
  // A text differing only in its last character gets its own measured runs, and the line carries
  // that text.
  CHECK(lines[0].text == "WWW WWX");
}

}  // namespace platform
