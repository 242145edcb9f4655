#include "vector/layered_icon_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/color_utils.h"
#include "base/internal_report.h"
#include "base/nine_patch.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/text/text_layout.h"
#include "tiles/model_style_icon.h"
#include "tiles/model_style_text.h"
#include "vector/label_font_type.h"

using platform::BitmapContext;
using platform::Image;
using platform::Rect;

namespace {

using ImagePtr = KRVLayeredIconUtil::ImagePtr;

// The bitmap's pixels as Cairo's native 32-bit words (alpha in the top byte, then red, green,
// blue, premultiplied), rows top first without padding.
std::vector<uint32_t> WordsOf(const BitmapContext& context) {
  const auto bytes = context.bytes();
  const size_t width = static_cast<size_t>(context.width());
  std::vector<uint32_t> words(width * static_cast<size_t>(context.height()));
  for (size_t y = 0; y < static_cast<size_t>(context.height()); ++y) {
    std::memcpy(words.data() + y * width, bytes.data() + y * context.bytesPerRow(), width * 4);
  }
  return words;
}

ImagePtr ImageOfWords(const std::vector<uint32_t>& words, int width, int height, double scale,
                      platform::ImageOrientation orientation) {
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                           std::move(bytes), scale, false, orientation);
}

// A cleared colour bitmap of the image's pixel size with the image drawn into it; null when no
// bitmap of that size can be made.
std::unique_ptr<BitmapContext> BitmapOf(const Image& image) {
  auto context = BitmapContext::createRGB(image.pixelWidth(), image.pixelHeight());
  if (context) context->drawImage(image, Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
  return context;
}

uint8_t Channel(uint32_t word, int shift) { return static_cast<uint8_t>((word >> shift) & 0xFF); }

// One pixel of the recolouring: alpha kept, colour replaced by the premultiplied highlight.
uint32_t Highlighted(uint32_t pixel, uint32_t colorRGB, bool preserveBlackAndWhite) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0) return pixel;
  if (preserveBlackAndWhite) {
    const uint32_t rgb = pixel & 0xFFFFFF;
    if (rgb == 0xFFFFFF || rgb == 0) return pixel;
  }
  uint32_t result = alpha << 24;
  for (int shift : {16, 8, 0}) {
    const uint32_t channel = Channel(colorRGB, shift);
    result |= (alpha == 255 ? channel : alpha * channel / 255) << shift;
  }
  return result;
}

uint32_t ColorAt(const std::vector<uint32_t>& colors, size_t index, uint32_t none) {
  return index < colors.size() ? colors[index] : none;
}

// The font every label box draws in: label font 0 of the bundle, made once per process.
const platform::TextFont& LabelBoxTemplateFont() {
  static const platform::TextFont font{krvcore::vector::GetFontNameForLabelFont(0), 0, false};
  return font;
}

}  // namespace

ImagePtr KRVLayeredIconUtil::compositeIconLayers(const std::vector<ImagePtr>& images) {
  std::vector<ImagePtr> present;
  std::copy_if(images.begin(), images.end(), std::back_inserter(present),
               [](const ImagePtr& image) { return image != nullptr; });
  if (present.empty()) return nullptr;
  if (present.size() == 1) return present.front();
  int width = 1, height = 1;
  for (const ImagePtr& image : present) {
    width = std::max(width, image->pixelWidth());
    height = std::max(height, image->pixelHeight());
  }
  auto context = BitmapContext::createRGB(width, height);
  if (!context) return nullptr;
  for (const ImagePtr& image : present) {
    const int w = image->pixelWidth(), h = image->pixelHeight();
    // Centred with the odd pixel left over below and to the left; y runs down here, so the gap
    // below the image is counted up from the bottom row.
    const int x = (width - w) / 2;
    const int below = (height - h) / 2;
    context->drawImage(*image, Rect(x, height - below - h, w, h));
  }
  return context->makeImage(present.front()->scale(), present.front()->orientation());
}

ImagePtr KRVLayeredIconUtil::filterIconImage(const ImagePtr& image, uint32_t colorARGB) {
  if (!image || colorARGB == kKRVModelStyleIconLayer_NoFilter) return image;
  auto context = BitmapOf(*image);
  if (!context) return nullptr;
  const Rect all(0, 0, image->pixelWidth(), image->pixelHeight());
  // The colour is multiplied in through the image's own alpha as a mask: the filled colour is
  // cut to the image's coverage in a layer, and the layer multiplied onto the image.
  context->setBlendMode(platform::BlendMode::Multiply);
  context->beginTransparencyLayer();
  context->setFillColor(KRVx_RTWUIColorFromRGBA((colorARGB << 8) | (colorARGB >> 24)));
  context->fillRect(all);
  context->setBlendMode(platform::BlendMode::DestinationIn);
  context->drawImage(*image, all);
  context->endTransparencyLayer();
  return context->makeImage(1.0);
}

ImagePtr KRVLayeredIconUtil::highlightIconImage(const ImagePtr& image, uint32_t colorRGB,
                                                bool preserveBlackAndWhite) {
  if (!image || colorRGB == kKRVModelStyleIconLayer_NoHighlight) return image;
  auto context = BitmapOf(*image);
  if (!context) return nullptr;
  std::vector<uint32_t> words = WordsOf(*context);
  for (uint32_t& word : words) word = Highlighted(word, colorRGB, preserveBlackAndWhite);
  return ImageOfWords(words, context->width(), context->height(), image->scale(),
                      image->orientation());
}

ImagePtr KRVLayeredIconUtil::compositeIconLayers(const std::vector<ImagePtr>& images,
                                                 const std::vector<uint32_t>& highlightColors,
                                                 const std::vector<uint32_t>& filterColors) {
  std::vector<ImagePtr> layers;
  for (size_t i = 0; i < images.size(); ++i) {
    ImagePtr layer = highlightIconImage(
        images[i], ColorAt(highlightColors, i, kKRVModelStyleIconLayer_NoHighlight), false);
    layers.push_back(
        filterIconImage(layer, ColorAt(filterColors, i, kKRVModelStyleIconLayer_NoFilter)));
  }
  return compositeIconLayers(layers);
}

ImagePtr KRVLayeredIconUtil::imageForText(const std::string& text,
                                          const platform::TextStyle& fontAttributes,
                                          platform::Size textContentSize, bool drawText,
                                          const ImagePtr& ninePatchImage) {
  if (!ninePatchImage) return nullptr;
  auto layer = BitmapOf(*ninePatchImage);
  std::unique_ptr<KRVx_util_graphics_ninepatch::Ninepatch> patch;
  if (layer) {
    patch = KRVx_util_graphics_ninepatch::NewNinepatchFromImage(
        WordsOf(*layer), layer->width(), layer->height(), kNinePatchGrowthStep);
  }
  if (!patch) {
    KRV_REPORT_ERROR_INTERNAL("Invalid ninepatch data for icon: %s", text.c_str());
    return nullptr;
  }
  // Truncated to whole pixels; a size that is not a positive number asks for no content.
  const auto whole = [](double length) {
    return length > 0 ? static_cast<int32_t>(std::min(length, double{INT32_MAX})) : 0;
  };
  const int32_t cw = whole(textContentSize.width), ch = whole(textContentSize.height);
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  if (!patch->Render(cw, ch, &pixels, &width, &height)) return nullptr;
  auto context = BitmapContext::createWithMemory(
      reinterpret_cast<uint8_t*>(pixels.data()), width, height, static_cast<size_t>(width) * 4,
      platform::PixelFormat::ARGB32Premultiplied, platform::BitmapAlpha::Premultiplied);
  if (!context) return nullptr;
  if (drawText && !text.empty()) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    patch->CalculateContentRegion(cw, ch, &x0, &y0, &x1, &y1);
    // The content region counts rows down from the top, as this bitmap does, so the text is
    // moved down by half the room the region has to spare to sit centred in it.
    const int32_t dy = static_cast<int32_t>(std::ceil(((y1 - y0) - ch) / 2.0));
    // Lines are never broken for the box: the rectangle is at least as wide as the text, and
    // what reaches past the content region is clipped.
    const double regionWidth = x1 - x0;
    const double textWidth = std::max(regionWidth, textContentSize.width);
    context->saveGState();
    context->clipToRect(Rect(x0, y0, regionWidth, y1 - y0));
    platform::TextBlock::draw(
        *context, text, fontAttributes,
        Rect(x0 + (regionWidth - textWidth) / 2, y0 + dy, textWidth, textContentSize.height),
        false);
    context->restoreGState();
  }
  return context->makeImage(ninePatchImage->scale(), ninePatchImage->orientation());
}

ImagePtr KRVLayeredIconUtil::imageForText(const std::string& text,
                                          const krvcore::model::TextStyle& textStyle,
                                          float iconScale,
                                          const std::vector<ImagePtr>& ninePatchLayers,
                                          const std::vector<uint32_t>& highlightColors,
                                          const std::vector<uint32_t>& filterColors) {
  platform::TextStyle attributes;
  attributes.font = LabelBoxTemplateFont();
  attributes.font.pointSize = double{iconScale} * textStyle.size_;
  attributes.color = KRVx_RTWUIColorFromRGBA((textStyle.color_ << 8) | (textStyle.color_ >> 24));
  attributes.alignment = platform::TextAlignment::kCenter;
  attributes.lineBreakMode = platform::LineBreakMode::kClipping;
  attributes.numberOfLines = 0;
  constexpr double kUnlimited = std::numeric_limits<double>::infinity();
  const platform::Size textSize = platform::TextLayout::measure(
      text, attributes.font, {kUnlimited, kUnlimited}, attributes.lineBreakMode);

  // Layers are made top first so that the text goes into the topmost layer that is a valid
  // nine-patch: an invalid layer gives no image and the box is stacked from the others, still
  // with its text.
  std::vector<ImagePtr> layers(ninePatchLayers.size());
  bool textDrawn = false;
  for (size_t i = ninePatchLayers.size(); i-- > 0;) {
    ImagePtr layer = highlightIconImage(
        ninePatchLayers[i], ColorAt(highlightColors, i, kKRVModelStyleIconLayer_NoHighlight),
        true);
    layer = filterIconImage(layer, ColorAt(filterColors, i, kKRVModelStyleIconLayer_NoFilter));
    layers[i] = imageForText(text, attributes, textSize, !textDrawn, layer);
    textDrawn = textDrawn || layers[i] != nullptr;
  }
  return compositeIconLayers(layers);
}
