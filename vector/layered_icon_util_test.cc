// Recolouring, stacking and label boxes of layered style icons, on small images made here.

#include "vector/layered_icon_util.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "base/nine_patch.h"
#include "platform/text/text_layout.h"
#include "tiles/model_style_icon.h"
#include "tiles/model_style_text.h"
#include "vector/label_font_type.h"

using ImagePtr = KRVLayeredIconUtil::ImagePtr;

namespace {

struct Rgba {
  int r, g, b, a;  // straight colour
};

// An ARGB32 image from straight colours, premultiplied as the bitmaps keep them.
ImagePtr MakeImage(int width, int height, const std::function<Rgba(int, int)>& pixel,
                   double scale = 1.0,
                   platform::ImageOrientation orientation = platform::ImageOrientation::Up) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      auto pre = [&](int v) { return static_cast<uint32_t>((v * c.a + 127) / 255); };
      const uint32_t word =
          static_cast<uint32_t>(c.a) << 24 | pre(c.r) << 16 | pre(c.g) << 8 | pre(c.b);
      std::memcpy(&bytes[(static_cast<size_t>(y) * width + x) * 4], &word, 4);
    }
  }
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bytes), scale, false, orientation);
}

// The stored (premultiplied) word of a pixel, rows counted from the top.
uint32_t WordAt(const platform::Image& image, int x, int y) {
  uint32_t word;
  std::memcpy(&word, image.bytes().data() + (static_cast<size_t>(y) * image.pixelWidth() + x) * 4,
              4);
  return word;
}

int ChannelOf(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); }

// A pattern in which every pixel of an image differs from its neighbours.
Rgba Pattern(int x, int y, int seed) {
  return {(x * 37 + seed) % 256, (y * 53 + seed * 3) % 256, (x * y + seed * 7) % 256, 255};
}

}  // namespace

TEST_CASE("Layers are stacked centred in the largest one, measured from the lower-left corner") {
  // The larger layer lies below; the smaller, opaque one covers it where it sits.
  auto large = MakeImage(31, 25, [](int x, int y) { return Pattern(x, y, 1); }, 2.0,
                         platform::ImageOrientation::Down);
  auto small = MakeImage(20, 20, [](int x, int y) { return Pattern(x, y, 100); });
  auto stacked = KRVLayeredIconUtil::compositeIconLayers({large, small});
  REQUIRE(stacked);
  REQUIRE(stacked->pixelWidth() == 31);
  REQUIRE(stacked->pixelHeight() == 25);
  CHECK(stacked->scale() == 2.0);
  CHECK(stacked->orientation() == platform::ImageOrientation::Down);
  // (5, 2) from the lower-left corner: columns 5..24, rows 3..22 counted from the top.
  int mismatches = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 31; ++x) {
      const bool inSmall = x >= 5 && x < 25 && y >= 3 && y < 23;
      const uint32_t expected = inSmall ? WordAt(*small, x - 5, y - 3) : WordAt(*large, x, y);
      if (WordAt(*stacked, x, y) != expected) ++mismatches;
    }
  }
  CHECK(mismatches == 0);

  SUBCASE("one image is returned itself and none gives none") {
    CHECK(KRVLayeredIconUtil::compositeIconLayers({small}) == small);
    CHECK(KRVLayeredIconUtil::compositeIconLayers({}) == nullptr);
    CHECK(KRVLayeredIconUtil::compositeIconLayers({nullptr, small}) == small);
  }
}

TEST_CASE("Tinting multiplies the filter colour into the image where it covers") {
  // Alpha and colour vary over the image; the first column is transparent.
  auto image = MakeImage(
      16, 4, [](int x, int y) { return Rgba{x * 16, 255 - x * 16, y * 60, x == 0 ? 0 : x * 16 + 15}; },
      3.0);
  const uint32_t filter = 0xC04080FF;
  auto tinted = KRVLayeredIconUtil::filterIconImage(image, filter);
  REQUIRE(tinted);
  CHECK(tinted->scale() == 1.0);
  REQUIRE(tinted->pixelWidth() == 16);

  const double alphaS = 0xC0 / 255.0;
  const double colorS[3] = {0x40 / 255.0, 0x80 / 255.0, 0xFF / 255.0};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      CAPTURE(x);
      CAPTURE(y);
      const uint32_t backdrop = WordAt(*image, x, y), result = WordAt(*tinted, x, y);
      // The image's own alpha masks the fill: a source of alpha a_s * a_b, blended with the W3C
      // separable multiply, co = cs (1 - ab) + cb (1 - as) + cs cb in premultiplied form.
      const double alphaB = ChannelOf(backdrop, 24) / 255.0;
      const double as = alphaS * alphaB;
      const double alpha = as + alphaB * (1 - as);
      CHECK(std::abs(ChannelOf(result, 24) - alpha * 255) <= 1.5);
      for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const double cb = ChannelOf(backdrop, shift) / 255.0;
        const double cs = colorS[c] * as;
        const double expected = cs * (1 - alphaB) + cb * (1 - as) + cs * cb;
        CHECK(std::abs(ChannelOf(result, shift) - expected * 255) <= 2);
      }
      if (alphaB == 0) CHECK(result == 0);
    }
  }
  CHECK(KRVLayeredIconUtil::filterIconImage(image, 0) == image);
}

TEST_CASE("Recolouring gives visible pixels the premultiplied highlight colour") {
  const uint32_t highlight = 0x3366CC;
  struct Case {
    std::string name;
    Rgba pixel;
    bool keptWithBlackAndWhite;
    bool keptWithout;
  };
  const Case cases[] = {
      {"transparent", {10, 20, 30, 0}, true, true},
      {"opaque white", {255, 255, 255, 255}, true, false},
      {"opaque black", {0, 0, 0, 255}, true, false},
      {"half-transparent black", {0, 0, 0, 128}, true, false},
      // Stored premultiplied, white below full alpha is no longer 255 and is recoloured.
      {"half-transparent white", {255, 255, 255, 128}, false, false},
      {"opaque red", {255, 0, 0, 255}, false, false},
      {"faint grey", {90, 90, 90, 60}, false, false},
  };
  const int count = static_cast<int>(std::size(cases));
  auto image = MakeImage(count, 1, [&](int x, int) { return cases[x].pixel; }, 2.0,
                         platform::ImageOrientation::LeftMirrored);
  for (bool preserve : {true, false}) {
    CAPTURE(preserve);
    auto recoloured = KRVLayeredIconUtil::highlightIconImage(image, highlight, preserve);
    REQUIRE(recoloured);
    CHECK(recoloured->scale() == 2.0);
    CHECK(recoloured->orientation() == platform::ImageOrientation::LeftMirrored);
    for (int x = 0; x < count; ++x) {
      CAPTURE(cases[x].name);
      const uint32_t source = WordAt(*image, x, 0), result = WordAt(*recoloured, x, 0);
      const bool kept = preserve ? cases[x].keptWithBlackAndWhite : cases[x].keptWithout;
      if (kept) {
        CHECK(result == source);
        continue;
      }
      const uint32_t a = source >> 24;
      CHECK((result >> 24) == a);
      for (int shift : {16, 8, 0}) {
        const uint32_t channel = (highlight >> shift) & 0xFF;
        CHECK(static_cast<uint32_t>(ChannelOf(result, shift)) ==
              (a == 255 ? channel : a * channel / 255));
      }
    }
  }
  CHECK(KRVLayeredIconUtil::highlightIconImage(image, kKRVModelStyleIconLayer_NoHighlight, false) == image);
}

TEST_CASE("A recoloured stack highlights and tints each layer with its own colours") {
  auto grey = [](int, int) { return Rgba{200, 200, 200, 255}; };
  auto below = MakeImage(6, 6, grey);
  auto above = MakeImage(2, 2, grey);
  // The first layer is highlighted red, the second tinted with opaque green; a third without
  // entries in the colour lists is kept as it is.
  auto corner = MakeImage(1, 1, [](int, int) { return Rgba{255, 255, 255, 255}; });
  auto stacked = KRVLayeredIconUtil::compositeIconLayers({below, above, corner},
                                                         {0xFF0000, 0xFF000000}, {0, 0xFF00FF00});
  REQUIRE(stacked);
  REQUIRE(stacked->pixelWidth() == 6);
  CHECK(WordAt(*stacked, 0, 0) == 0xFFFF0000u);  // highlighted, white and black not kept
  // The green tint multiplies grey 200 into (0, 200, 0).
  const uint32_t tinted = WordAt(*stacked, 2, 2);
  CHECK(ChannelOf(tinted, 16) == 0);
  CHECK(std::abs(ChannelOf(tinted, 8) - 200) <= 1);
  CHECK(ChannelOf(tinted, 0) == 0);
  CHECK(WordAt(*stacked, 3, 3) == tinted);
  // The 1 x 1 layer at (2, 2) from the lower left is row 3 from the top.
  CHECK(WordAt(*stacked, 2, 3) == 0xFFFFFFFFu);
}

namespace {

constexpr Rgba kMarker{0, 0, 0, 255};
constexpr Rgba kFill{40, 120, 200, 255};

// A nine-patch layer: an inner image of width x height inside a 1-pixel marker border, with
// stretchable columns and rows and a content area given in inner pixels [first, last].
ImagePtr NinePatchLayer(int width, int height, std::pair<int, int> stretchX,
                        std::pair<int, int> stretchY, std::pair<int, int> contentX,
                        std::pair<int, int> contentY) {
  auto within = [](int v, std::pair<int, int> range) {
    return v >= range.first && v <= range.second;
  };
  return MakeImage(width + 2, height + 2, [=](int x, int y) {
    const bool top = y == 0, bottom = y == height + 1, left = x == 0, right = x == width + 1;
    const int ix = x - 1, iy = y - 1;
    if ((top || bottom) && (left || right)) return Rgba{0, 0, 0, 0};
    if (top) return within(ix, stretchX) ? kMarker : Rgba{0, 0, 0, 0};
    if (bottom) return within(ix, contentX) ? kMarker : Rgba{0, 0, 0, 0};
    if (left) return within(iy, stretchY) ? kMarker : Rgba{0, 0, 0, 0};
    if (right) return within(iy, contentY) ? kMarker : Rgba{0, 0, 0, 0};
    return kFill;
  });
}

struct Expected {
  int width = 0, height = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<uint32_t> pixels;
};

// What the layer stretched for a text of the label font at a size is, from the nine-patch of
// the layer's own pixels.
Expected Stretched(const ImagePtr& layer, const std::string& text, double pointSize) {
  const platform::TextFont font{krvcore::vector::GetFontNameForLabelFont(0), pointSize, false};
  constexpr double kUnlimited = std::numeric_limits<double>::infinity();
  const platform::Size size = platform::TextLayout::measure(
      text, font, {kUnlimited, kUnlimited}, platform::LineBreakMode::kClipping);
  std::vector<uint32_t> words(static_cast<size_t>(layer->pixelWidth()) * layer->pixelHeight());
  std::memcpy(words.data(), layer->bytes().data(), words.size() * 4);
  auto patch = KRVx_util_graphics_ninepatch::NewNinepatchFromImage(
      words, layer->pixelWidth(), layer->pixelHeight(), KRVLayeredIconUtil::kNinePatchGrowthStep);
  REQUIRE(patch);
  Expected expected;
  const auto cw = static_cast<int32_t>(size.width), ch = static_cast<int32_t>(size.height);
  REQUIRE(patch->Render(cw, ch, &expected.pixels, &expected.width, &expected.height));
  patch->CalculateContentRegion(cw, ch, &expected.x0, &expected.y0, &expected.x1, &expected.y1);
  return expected;
}

krvcore::model::TextStyle WhiteText(uint8_t size) {
  krvcore::model::TextStyle style;
  style.color_ = 0xFFFFFFFF;
  style.size_ = size;
  return style;
}

// The bounding box of the pixels that differ from the plain stretched layer.
struct Ink {
  int count = 0, outside = 0;
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};

Ink InkOf(const platform::Image& box, const Expected& expected) {
  Ink ink;
  for (int y = 0; y < box.pixelHeight(); ++y) {
    for (int x = 0; x < box.pixelWidth(); ++x) {
      if (WordAt(box, x, y) == expected.pixels[static_cast<size_t>(y) * expected.width + x]) {
        continue;
      }
      ++ink.count;
      if (x < expected.x0 || x >= expected.x1 || y < expected.y0 || y >= expected.y1) {
        ++ink.outside;
      }
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

}  // namespace

TEST_CASE("A label box stretches its nine-patch around the text and draws the text inside") {
  struct Case {
    std::string name;
    ImagePtr layer;
    std::string text;
    uint8_t textSize;
  };
  const Case cases[] = {
      // A small patch grown around the text.
      {"stretched", NinePatchLayer(12, 10, {4, 7}, {3, 6}, {2, 9}, {2, 7}), "Main St", 14},
      // A patch whose content area is taller and wider than the text: the text sits in its
      // middle, clear of the area's edges.
      {"roomy", NinePatchLayer(120, 60, {50, 60}, {25, 30}, {10, 109}, {10, 49}), "Main St", 10},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Expected expected = Stretched(c.layer, c.text, c.textSize);
    auto box = KRVLayeredIconUtil::imageForText(c.text, WhiteText(c.textSize), 1.0f, {c.layer},
                                                {kKRVModelStyleIconLayer_NoHighlight}, {0});
    REQUIRE(box);
    REQUIRE(box->pixelWidth() == expected.width);
    REQUIRE(box->pixelHeight() == expected.height);
    const Ink ink = InkOf(*box, expected);
    CHECK(ink.count > 20);
    CHECK(ink.outside == 0);
    if (c.name == "roomy") {
      // Centred both ways within a few pixels (the line box holds room for descenders).
      CHECK(ink.top > expected.y0 + 2);
      CHECK(ink.bottom < expected.y1 - 2);
      CHECK(std::abs((ink.left + ink.right) / 2.0 - (expected.x0 + expected.x1) / 2.0) <= 2);
    }
  }

  SUBCASE("an empty text still stretches the layer for an empty content and draws nothing") {
    auto layer = NinePatchLayer(12, 10, {4, 7}, {3, 6}, {2, 9}, {2, 7});
    const Expected expected = Stretched(layer, "", 14);
    auto box = KRVLayeredIconUtil::imageForText("", WhiteText(14), 1.0f, {layer}, {}, {});
    REQUIRE(box);
    CHECK(box->pixelWidth() == expected.width);
    CHECK(box->pixelHeight() == expected.height);
    CHECK(InkOf(*box, expected).count == 0);
  }
  SUBCASE("a highlighted layer keeps its black markers and so stays a nine-patch") {
    auto layer = NinePatchLayer(12, 10, {4, 7}, {3, 6}, {2, 9}, {2, 7});
    const Expected expected = Stretched(layer, "Main St", 14);
    auto box = KRVLayeredIconUtil::imageForText("Main St", WhiteText(14), 1.0f, {layer},
                                                {0x00FF00}, {});
    REQUIRE(box);
    CHECK(box->pixelWidth() == expected.width);
    CHECK(WordAt(*box, 0, 0) == 0xFF00FF00u);
  }
  SUBCASE("the text is drawn only into the layer asked to draw it") {
    auto layer = NinePatchLayer(12, 10, {4, 7}, {3, 6}, {2, 9}, {2, 7});
    const platform::TextFont font{krvcore::vector::GetFontNameForLabelFont(0), 14, false};
    platform::TextStyle attributes;
    attributes.font = font;
    attributes.color = {1, 1, 1, 1};
    const platform::Size size = platform::TextLayout::measure(
        "Main St", font, {1e9, 1e9}, platform::LineBreakMode::kClipping);
    const Expected expected = Stretched(layer, "Main St", 14);
    auto plain = KRVLayeredIconUtil::imageForText("Main St", attributes, size, false, layer);
    REQUIRE(plain);
    CHECK(InkOf(*plain, expected).count == 0);
    auto drawn = KRVLayeredIconUtil::imageForText("Main St", attributes, size, true, layer);
    REQUIRE(drawn);
    CHECK(InkOf(*drawn, expected).count > 20);
  }
}

TEST_CASE("A layer that is no nine-patch gives no image and the box is made of the others") {
  auto valid = NinePatchLayer(12, 10, {4, 7}, {3, 6}, {2, 9}, {2, 7});
  // No stretch markers: every border pixel is of the fill colour.
  auto invalid = MakeImage(14, 12, [](int, int) { return kFill; });
  platform::TextStyle attributes;
  CHECK(KRVLayeredIconUtil::imageForText("Main St", attributes, {40, 14}, true, invalid) ==
        nullptr);

  const Expected expected = Stretched(valid, "Main St", 14);
  for (const auto& layers : {std::vector<ImagePtr>{invalid, valid},
                             std::vector<ImagePtr>{valid, invalid}}) {
    auto box = KRVLayeredIconUtil::imageForText("Main St", WhiteText(14), 1.0f, layers, {}, {});
    REQUIRE(box);
    CHECK(box->pixelWidth() == expected.width);
    CHECK(box->pixelHeight() == expected.height);
    // The text still goes into the box when its top layer is the invalid one.
    CHECK(InkOf(*box, expected).count > 20);
  }
}
