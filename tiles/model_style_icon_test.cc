// Style icons read from icon style messages.

#include "tiles/model_style_icon.h"

#include <doctest/doctest.h>

#include <optional>

#include "platform/graphics/image.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"

namespace {

// Unset colours stay unset in the message; an absent scale too, while 0 is written.
std::shared_ptr<KRVx_TVBCIconStyle> IconStyle(const char* url,
                                              std::optional<int32_t> scale = std::nullopt,
                                              uint32_t highlight = 0, uint32_t filter = 0) {
  auto icon = KRVx_TVBCIconStyle::message();
  if (url) icon->setIconUrl(url);
  if (scale) icon->setIconScale(*scale);
  // A highlight or filter of 0 is left out of the message, so unpacking reads back the message
  // default.
  if (highlight) icon->setHighlightColorRgb(highlight);
  if (filter) icon->setColorFilterArgb(filter);
  return icon;
}

}  // namespace

TEST_CASE("An icon style field becomes one icon with its scale-down factor clamped") {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<KRVx_TVBCIconStyle>> styles;
    size_t layers;
    unsigned scaleDown;
    bool needsComposition;
  };
  // Each case gives the messages, then the expected layer count, the scale-down factor and whether
  // the icon needs composition.
  const Case cases[] = {
      {"one plain layer", {IconStyle("a.png", 2)}, 1, 2, false},
      {"no scale", {IconStyle("a.png")}, 1, 1, false},
      {"scale above a byte", {IconStyle("a.png", 300)}, 1, 255, false},
      {"scale 0", {IconStyle("a.png", 0)}, 1, 1, false},
      // The first scale that is set and not 0 counts.
      {"scale after a 0", {IconStyle("a.png", 0), IconStyle("b.png", 6)}, 2, 6, true},
      {"negative scale", {IconStyle("a.png", -3)}, 1, 1, false},
      // A message without a URL gives no layer but may still name the scale.
      {"scale from a dropped message", {IconStyle(nullptr, 3), IconStyle("a.png", 4)}, 1, 3, false},
      {"highlighted layer", {IconStyle("a.png", 1, 0x00FF00)}, 1, 1, true},
      {"filtered layer", {IconStyle("a.png", 1, 0, 0x80FF0000)}, 1, 1, true},
      {"two layers", {IconStyle("a.png"), IconStyle("b.png")}, 2, 1, true},
      {"no layers", {IconStyle(nullptr)}, 0, 1, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // The typed message pointers are copied into a generic object list, the form arrayWithArray
    // takes.
    std::vector<PBObjectPtr> objects(c.styles.begin(), c.styles.end());
    auto icon = KRVModelStyleIcon::unpackedWithIconStyles(
        *KRVx_PBArray::arrayWithArray(objects, KRVx_PBArrayValueTypeObject));
    // An icon comes back even in the case with no layers at all.
    REQUIRE(icon);
    CHECK(icon->layers().size() == c.layers);
    CHECK(unsigned{icon->scaleDownFactor()} == c.scaleDown);
    // iconScaleFactor is the reciprocal of the factor, for example 1/255 in the clamped 300 case.
    CHECK(icon->iconScaleFactor() == doctest::Approx(1.0 / c.scaleDown));
    CHECK(icon->needsComposition() == c.needsComposition);
    // Both unpacking paths set attributes to 0, so no icon read from messages has the road-shield
    // bit.
    CHECK(icon->attributes() == 0);
  }
}

TEST_CASE("Icon layers name their image by URL or pixels and describe their colours") {
  KRVModelStyleIconLayer plain("a.png", kKRVModelStyleIconLayer_NoHighlight,
                               kKRVModelStyleIconLayer_NoFilter);
  CHECK(plain.identifier() == "a.png");
  CHECK(plain.description() == "url:a.png");
  // %06x and %08x print zero-padded lowercase hex: 0x00ABCDEF prints as abcdef and 0x80102030 as
  // 80102030.
  KRVModelStyleIconLayer coloured("a.png", 0x00ABCDEF, 0x80102030);
  CHECK(coloured.description() == "url:a.png highlightRGB:abcdef filterARGB:80102030");

  // Layers made in code are told apart by their pixels: an image made later at the address a
  // freed one had must not pass for it, while the same pixels made twice share one key.
  auto layerOf = [](std::vector<uint8_t> bytes) {
    return KRVModelStyleIconLayer(
        platform::Image::withPixels(2, 1, platform::PixelFormat::Gray8, std::move(bytes)),
        kKRVModelStyleIconLayer_NoHighlight, kKRVModelStyleIconLayer_NoFilter);
  };
  // The layer is held in a unique_ptr so that reset() frees it before the next image is made,
  // which lets a later allocation reuse its address.
  auto first = std::make_unique<KRVModelStyleIconLayer>(layerOf({0, 255}));
  const auto firstIdentifier = first->identifier();
  REQUIRE(firstIdentifier);
  // An rfind at position 0 checks only the prefix.
  CHECK(firstIdentifier->rfind("image:", 0) == 0);
  first.reset();
  // The same bytes and the same shape, made after the free, give the same key.
  CHECK(layerOf({0, 255}).identifier() == firstIdentifier);
  CHECK(layerOf({255, 0}).identifier() != firstIdentifier);
  // These are the same two bytes, shaped 1x2 instead of 2x1; the size in the key keeps the two
  // apart.
  auto wide = KRVModelStyleIconLayer(
      platform::Image::withPixels(1, 2, platform::PixelFormat::Gray8, {0, 255}),
      kKRVModelStyleIconLayer_NoHighlight, kKRVModelStyleIconLayer_NoFilter);
  CHECK(wide.identifier() != firstIdentifier);
  // An image layer has no URL, so its description is the bare prefix.
  CHECK(layerOf({0, 255}).description() == "url:");
  KRVModelStyleIconLayer none(std::shared_ptr<const platform::Image>(),
                              kKRVModelStyleIconLayer_NoHighlight,
                              kKRVModelStyleIconLayer_NoFilter);
  // A null image and no URL give no identifier.
  CHECK_FALSE(none.identifier());

  // Attributes 1 sets bit 0, the bit isRoadShield tests.
  KRVModelStyleIcon shield("shield.png", 2, 1);
  CHECK(shield.isRoadShield());
  // Only the tail is matched, because the head holds the object's address.
  CHECK(shield.description().find(": layers:[(url:shield.png)] scaleDown:2") != std::string::npos);
  // An empty layer list with a factor of 0.
  KRVModelStyleIcon unscaled(std::vector<std::shared_ptr<KRVModelStyleIconLayer>>{}, 0);
  CHECK(unscaled.iconScaleFactor() == 1.0f);  // 0 counts as 1
}
