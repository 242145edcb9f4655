#include "platform/text/text_block.h"

#include <doctest/doctest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/graphics/bitmap_context.h"

namespace platform {
namespace {

// A monospaced face: every character, the ellipsis too, is as wide as any other, so the cuts
// below are exact.
const TextFont kFont{"DejaVu Sans Mono", 16, false};
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

double Width(const std::string& text) { return TextDrawing::measure(text, kFont).width; }

std::vector<std::string> Texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> texts;
  for (const TextLine& line : lines) texts.push_back(line.text);
  return texts;
}

TEST_CASE("text layout gives the characters of each broken line") {
  const double width = Width("alpha beta") + 1;
  CHECK(Texts(TextLayout::lines("alpha beta gamma", kFont, width, LineBreakMode::kWordWrapping)) ==
        std::vector<std::string>{"alpha beta", "gamma"});
  // Hanging spaces stay out, empty paragraphs stay in, a long word breaks between characters.
  CHECK(Texts(TextLayout::lines("ab   \n\ncd", kFont, kUnlimited, LineBreakMode::kWordWrapping)) ==
        std::vector<std::string>{"ab", "", "cd"});
  CHECK(
      Texts(TextLayout::lines("abcdef", kFont, Width("abc") + 0.5, LineBreakMode::kCharWrapping)) ==
      std::vector<std::string>{"abc", "def"});
  // A truncating mode keeps the paragraph whole on its line.
  const auto truncating =
      TextLayout::lines("alpha beta gamma", kFont, 10, LineBreakMode::kTruncatingTail);
  REQUIRE(truncating.size() == 1);
  CHECK(truncating[0].text == "alpha beta gamma");
  CHECK(truncating[0].width == doctest::Approx(10));
}

TEST_CASE("text block truncates lines with an ellipsis by mode") {
  const std::string text = "abcdefghij";
  const double width = Width("abcd\u2026") + 0.5;
  struct Case {
    LineBreakMode mode;
    std::string expected;
  };
  const Case cases[] = {
      {LineBreakMode::kTruncatingTail, "abcd\u2026"},
      {LineBreakMode::kTruncatingHead, "\u2026ghij"},
      {LineBreakMode::kTruncatingMiddle, "ab\u2026ij"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    const std::string cut = TextBlock::truncate(text, kFont, width, c.mode);
    CHECK(cut == c.expected);
    CHECK(Width(cut) <= width);
    // A line that fits is kept as it is, unless text follows it.
    CHECK(TextBlock::truncate("abc", kFont, width, c.mode) == "abc");
  }
  CHECK(TextBlock::truncate("abc", kFont, width, LineBreakMode::kTruncatingTail, true) ==
        "abc\u2026");
  // Nothing fits: the ellipsis alone; multi-byte characters are never split.
  CHECK(TextBlock::truncate(text, kFont, 1, LineBreakMode::kTruncatingTail) == "\u2026");
  const std::string accents = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  const std::string cutAccents = TextBlock::truncate(
      accents, kFont, Width("\u00e9\u00e9\u2026") + 0.5, LineBreakMode::kTruncatingTail);
  CHECK(cutAccents == "\u00e9\u00e9\u2026");
}

TEST_CASE("text block limits lines and cuts the last one shown") {
  const std::string text = "one two three four five six";
  // Nine characters to a line.
  const double width = Width("four five") + 1;
  struct Case {
    const char* name;
    LineBreakMode mode;
    int lines;
    double height;
    std::vector<std::string> expected;
  };
  const double lineHeight = TextDrawing::measure("x", kFont).height;
  const Case cases[] = {
      {"wrapping, unlimited",
       LineBreakMode::kWordWrapping,
       0,
       kUnlimited,
       {"one two", "three", "four five", "six"}},
      {"wrapping, two lines: no ellipsis",
       LineBreakMode::kWordWrapping,
       2,
       kUnlimited,
       {"one two", "three"}},
      {"tail, two lines: the second stands for the rest",
       LineBreakMode::kTruncatingTail,
       2,
       kUnlimited,
       {"one two", "three fo\u2026"}},
      {"tail, one line", LineBreakMode::kTruncatingTail, 1, kUnlimited, {"one two\u2026"}},
      {"head, one line", LineBreakMode::kTruncatingHead, 1, kUnlimited, {"\u2026five six"}},
      {"the height limits too",
       LineBreakMode::kTruncatingTail,
       0,
       lineHeight * 1.5,
       {"one two\u2026"}},
      {"clipping, two lines", LineBreakMode::kClipping, 2, kUnlimited, {"one two", "three"}},
  };
  TextStyle style;
  style.font = kFont;
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    style.lineBreakMode = c.mode;
    style.numberOfLines = c.lines;
    const auto lines = TextBlock::layout(text, style, {width, c.height});
    const auto texts = Texts(lines);
    CAPTURE(texts.size());
    CAPTURE(texts.empty() ? std::string() : texts.back());
    CHECK(texts == c.expected);
    for (const TextLine& line : lines) CHECK(line.width <= width);
    const Size size = TextBlock::measure(text, style, {width, c.height});
    CHECK(size.height == doctest::Approx(lineHeight * c.expected.size()));
  }
}

TEST_CASE("text of runs breaks and truncates with each run keeping its font") {
  const TextFont big{"DejaVu Sans Mono", 24, false};
  TextStyle style;
  style.font = kFont;
  style.lineBreakMode = LineBreakMode::kTruncatingTail;
  style.numberOfLines = 2;
  const std::vector<TextRun> runs{{"aaaa ", std::nullopt, std::nullopt},
                                  {"bbbb cccc", big, std::nullopt},
                                  {" dddddddddd", std::nullopt, std::nullopt}};
  struct Case {
    double width;
    std::vector<std::vector<std::string>> lines;  // each line's stretches
  };
  const double bigWidth = TextDrawing::measure("b", big).width;
  const Case cases[] = {
      // Room for everything on one line: the runs as given, the style's font for the first.
      {kUnlimited, {{"aaaa ", "bbbb cccc", " dddddddddd"}}},
      // Two lines shown of three, the second cut at its tail with the third running on into it
      // and the ellipsis in the font of the stretch it ends.
      {Width("aaaa ") + 4 * bigWidth + 1, {{"aaaa ", "bbbb"}, {"cccc", " ", "ddd\u2026"}}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.width);
    const auto lines = TextBlock::layout(runs, style, {c.width, kUnlimited});
    REQUIRE(lines.size() == c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      std::vector<std::string> texts;
      for (const auto& run : lines[i].runs) texts.push_back(run.text);
      CHECK(texts == c.lines[i]);
      CHECK(lines[i].width <= c.width);
      for (const auto& run : lines[i].runs) {
        CHECK(run.font == (run.text.front() == 'b' || run.text.front() == 'c' ? big : kFont));
      }
    }
  }
  CHECK(TextBlock::measure(runs, style, {kUnlimited, kUnlimited}).height ==
        TextDrawing::measure("", big).height);
}

TEST_CASE("text block draws aligned lines inside its rectangle") {
  TextStyle style;
  style.font = kFont;
  style.color = {1, 0, 0, 1};
  // The inked columns of one line drawn in a 200-point-wide rectangle, by alignment.
  auto inkedSpan = [&](TextAlignment alignment, bool centred) {
    style.alignment = alignment;
    auto context = BitmapContext::createRGB(200, 60);
    TextBlock::draw(*context, "III", style, Rect(0, 0, 200, 60), centred);
    auto image = context->makeImage();
    int minX = 200, maxX = -1, minY = 60, maxY = -1;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 200; ++x) {
        if ((image->rgbaAt(x, y) & 0xFF) < 128) continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    return std::vector<int>{minX, maxX, minY, maxY};
  };
  const auto left = inkedSpan(TextAlignment::kLeft, false);
  const auto center = inkedSpan(TextAlignment::kCenter, false);
  const auto right = inkedSpan(TextAlignment::kRight, true);
  REQUIRE(left[1] >= 0);
  CHECK(left[0] < 10);
  CHECK(right[1] > 190);
  CHECK(std::abs((center[0] + center[1]) / 2 - 100) <= 2);
  // Centred vertically, the ink moves down from the top line.
  CHECK(left[2] < 10);
  CHECK(right[2] > 15);
  CHECK(right[3] < 45);
}

}  // namespace
}  // namespace platform
