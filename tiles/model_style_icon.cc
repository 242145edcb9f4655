/*
 * Builds style icons from icon style messages and describes them. KRVModelStyleIconLayer holds
 * either a URL or an image made in code, together with a highlight colour and a filter colour. An
 * image layer gets a fingerprint of its pixels when it is built, and identifier() returns it when
 * no URL is set. KRVModelStyleIcon::unpackedWithIconStyles walks a repeated message field and
 * turns each message with a URL into a layer through unpackedWithIconStyle. It also picks the
 * scale-down factor and rebuilds a lone uncoloured layer through the single-URL constructor.
 * needsComposition() then tells whether the layers must be stacked or recoloured before they are
 * drawn.
 */
#include "tiles/model_style_icon.h"

#include "base/fingerprint.h"
#include "base/string_printf.h"
#include "platform/graphics/image.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;

namespace {

// Equal pixels give equal identifiers in every process; the size, format and palette take part
// so that images whose bytes agree but which show differently stay apart.
std::string ImageIdentifier(const platform::Image& image) {
  // The key is "<width>x<height>:<format>:" followed by the raw pixel bytes and then the palette
  // bytes, so a 2x1 image and a 1x2 image with the same two bytes already differ in the prefix.
  std::string key = KRVx_StringPrintf("%dx%d:%d:", image.pixelWidth(), image.pixelHeight(),
                                      static_cast<int>(image.format()));
  const auto bytes = image.bytes();
  key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto palette = image.palette();
  key.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  // The two 64-bit halves are printed high first, each zero-padded to 16 digits, giving "image:"
  // plus 32 lowercase hex digits.
  const auto [low, high] = KRVx_farmhash::Fingerprint128(key);
  return KRVx_StringPrintf("image:%016llx%016llx", static_cast<unsigned long long>(high),
                           static_cast<unsigned long long>(low));
}

}  // namespace

KRVModelStyleIconLayer::KRVModelStyleIconLayer(std::string URLString, uint32_t highlightColorRGB,
                                               uint32_t colorFilterARGB)
    : URLString_(std::move(URLString)),
      highlightColorRGB_(highlightColorRGB),
      colorFilterARGB_(colorFilterARGB) {}

// A null image leaves both URLString_ and imageIdentifier_ empty, so identifier() then gives none.
KRVModelStyleIconLayer::KRVModelStyleIconLayer(std::shared_ptr<const platform::Image> image,
                                               uint32_t highlightColorRGB, uint32_t colorFilterARGB)
    : image_(std::move(image)),
      imageIdentifier_(image_ ? ImageIdentifier(*image_) : std::string()),
      highlightColorRGB_(highlightColorRGB),
      colorFilterARGB_(colorFilterARGB) {}

std::shared_ptr<KRVModelStyleIconLayer> KRVModelStyleIconLayer::unpackedWithIconStyle(
    const KRVx_TVBCIconStyle& iconStyle) {
  // A message without a URL yields null, which unpackedWithIconStyles skips; this method does not
  // read the scale.
  if (!iconStyle.hasIconUrl()) return nullptr;
  // Unset colours read their message defaults: no highlight, no filter.
  return std::make_shared<KRVModelStyleIconLayer>(
      iconStyle.iconUrl(), iconStyle.highlightColorRgb(), iconStyle.colorFilterArgb());
}

std::optional<std::string> KRVModelStyleIconLayer::identifier() const {
  // A URL wins even when an image is set; the image constructor leaves the URL empty, so image
  // layers fall through to their fingerprint.
  if (!URLString_.empty()) return URLString_;
  if (image_) return imageIdentifier_;
  return std::nullopt;
}

std::string KRVModelStyleIconLayer::description() const {
  // The "url:" prefix is written for image layers too, with nothing after it; each colour is added
  // only when it differs from its none constant.
  std::string text = "url:" + URLString_;
  if (hasHighlightColor()) text += KRVx_StringPrintf(" highlightRGB:%06x", highlightColorRGB_);
  if (hasColorFilter()) text += KRVx_StringPrintf(" filterARGB:%08x", colorFilterARGB_);
  return text;
}

KRVModelStyleIcon::KRVModelStyleIcon(std::vector<std::shared_ptr<KRVModelStyleIconLayer>> layers,
                                     uint8_t scaleDownFactor)
    : layers_(std::move(layers)), scaleDownFactor_(scaleDownFactor), attributes_(0) {}

KRVModelStyleIcon::KRVModelStyleIcon(std::string URLString, uint8_t scaleDownFactor,
                                     uint8_t attributes)
    : layers_{std::make_shared<KRVModelStyleIconLayer>(std::move(URLString),
                                                       kKRVModelStyleIconLayer_NoHighlight,
                                                       kKRVModelStyleIconLayer_NoFilter)},
      scaleDownFactor_(scaleDownFactor),
      attributes_(attributes) {}

KRVModelStyleIcon::KRVModelStyleIcon(std::shared_ptr<const platform::Image> image,
                                     uint8_t scaleDownFactor, uint8_t attributes)
    : layers_{std::make_shared<KRVModelStyleIconLayer>(
          std::move(image), kKRVModelStyleIconLayer_NoHighlight, kKRVModelStyleIconLayer_NoFilter)},
      scaleDownFactor_(scaleDownFactor),
      attributes_(attributes) {}

std::shared_ptr<KRVModelStyleIcon> KRVModelStyleIcon::unpackedWithIconStyles(
    const KRVx_PBArray& iconStyles) {
  std::vector<std::shared_ptr<KRVModelStyleIconLayer>> layers;
  // A scale of 0 means none has been found yet, and an absent or 0 scale leaves it at 0, so the
  // first nonzero scale that is set wins: scales 0 then 6 give 6.
  int32_t scale = 0;
  for (const auto& object : iconStyles.objects()) {
    // Array entries that are not icon style messages are skipped.
    auto iconStyle = std::dynamic_pointer_cast<KRVx_TVBCIconStyle>(object);
    if (!iconStyle) continue;
    // Messages without a URL still name the scale when they come first.
    if (scale == 0 && iconStyle->hasIconScale()) scale = iconStyle->iconScale();
    if (auto layer = KRVModelStyleIconLayer::unpackedWithIconStyle(*iconStyle)) {
      layers.push_back(std::move(layer));
    }
  }
  // The scale is clamped into 1..255: no scale, 0 or -3 give 1, 4 stays 4, and 300 gives 255.
  const auto scaleDownFactor = static_cast<uint8_t>(scale < 1 ? 1 : (scale > 255 ? 255 : scale));
  // A lone layer without colours is rebuilt through the URL constructor as a fresh layer with the
  // same URL. Every other case keeps the layer list, including an empty list, and both paths set
  // attributes to 0, so the result is never null.
  if (layers.size() == 1 && !layers[0]->hasHighlightColor() && !layers[0]->hasColorFilter()) {
    return std::make_shared<KRVModelStyleIcon>(layers[0]->URLString(), scaleDownFactor, 0);
  }
  return std::make_shared<KRVModelStyleIcon>(std::move(layers), scaleDownFactor);
}

float KRVModelStyleIcon::iconScaleFactor() const {
  // A factor of 0 counts as 1.
  return 1.0f / static_cast<float>(scaleDownFactor_ == 0 ? 1 : scaleDownFactor_);
}

bool KRVModelStyleIcon::needsComposition() const {
  // Zero layers count as needing composition, just as two or more layers do.
  if (layers_.size() != 1) return true;
  return layers_[0]->hasHighlightColor() || layers_[0]->hasColorFilter();
}

std::string KRVModelStyleIcon::description() const {
  std::string joined;
  for (size_t i = 0; i < layers_.size(); ++i) {
    // The separator completes the "[(" and ")]" of the format, giving "[(url:a.png),
    // (url:b.png)]".
    if (i > 0) joined += "), (";
    joined += layers_[i]->description();
  }
  return KRVx_StringPrintf("KRVModelStyleIcon %p: layers:[(%s)] scaleDown:%u",
                           static_cast<const void*>(this), joined.c_str(),
                           unsigned{scaleDownFactor_});
}
