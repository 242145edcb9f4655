/*
 * Looks up a PNG in a bundle by building a file name for each scale from ScalesToTry and decoding
 * the first file the bundle has. Scaled variants come back tagged with their scale.
 */
#include "services/bundle_image.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/device_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/data.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace {

constexpr int kLargestImageScale = 3;

// Scales to try, the screen's first, then smaller ones, then larger ones.
std::vector<int> ScalesToTry() {
  // The screen scale is rounded and clamped to 1..3. A 2x screen gives the order {2, 1, 3}, and a
  // 1x screen gives {1, 2, 3}.
  const int screen = std::clamp(static_cast<int>(std::lround(KRVScreenScale())), 1,
                                kLargestImageScale);
  std::vector<int> scales;
  for (int s = screen; s >= 1; --s) scales.push_back(s);
  for (int s = screen + 1; s <= kLargestImageScale; ++s) scales.push_back(s);
  return scales;
}

}  // namespace

std::shared_ptr<platform::Image> KRVBundleImageNamed(const platform::Bundle& bundle,
                                                     std::string_view name) {
  if (name.empty()) return nullptr;
  for (int scale : ScalesToTry()) {
    std::string file(name);
    // Only scales above 1 add the "@<n>x" suffix; the "png" extension is passed separately.
    if (scale > 1) file += "@" + std::to_string(scale) + "x";
    std::optional<platform::Data> bytes = bundle.dataForResource(file, "png");
    if (!bytes) continue;
    std::shared_ptr<platform::Image> image = platform::DecodeImage(*bytes);
    // A file that exists but fails to decode ends the search instead of falling through to the
    // next scale.
    if (image == nullptr) return nullptr;
    return scale == 1 ? image : image->withScale(scale, image->orientation());
  }
  return nullptr;
}
