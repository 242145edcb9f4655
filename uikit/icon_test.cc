/*
 * Tests KRVx_VNTIcon and the blend helpers against the kit bundles the build assembles, whose
 * placeholder icons carry a known mark so that mirroring can be read from their pixels. Drawn
 * renders an image with its orientation applied, and AlphaAt samples alpha at a position in
 * points, so the checks hold at any pixel scale. The cases cover the type table, name lookup and
 * the loader override, right-to-left mirroring, bar item colour, identity and insets, and the
 * blend arithmetic.
 */
#include "uikit/icon.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/interface_environment.h"
#include "uikit/image_blend.h"
#include "uikit/resources.h"
#include "uikit/utilities.h"
#include "tests/support/own_process.h"
#include "tests/support/test_paths.h"

namespace {

using platform::Color;
using platform::Image;
using ImagePtr = std::shared_ptr<const Image>;

// The kits' bundles the build assembles beside the maps bundle.
void UseBuiltBundles() {
  // Called at the start of each test so that resource lookups resolve in the built bundles,
  // whatever ran before.
  KRVx_ZOVResources::setBaseBundle(platform::Bundle::bundleWithPath(krv_testing::BuildRoot()));
}

// The image as drawn into a context of its size in points (orientation applied).
ImagePtr Drawn(const Image& image) {
  const platform::Size size = image.size();
  auto context = platform::BitmapContext::createRGB(static_cast<int>(size.width),
                                                    static_cast<int>(size.height));
  context->drawImage(image, platform::Rect(0, 0, size.width, size.height));
  return context->makeImage();
}

uint8_t AlphaAt(const Image& image, double x, double y) {
  // Pixels per point, so a position in points lands on the same spot at any scale.
  const double s = image.pixelWidth() / image.size().width;
  // rgbaAt packs red, green, blue and alpha from the high byte down; the cast keeps the low byte,
  // which is the alpha.
  return static_cast<uint8_t>(image.rgbaAt(static_cast<int>(x * s), static_cast<int>(y * s)));
}

// The placeholder icons ink a bar down their left edge (x 3..8) and a dot at the top right.
bool InkedOnLeft(const Image& drawn) { return AlphaAt(drawn, 5, 14) > 200; }
// 19 is 5 reflected across the 24 point width, which falls inside the mirrored bar at 16..21.
bool InkedOnRight(const Image& drawn) { return AlphaAt(drawn, 24 - 5, 14) > 200; }

TEST_CASE("Icon types name their images, labels and mirroring; unknown types name nothing") {
  UseBuiltBundles();
  struct Case {
    uint64_t type;
    const char* file;
    uint64_t stringID;
  };
  // 29 is one past kLastType and UINT64_MAX is the far end; both must find nothing rather than
  // index outside the table.
  const Case cases[] = {
      {0, "zov_ic_add", 7},          {1, "zov_ic_arrow_back", 2},
      {15, "zov_ic_email", 29},      {20, "zov_ic_more_vert", 25},
      {28, "zov_ic_textsms", 21},    {29, nullptr, KRVx_VNTIcon::kNoStringID},
      {UINT64_MAX, nullptr, KRVx_VNTIcon::kNoStringID},
  };
  for (const Case& c : cases) {
    CAPTURE(c.type);
    CHECK(KRVx_VNTIcon::localizedStringIDForType(c.type) == c.stringID);
    if (!c.file) {
      CHECK_FALSE(KRVx_VNTIcon::fileNameForType(c.type));
      CHECK_FALSE(KRVx_VNTIcon::identifierForType(c.type));
      CHECK_FALSE(KRVx_VNTIcon::accessibilityLabelForType(c.type));
      CHECK_FALSE(KRVx_VNTIcon::imageWithType(c.type, std::nullopt));
      continue;
    }
    CHECK(KRVx_VNTIcon::fileNameForType(c.type) == std::string(c.file));
    CHECK(KRVx_VNTIcon::accessibilityLabelForType(c.type) ==
          KRVx_ZOVResources::sharedInstance()->coreStringForID(c.stringID));
    auto image = KRVx_VNTIcon::imageWithType(c.type, std::nullopt);
    REQUIRE(image);
    CHECK(image->size() == platform::Size{24, 24});
  }
  // Every type has its placeholder in the built bundle.
  for (uint64_t type = 0; type <= KRVx_VNTIcon::kLastType; ++type) {
    CAPTURE(type);
    CHECK(KRVx_VNTIcon::imageWithType(type, std::nullopt));
  }
}

TEST_CASE("Icon names are single names, and an installed loader answers for the resources") {
  UseBuiltBundles();
  CHECK(KRVx_VNTIcon::imageWithName("zov_ic_add", std::nullopt));
  // Names with path pieces find nothing, and asking for a tint does not make an image out of
  // nothing.
  for (const char* name : {"../OrvaneKitCore.bundle/zov_ic_add", "OrvaneKitCore.bundle/zov_ic_add",
                           "/zov_ic_add", "..", ""}) {
    CAPTURE(name);
    CHECK_FALSE(KRVx_VNTIcon::imageWithName(name, Color{1, 0, 0, 1}));
  }

  KRVx_VNTIcon::setResourceLoader(std::make_shared<KRVVNTStubResourceLoader>());
  // The stub loader answers null, and imageWithType does not fall back to the bundles.
  CHECK_FALSE(KRVx_VNTIcon::imageWithType(0, std::nullopt));
  auto item = KRVx_VNTIcon::barButtonItemWithType(0, std::nullopt, nullptr);
  CHECK_FALSE(item->image());
  CHECK(item->accessibilityIdentifier() == "ic_add");
  // The loader slot is process-wide, so it is cleared before later tests run; with no loader, the
  // bundle image comes back.
  KRVx_VNTIcon::setResourceLoader(nullptr);
  CHECK(KRVx_VNTIcon::imageWithType(0, std::nullopt));
}

TEST_CASE("Directional icons mirror only in a right-to-left layout") {
  UseBuiltBundles();
  platform::InterfaceEnvironment::setLayoutDirection(
      platform::UserInterfaceLayoutDirection::kRightToLeft);
  KRVx_ZOVSetRTLLayoutPolicy(1);
  // Without full mirroring, shouldMirrorIconOfType is false for every type, and the mirrored cases
  // below could not pass.
  REQUIRE(KRVx_ZOVRTLCanSupportFullMirroring());
  struct Case {
    uint64_t type;
    bool mirrored;
  };
  // add (0) and search (25) have no direction, while arrow_back (1), chevron_right (10) and
  // textsms (28) do.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{10, true}, Case{28, true},
                        Case{25, false}}) {
    CAPTURE(c.type);
    CHECK(KRVx_VNTIcon::shouldMirrorIconOfType(c.type) == c.mirrored);
    // Drawn applies the UpMirrored orientation, so a mirrored icon's ink moves from the left bar
    // to the right.
    auto drawn = Drawn(*KRVx_VNTIcon::imageWithType(c.type, std::nullopt));
    CHECK(InkedOnLeft(*drawn) != c.mirrored);
    CHECK(InkedOnRight(*drawn) == c.mirrored);
    // Not asked to mirror: as it is.
    CHECK(InkedOnLeft(*Drawn(*KRVx_VNTIcon::imageWithType(c.type, std::nullopt, false))));
    // A template carries its mirroring in its pixels.
    auto templ = KRVx_VNTIcon::templateImageWithType(c.type);
    CHECK(templ->renderingMode() == platform::ImageRenderingMode::kAlwaysTemplate);
    CHECK(templ->orientation() == platform::ImageOrientation::Up);
    // Sampled without Drawn: the orientation is Up, so any mirroring has to be in the pixels
    // themselves.
    CHECK(InkedOnRight(*templ) == c.mirrored);
  }

  // With this policy, one of the right-to-left conditions in shouldMirrorIconOfType fails, so even
  // directional types stay as drawn.
  KRVx_ZOVSetRTLLayoutPolicy(0);
  for (uint64_t type : {0, 1, 10}) {
    CAPTURE(type);
    CHECK_FALSE(KRVx_VNTIcon::shouldMirrorIconOfType(type));
    CHECK(InkedOnLeft(*Drawn(*KRVx_VNTIcon::imageWithType(type, std::nullopt))));
  }
}

TEST_CASE("Bar button items take the legible colour of their group, their identity and insets") {
  UseBuiltBundles();
  struct Case {
    KRVx_VNTColorGroup::Ptr group;
    uint32_t rgb;
  };
  // The white group needs a black icon and the blue group a white one. At (5,14) of ic_close the
  // left bar is inked, so that pixel should be the expected colour, fully opaque.
  for (const Case& c : {Case{KRVx_VNTColorGroup::whiteColors(), 0x000000},
                        Case{KRVx_VNTColorGroup::orvaneBlueColors(), 0xFFFFFF}}) {
    auto item = KRVx_VNTIcon::barButtonItemWithTypeOnBackgroundColorGroup(12, *c.group, nullptr);
    REQUIRE(item->image());
    const double s = item->image()->pixelWidth() / 24.0;
    CHECK(item->image()->rgbaAt(static_cast<int>(5 * s), static_cast<int>(14 * s)) ==
          (c.rgb << 8 | 0xFF));
    CHECK(item->accessibilityIdentifier() == "ic_close");
    CHECK(item->accessibilityLabel() == KRVx_VNTIcon::accessibilityLabelForType(12));
    CHECK(item->style() == platform::BarButtonItemStyle::kPlain);
    CHECK(item->layoutInsets() == platform::EdgeInsets{});
  }
  int sent = 0;
  auto more = KRVx_VNTIcon::templateBarButtonItemWithType(20, [&](platform::BarButtonItem&) {
    ++sent;
  });
  more->sendAction();
  CHECK(sent == 1);
  CHECK(more->layoutInsets() == platform::EdgeInsets{0, -3, 0, -7});
}

TEST_CASE("On a tablet the more-vertical item reaches further right" * krv::testing::OwnProcess()) {
  UseBuiltBundles();
  platform::Device::current()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
  auto more = KRVx_VNTIcon::barButtonItemWithType(20, std::nullopt, nullptr);
  // The insets were fixed when the item was built, so restoring the phone idiom before the check
  // does not change them.
  platform::Device::current()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
  CHECK(more->layoutInsets() == platform::EdgeInsets{0, -3, 0, -11});
}

TEST_CASE("Blends keep the image's shape and cap insets; multiply scales alpha by the colour's") {
  // Alpha rising across the image, a red left half and a green right half.
  auto context = platform::BitmapContext::createRGB(20, 4);
  for (int x = 0; x < 20; ++x) {
    // Alpha rises as (x+1)/20, from 0.05 at column 0 to 1.0 at column 19.
    context->setFillColor(Color{x < 10 ? 1.0 : 0.0, x < 10 ? 0.0 : 1.0, 0, (x + 1) / 20.0});
    context->fillRect(platform::Rect(x, 0, 1, 4));
  }
  // At scale 1 each source pixel is one point, so rgbaAt(x, 1) below reads point column x.
  ImagePtr source = context->makeImage(1.0)->resizableWithCapInsets({1, 2, 1, 2});
  // The blend outputs are drawn at the main screen's scale, which is read here from one of them.
  const double scale = KRVx_zov_imageWithBlendMode(*source, platform::BlendMode::Multiply,
                                                   Color{1, 1, 1, 1})
                           ->scale();
  auto multiplied =
      KRVx_zov_imageWithBlendMode(*source, platform::BlendMode::Multiply, Color{1, 1, 1, 0.5});
  auto tinted = KRVx_VNTIcon::tintImage(source, Color{0, 0, 1, 1});
  for (const ImagePtr& image : {multiplied, tinted}) {
    CHECK(image->capInsets() == source->capInsets());
  }
  for (int x = 0; x < 20; ++x) {
    CAPTURE(x);
    const int px = static_cast<int>((x + 0.5) * scale);
    const double alpha = static_cast<uint8_t>(source->rgbaAt(x, 1)) / 255.0;
    CHECK(static_cast<uint8_t>(multiplied->rgbaAt(px, 1)) / 255.0 ==
          doctest::Approx(alpha / 2).epsilon(0.02).scale(1));
    const uint32_t blue = tinted->rgbaAt(px, 1);
    // Tinting keeps the source's alpha but makes the colour channels pure blue.
    CHECK((blue >> 8) == 0x0000FF);
    CHECK(static_cast<uint8_t>(blue) / 255.0 == doctest::Approx(alpha).epsilon(0.02).scale(1));
  }

  // Over an opaque pixel white multiplies to the source's own colour.
  CHECK((multiplied->rgbaAt(static_cast<int>(19.5 * scale), 1) >> 8) == 0x00FF00u);

  // Column 19 is opaque, so a 0.5 fade leaves its alpha near 0.5.
  auto faded = KRVx_ZOVUtilities::imageByApplyingAlpha(0.5, *source);
  CHECK(static_cast<uint8_t>(faded->rgbaAt(static_cast<int>(19.5 * scale), 1)) / 255.0 ==
        doctest::Approx(0.5).epsilon(0.02).scale(1));
  auto flagged = KRVx_ZOVUtilities::imageByApplyingAlpha(
      1, *source->withFlipsForRightToLeftLayoutDirection(true));
  CHECK(KRVx_ZOVFlipsForRightToLeftLayoutDirection(
      *source->withFlipsForRightToLeftLayoutDirection(true)));
  // A source flagged to flip for right-to-left comes back from imageByApplyingAlpha with the
  // UpMirrored orientation.
  CHECK(flagged->orientation() == platform::ImageOrientation::UpMirrored);
}

}  // namespace
