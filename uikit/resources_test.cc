/*
 * Checks the resource class against the kits' bundles built beside the tests: string tables by
 * index and their bounds, images per control state, rejection of names that step out of a bundle,
 * the height-keyed highlight cache, tinting by destination-in, and the house-style values and
 * button appliers. Every case shares the singleton through Resources(), which points its base
 * bundle at the build root once, before first use. Pixels are read straight from image bytes, so
 * these checks depend on the 32-bit layout that Pixel assumes.
 */
#include "uikit/resources.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_cache.h"
#include "platform/text/font_registry.h"
#include "platform/ui/screen.h"
#include "tests/support/test_paths.h"

namespace {

using platform::kControlStateDisabled;
using platform::kControlStateHighlighted;
using platform::kControlStateNormal;
using platform::kControlStateSelected;

// The kits' bundles the build assembles beside the maps bundle.
const KRVx_ZOVResources& Resources() {
  // Runs setBaseBundle once per process, before the first look-up, because otherwise the base
  // bundle is found from the code's own location.
  static const bool placed = [] {
    KRVx_ZOVResources::setBaseBundle(platform::Bundle::bundleWithPath(krv_testing::BuildRoot()));
    return true;
  }();
  (void)placed;
  return *KRVx_ZOVResources::sharedInstance();
}

// The premultiplied A, R, G, B bytes of a pixel of a 32-bit image.
std::array<uint8_t, 4> Pixel(const platform::Image& image, int x, int y) {
  uint32_t word = 0;
  // The byte offset is y rows of bytesPerRow plus 4 bytes per column. Nothing checks bounds, so x
  // and y must lie inside the image.
  std::memcpy(&word, image.bytes().data() + y * image.bytesPerRow() + x * 4, 4);
  return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
          static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

TEST_CASE("Kit strings come from the bundles' tables by index") {
  CHECK(Resources().coreStringForID(0) == "Navigate up");
  CHECK(Resources().coreStringForID(29) == "Email");
  // Index 30 is one past the end of the 30-entry core table, so no string comes back.
  CHECK_FALSE(Resources().coreStringForID(30));
  CHECK(Resources().accessibilityNavigateBackString() == "Navigate up");
  CHECK(Resources().contentViewsTryAgainButtonString() == "Try again");
  CHECK(Resources().contentViewsCheckBoxDeselectAccessibilityHint() == "Double-tap to clear");
  // The content-view table holds six keys, so 6 is out of range, and the collection table holds
  // two, so 2 is out of range there.
  CHECK_FALSE(Resources().contentViewsStringForId(6));
  CHECK(Resources().vintrelCollectionsDeleteButtonString() == "Delete");
  CHECK_FALSE(Resources().vintrelCollectionViewsStringForId(2));
  // A key the table lacks reads as itself.
  CHECK(Resources().stringForKey("NoSuchKey", KRVx_kZOVCoreBundleName) == "NoSuchKey");
}

TEST_CASE("Kit images by state, and names that would leave a bundle find nothing") {
  auto plain = Resources().checkboxImageForState(kControlStateNormal);
  auto checked = Resources().checkboxImageForState(kControlStateSelected);
  REQUIRE(plain);
  REQUIRE(checked);
  CHECK(plain->pixelWidth() == 22);
  // The centre pixel of the 22-pixel checkbox must differ between the two images.
  CHECK(Pixel(*checked, 11, 11) != Pixel(*plain, 11, 11));
  CHECK_FALSE(Resources().checkboxImageForState(kControlStateHighlighted));
  auto checkedHighlighted =
      Resources().checkboxImageForState(kControlStateSelected | kControlStateHighlighted);
  REQUIRE(checkedHighlighted);
  // Selected plus highlighted still gives the checked image, byte for byte.
  CHECK(std::equal(checkedHighlighted->bytes().begin(), checkedHighlighted->bytes().end(),
                   checked->bytes().begin()));

  struct Case {
    uint32_t state;
    bool image;
    bool highlighted;
  };
  // Disabled alone gets no background, and any state with the highlighted bit gets the highlighted
  // image.
  for (const Case& c : {Case{kControlStateNormal, true, false},
                        Case{kControlStateHighlighted, true, true},
                        Case{kControlStateDisabled, false, false},
                        Case{kControlStateSelected | kControlStateHighlighted, true, true}}) {
    CAPTURE(c.state);
    auto image = Resources().blueButtonBackgroundImageForState(c.state);
    CHECK(static_cast<bool>(image) == c.image);
    if (!image) continue;
    CHECK(image->capInsets() == platform::EdgeInsets{5, 4, 5, 4});
    // Pixel (4, 5) lies just inside the caps, and index 3 is the low byte of the word.
    const auto centre = Pixel(*image, 4, 5);
    CHECK((centre[3] == (c.highlighted ? 214 : 249)));  // the blue channel
  }

  // Empty names, and names that climb out of the bundle or name a path, must all find nothing.
  for (const char* name : {"", "../OrvaneKitCore.bundle/checkbox", "en.lproj/../checkbox", "/checkbox"}) {
    CAPTURE(name);
    CHECK_FALSE(Resources().coreImageWithResourceName(name));
  }
  CHECK_FALSE(Resources().imageWithResourceName("checkbox", std::string("../uikit")));
  CHECK_FALSE(Resources().imageWithResourceName("checkbox", std::string("Missing.bundle")));
  CHECK(Resources().contentViewsErrorImage());

  // Stretchable images keep caps of half their size around one middle point.
  auto divider = Resources().fadedVerticalDividerImage();
  REQUIRE(divider);
  // These insets imply a 9-point height and at most one point of width, given how
  // KRVx_ZOVStretchableImage computes its caps.
  CHECK(divider->capInsets() == platform::EdgeInsets{4, 0, 4, 0});
}

TEST_CASE("Highlight backgrounds are cached by whole height") {
  auto first = Resources().highlightedBackgroundForHeight(44.7);
  auto second = Resources().highlightedBackgroundForHeight(44.2);
  REQUIRE(first);
  // 44.7 and 44.2 truncate to the same key, 44, so the second call gets the cached image.
  CHECK(first == second);
  CHECK(first == platform::ImageCache::shared().imageForKey("highlightedBackgroundForHeight:44"));
  // Drawn at the height first asked for, whole pixels; later heights of the same key share it.
  CHECK(first->size().height >= 44.7);
  CHECK(first->size().height < 46);
  CHECK(Pixel(*first, 0, 0) == std::array<uint8_t, 4>{255, 224, 224, 224});
  // 45 is a different key, so a new image is drawn.
  CHECK(Resources().highlightedBackgroundForHeight(45) != first);
  // 0.5 is below 1, -3 is negative, and NaN and infinity are not finite, so all are rejected
  // before the cache is consulted.
  for (double bad : {0.5, -3.0, std::nan(""), HUGE_VAL}) {
    CHECK_FALSE(Resources().highlightedBackgroundForHeight(bad));
  }
}

TEST_CASE("Tinting keeps the image's shape in the colour") {
  // Left half opaque, right half transparent, one pixel at half alpha; drawn at the screen's
  // scale so that tinting copies pixels one for one.
  const double scale = platform::Screen::mainScreen()->scale();
  const int s = static_cast<int>(scale);
  // Only whole-number scales are allowed, so each point maps to exactly s pixels.
  REQUIRE(s == scale);
  auto context = platform::BitmapContext::createRGB(4 * s, 2 * s);
  context->setFillColor({0.2, 0.4, 0.6, 1});
  context->fillRect(platform::Rect(0, 0, 2 * s, 2 * s));
  context->setFillColor({1, 1, 1, 0.5});
  context->setBlendMode(platform::BlendMode::Copy);
  // Copy mode writes the half-alpha white as it is rather than blending it over the fill.
  context->fillRect(platform::Rect(3 * s, 0, s, s));
  std::shared_ptr<const platform::Image> image = context->makeImage(scale);

  CHECK(KRVx_ZOVResources::tintImage(image, std::nullopt) == image);
  auto tinted = KRVx_ZOVResources::tintImage(image, platform::Color{1, 0, 0, 1});
  REQUIRE(tinted);
  CHECK(tinted->pixelWidth() == 4 * s);
  // An opaque source pixel becomes full red at full alpha.
  CHECK(Pixel(*tinted, 0, 0) == std::array<uint8_t, 4>{255, 255, 0, 0});
  // A transparent source pixel keeps alpha 0 after tinting.
  CHECK(Pixel(*tinted, 2 * s, 0)[0] == 0);
  // Destination-in: the colour takes the source's alpha.
  const auto half = Pixel(*tinted, 3 * s, 0);
  CHECK(half[0] >= 127);
  CHECK(half[0] <= 128);
  // Premultiplied red equals alpha, about half of 255, and green is 0.
  CHECK(half[1] == half[0]);
  CHECK(half[2] == 0);
}

TEST_CASE("House values, fonts and button appliers") {
  CHECK(Resources().highlightedTextColor() == std::nullopt);
  CHECK(Resources().colorForHighlightState() == platform::Color::white(224.0 / 255.0));
  CHECK(Resources().actionColor().blue == static_cast<double>(static_cast<float>(249 / 255.0)));
  // The test expects the padding used when KRVx_ZOVIsPad is false.
  CHECK(Resources().cardContentPadding().left == 16);
  CHECK(Resources().actionButtonFont().pointSize == 14);
  // Named faces the system lacks fall back to its font of the size.
  CHECK(Resources().textFontWithSize(15) == platform::FontRegistry::systemFont(15));
  // A face the registry has comes back by name instead of the fallback.
  CHECK(Resources().fontWithName("DejaVuSans-Bold", 11) ==
        platform::TextFont{"DejaVu Sans", 11, true});

  auto button = platform::Button::create();
  Resources().applyBackgroundImageSelector(
      [](uint32_t state) { return Resources().redButtonBackgroundImageForState(state); }, *button);
  CHECK(button->backgroundImageForState(kControlStateNormal));
  CHECK(button->backgroundImageForState(kControlStateHighlighted));
  // The red selector gives no disabled background, and the applier passes that through.
  CHECK_FALSE(button->backgroundImageForState(kControlStateDisabled));
  Resources().applyTitleColorSelector(
      [](uint32_t state) -> std::optional<platform::Color> {
        // Only disabled gets a grey title; every other state gets a default Color.
        return state == kControlStateDisabled ? platform::Color::white(0.5) : platform::Color{};
      },
      *button);
  CHECK(button->titleColorForState(kControlStateDisabled) == platform::Color::white(0.5));
}

}  // namespace
