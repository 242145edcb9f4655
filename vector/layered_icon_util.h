#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/text/text_block.h"

namespace krvcore::model {
struct TextStyle;
}

// Turns the fetched layer images of a style icon into the one image a label shows: layers are
// recoloured, stacked, and for label boxes stretched as nine-patches around a text that is drawn
// into them. Keeps no state but the label font template; every call draws into bitmaps of its
// own, so any thread may call.
class KRVLayeredIconUtil {
 public:
  using ImagePtr = std::shared_ptr<const platform::Image>;

  KRVLayeredIconUtil() = delete;

  // The images stacked bottom first, each centred in the largest width and height among them
  // (odd leftovers go to the right and the top). Null for no image, the image itself for one;
  // the result has the first image's scale and orientation. Null entries are left out.
  static ImagePtr compositeIconLayers(const std::vector<ImagePtr>& images);
  // The image tinted with an ARGB colour: the colour multiplied into it where the image covers,
  // nothing added where it is transparent. Colour 0 returns the image; the result has scale 1.
  static ImagePtr filterIconImage(const ImagePtr& image, uint32_t colorARGB);
  // The image with every visible pixel recoloured to an RGB colour at the pixel's own alpha;
  // with preserveBlackAndWhite, opaque white and black of any alpha are kept. The colour
  // kKRVModelStyleIconLayer_NoHighlight (0xFF000000) returns the image.
  static ImagePtr highlightIconImage(const ImagePtr& image, uint32_t colorRGB,
                                     bool preserveBlackAndWhite);
  // Each layer highlighted with its colour (black and white not kept) and tinted with its
  // filter, then stacked. A layer without an entry in a colour list gets no such colour.
  static ImagePtr compositeIconLayers(const std::vector<ImagePtr>& images,
                                      const std::vector<uint32_t>& highlightColors,
                                      const std::vector<uint32_t>& filterColors);

  // One nine-patch layer (an image with a 1-pixel marker border) stretched so that a content of
  // textContentSize (truncated to whole pixels) fits, with the text drawn centred into its
  // content region when drawText is set and the text is not empty. Null, with a report, when the
  // layer is no valid nine-patch.
  static ImagePtr imageForText(const std::string& text, const platform::TextStyle& fontAttributes,
                               platform::Size textContentSize, bool drawText,
                               const ImagePtr& ninePatchImage);
  // A label box: every layer highlighted (black and white kept) and tinted with its colours,
  // stretched around the text in the label font at iconScale times the style's size, the text
  // drawn into the last layer, all stacked. A layer that is no valid nine-patch is left out and
  // the box is made of the others, the text then going into the topmost layer that is valid.
  static ImagePtr imageForText(const std::string& text, const krvcore::model::TextStyle& textStyle,
                               float iconScale, const std::vector<ImagePtr>& ninePatchLayers,
                               const std::vector<uint32_t>& highlightColors,
                               const std::vector<uint32_t>& filterColors);

  // The growth step of the nine-patches of label boxes, in pixels.
  static constexpr int32_t kNinePatchGrowthStep = 4;
};
