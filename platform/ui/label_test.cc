/*
 * Tests Label by comparing its measured sizes with TextDrawing::measure of the same text and font,
 * and by scanning snapshots pixel by pixel for colour, alignment, per-run fonts, the highlighted
 * colour and shrinking by the minimum scale factor. One test composites a label over a
 * gradient-layer view next to an image view and checks where each one's pixels land. The checks
 * read a snapshot's packed rgbaAt value with red in the top byte and alpha in the lowest.
 */
#include "platform/ui/label.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>

#include "platform/animation/gradient_layer.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/image_view.h"

namespace platform {
namespace {

// Monospaced, so the widths of substrings add up predictably; every size in the first test is
// compared against measurements in this same font.
const TextFont kMono{"DejaVu Sans Mono", 16, false};

TEST_CASE("label measures the text it would show") {
  auto label = Label::create();
  CHECK_FALSE(label->isUserInteractionEnabled());
  CHECK(label->font().pointSize == 17);
  // A fresh label has no text, so it measures zero with no limit given.
  CHECK(label->sizeThatFits({}) == Size{});
  label->setFont(kMono);
  const Size line = TextDrawing::measure("one two", kMono);
  label->setText("one two");
  // sizeToFit takes the fitted size, which is the measured line rounded up to whole points.
  label->sizeToFit();
  CHECK(label->frame().size == Size{std::ceil(line.width), std::ceil(line.height)});

  label->setText("one two three four");
  struct Case {
    const char* name;
    int lines;
    LineBreakMode mode;
    Size limit;
    int expectedLines;
  };
  // Just wider than "three four" (10 characters) but narrower than "one two three" (13), so word
  // wrapping breaks the text into "one two" and "three four": two lines.
  const double wrapWidth = TextDrawing::measure("three four", kMono).width + 1;
  // In the third case a height of 1.5 lines admits only one whole line, so even with no line limit
  // the fit is one line high.
  const Case cases[] = {
      {"one line by default, cut to the width",
       1,
       LineBreakMode::kTruncatingTail,
       {wrapWidth, 0},
       1},
      {"unlimited lines wrap", 0, LineBreakMode::kWordWrapping, {wrapWidth, 0}, 2},
      {"the height limits the lines",
       0,
       LineBreakMode::kWordWrapping,
       {wrapWidth, line.height * 1.5},
       1},
  };
  // Every case sets both the line count and the mode, so no case depends on what the one before
  // left on the label.
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    label->setNumberOfLines(c.lines);
    label->setLineBreakMode(c.mode);
    const Size fit = label->sizeThatFits(c.limit);
    // The width stays within the limit rounded up, and the height is whole lines rounded up, e.g.
    // two expected lines give ceil(2 × line height).
    CHECK(fit.width <= std::ceil(wrapWidth));
    CHECK(fit.height == std::ceil(line.height * c.expectedLines));
  }
}

TEST_CASE("label text shows in its view's snapshot") {
  auto label = Label::create(Rect(0, 0, 100, 30));
  label->setText("Wm");
  label->setFont({"DejaVu Sans", 20, true});
  label->setTextColor({1, 0, 0, 1});
  label->setTextAlignment(TextAlignment::kRight);
  // A scale of 1 gives one pixel per point, so the loops below cover the 100 by 30 image exactly.
  auto shot = label->snapshotImage(1);
  REQUIRE(shot);
  int left = 0, right = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint32_t p = shot->rgbaAt(x, y);
      // Pixels with alpha under half are background; only ink is counted.
      if ((p & 0xFF) < 128) continue;
      CHECK((p >> 24) > 200);  // red ink
      (x < 50 ? left : right) += 1;
    }
  }
  // Right-aligned.
  CHECK(left == 0);
  // With right alignment, all the ink of "Wm" must lie at x ≥ 50; more than 30 pixels rules out an
  // empty snapshot passing.
  CHECK(right > 30);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A view backed by a gradient layer, as a card or a fade behind text.
class GradientView : public View {
 public:
  // The same makeLayer hook Label uses to get its text layer, here giving a gradient layer.
  std::shared_ptr<Layer> makeLayer() const override { return GradientLayer::create(); }
  // The cast holds because makeLayer above made this layer.
  GradientLayer& gradient() const { return static_cast<GradientLayer&>(*layer()); }
};

TEST_CASE("label renders over a gradient and an image in a view tree") {
  auto root = View::make<GradientView>(Rect(0, 0, 160, 40));
  // Two equal stops give a flat fill, so every pixel not covered by the image or the text has one
  // known colour.
  root->gradient().setColors({{0.2, 0.2, 0.2, 1}, {0.2, 0.2, 0.2, 1}});
  auto icon = BitmapContext::createRGB(16, 16);
  icon->setFillColor({0, 1, 0, 1});
  icon->fillRect(Rect(0, 0, 16, 16));
  // A 16-pixel bitmap at scale 2; centred at (12, 20) it covers points 8 to 16 across and 16 to 24
  // down.
  auto image = ImageView::withImage(icon->makeImage(2));  // 8 x 8 points
  image->setCenter({12, 20});
  root->addSubview(image);
  // The label starts at 24 points, which is pixel 48 in the scale-2 snapshot; the yellow count
  // below splits there.
  auto label = Label::create(Rect(24, 0, 136, 40));
  label->setText("Map data \u00a9 2026");
  label->setFont({"DejaVu Sans", 14, false});
  label->setTextColor({1, 1, 0, 1});
  root->addSubview(label);

  // Scale 2 doubles the 160 by 40 point root into 320 by 80 pixels.
  auto shot = root->snapshotImage(2);
  REQUIRE(shot);
  CHECK(shot->pixelWidth() == 320);
  int yellow = 0, strayYellow = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t p = shot->rgbaAt(x, y);
      // Yellow: red and green bytes high, blue low.
      const bool isYellow = (p >> 24) > 200 && ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80;
      if (!isYellow) continue;
      (x >= 48 ? yellow : strayYellow) += 1;
    }
  }
  // The label's text must show, and none of its colour may appear left of pixel 48, where only the
  // gradient and the image are.
  CHECK(yellow > 200);
  CHECK(strayYellow == 0);
  // The image at its point size, and the gradient around it.
  CHECK(shot->rgbaAt(24, 40) == 0x00FF00FF);
  // Pixel (24, 40) is point (12, 20), the image's centre; pixel (24, 60) is point (12, 30), below
  // the image's rows 16 to 24, so it shows the flat fill.
  CHECK(shot->rgbaAt(24, 60) == 0x333333FF);
  // Near the origin, left of both the image and the label.
  CHECK(shot->rgbaAt(4, 4) == 0x333333FF);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Pixels of the image that differ from the other's, counted left and right of a column.
std::pair<int, int> DifferingPixels(const Image& a, const Image& b, int column) {
  // Walks a's pixel grid and reads b at the same coordinates, so b must be at least as large as a;
  // a pixel in the given column counts on the right.
  std::pair<int, int> counts{0, 0};
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) {
      if (a.rgbaAt(x, y) != b.rgbaAt(x, y)) (x < column ? counts.first : counts.second) += 1;
    }
  }
  return counts;
}

// The same 200 by 44 label, font and red colour as the plain reference in the test below, so
// snapshots differ only through the runs.
std::shared_ptr<Image> LabelShot(const std::vector<TextRun>& runs) {
  auto label = Label::create(Rect(0, 0, 200, 44));
  label->setFont({"DejaVu Sans", 20, false});
  label->setTextColor({1, 0, 0, 1});
  label->setAttributedText(runs);
  return label->snapshotImage(1);
}

TEST_CASE("An attributed label draws each run in its own font") {
  const TextFont base{"DejaVu Sans", 20, false};
  auto plain = Label::create(Rect(0, 0, 200, 44));
  plain->setFont(base);
  plain->setTextColor({1, 0, 0, 1});
  plain->setText("Wide Mmm");
  const auto reference = plain->snapshotImage(1);
  // Runs in the label's font, given or not, draw as the plain text does.
  const auto same = LabelShot({{"Wide ", std::nullopt, std::nullopt}, {"Mmm", base, std::nullopt}});
  // A column of 0 puts every pixel in the second count; both counts zero means the images are
  // identical.
  CHECK(DifferingPixels(*reference, *same, 0) == std::pair{0, 0});

  // A run in another face of the same height changes its own pixels and no others.
  const int boundary = static_cast<int>(std::floor(TextDrawing::measure("Wide ", base).width));
  // The boundary is the width of "Wide " rounded down, where "Mmm" starts; each other face (bold,
  // monospaced, and one with TextFont's fourth field set) must leave every pixel left of it
  // unchanged and change more than 20 pixels from it on.
  for (const TextFont& other :
       {TextFont{"DejaVu Sans", 20, true}, TextFont{"DejaVu Sans Mono", 20, false},
        TextFont{"DejaVu Sans", 20, false, true}}) {
    // The captured family and weight name which face failed.
    CAPTURE(other.family);
    CAPTURE(other.bold);
    const auto changed =
        LabelShot({{"Wide ", std::nullopt, std::nullopt}, {"Mmm", other, std::nullopt}});
    const auto [left, right] = DifferingPixels(*reference, *changed, boundary);
    CHECK(left == 0);
    CHECK(right > 20);
  }

  // A larger run stands on the same baseline: "Wide" and "Mmm" have no descenders, so their
  // ink ends on the same row.
  const auto tall = LabelShot(
      {{"Wide ", std::nullopt, std::nullopt}, {"Mmm", TextFont{"DejaVu Sans", 30}, std::nullopt}});
  // The lowest row in the column range holding ink with alpha above half, or -1 if none.
  auto lowestInk = [&](int from, int to) {
    int lowest = -1;
    for (int y = 0; y < tall->pixelHeight(); ++y) {
      for (int x = from; x < to; ++x) {
        if ((tall->rgbaAt(x, y) & 0xFF) > 128) lowest = y;
      }
    }
    return lowest;
  };
  // Starting the second range one column past the boundary keeps the column where the runs meet
  // out of both.
  const int wide = lowestInk(0, boundary), mmm = lowestInk(boundary + 1, 200);
  // Above 0 rules out an empty snapshot, where both would be -1 and equal.
  CHECK(wide > 0);
  // One row of slack for rounding of the two sizes' baselines.
  CHECK(std::abs(wide - mmm) <= 1);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Rows of the snapshot holding ink (alpha above half): first and last, -1 without.
std::pair<int, int> InkRows(const Image& image) {
  // Rows are scanned top to bottom, so first is set once and last keeps moving down to the lowest
  // ink row.
  int first = -1, last = -1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if ((image.rgbaAt(x, y) & 0xFF) > 128) {
        if (first < 0) first = y;
        last = y;
      }
    }
  }
  return {first, last};
}

}  // namespace

TEST_CASE("A highlighted label shows its highlighted text colour, when it has one") {
  auto label = Label::create({0, 0, 80, 30});
  label->setText("HHHH");
  label->setTextColor({1, 0, 0, 1});
  // The first fully opaque pixel in row order is taken as the text colour; 0 if the snapshot has
  // none.
  auto inkColor = [&] {
    auto shot = label->snapshotImage(1.0);
    for (int y = 0; y < shot->pixelHeight(); ++y) {
      for (int x = 0; x < shot->pixelWidth(); ++x) {
        const uint32_t rgba = shot->rgbaAt(x, y);
        if ((rgba & 0xFF) == 0xFF) return rgba;
      }
    }
    return 0u;
  };
  CHECK(inkColor() == 0xFF0000FFu);
  label->setHighlighted(true);
  CHECK(inkColor() == 0xFF0000FFu);  // no highlighted colour: the text colour stays
  label->setHighlightedTextColor(Color{0, 0, 1, 1});
  // A highlighted colour set while highlighted shows at once.
  CHECK(inkColor() == 0x0000FFFFu);
  // The text colour keeps its own value; only the shown colour follows the highlight.
  CHECK(label->textColor() == Color{1, 0, 0, 1});
  label->setTextColor({0, 1, 0, 1});
  // Changing the text colour while highlighted does not show until the highlight ends.
  CHECK(inkColor() == 0x0000FFFFu);
  label->setHighlighted(false);
  // Unhighlighting shows the latest text colour, not the one set first.
  CHECK(inkColor() == 0x00FF00FFu);
}

TEST_CASE("A label with a minimum scale factor draws one too-wide line smaller") {
  TextFont font;
  font.pointSize = 20;
  // Returns the height of the ink, in rows, of ten capital H's at 20 points in a label of the
  // given width and 40 points tall.
  auto shot = [&](double factor, double width) {
    auto label = Label::create({0, 0, width, 40});
    label->setFont(font);
    label->setText("HHHHHHHHHH");
    label->setMinimumScaleFactor(factor);
    CHECK(label->minimumScaleFactor() == factor);
    auto [first, last] = InkRows(*label->snapshotImage(1.0));
    return last - first + 1;
  };
  // Factor 0 never shrinks: at 80 points wide the line is truncated but keeps its full height.
  const int full = shot(0, 80);
  const int shrunk = shot(0.5, 80);
  CHECK(full > 10);
  // With 0.5 the font may go down to 10 points; the ink must end up under 70% of the full height.
  CHECK(shrunk < full * 0.7);
  // Text that fits keeps its size; a factor of 1 or more never shrinks.
  CHECK(shot(0.5, 400) == full);
  // A factor of 1 is outside the range that shrinks, so the too-wide line keeps its height.
  CHECK(shot(1.0, 80) == full);
}

}  // namespace platform
