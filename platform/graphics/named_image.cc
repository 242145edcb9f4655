/*
 * Finds an application image by name in a bundle, preferring the file suffixed with the screen's
 * rounded scale and falling back to the plain name at scale 1. Load resolves the PNG path, reads
 * and decodes the file, and sets the image's scale. ImageNamed builds the candidate names and
 * tries them in that order.
 */
#include "platform/graphics/named_image.h"

#include <cmath>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/file_util.h"
#include "platform/graphics/image_codec.h"

namespace platform {
namespace named_image_detail {

std::shared_ptr<const Image> Load(const Bundle& bundle, const std::string& file, double scale) {
  auto path = bundle.pathForResource(file, "png");
  if (!path) return nullptr;
  // The application ships its bundle, so links inside it are followed as for any resource.
  auto data = FileUtil::readRegularFile(*path, nullptr, FileUtil::kDefaultMaxReadBytes, true);
  if (!data) return nullptr;
  auto image = DecodeImage(*data);
  if (!image) return nullptr;
  // The image is relabelled only when needed: an @2x file decoded at scale 1 becomes scale 2,
  // which halves its point size.
  return scale == image->scale() ? image : image->withScale(scale, image->orientation());
}

}  // namespace named_image_detail

std::shared_ptr<const Image> ImageNamed(std::string_view name,
                                        const std::shared_ptr<const Bundle>& bundle) {
  std::shared_ptr<const Bundle> source = bundle ? bundle : Bundle::mainBundle();
  if (!source || name.empty()) return nullptr;
  // The scale is rounded, so a screen scale of 2.6 looks for "@3x"; scales of 1 or less skip the
  // suffixed name.
  const double scale = std::round(Device::current()->screenScale());
  if (scale > 1) {
    const std::string scaled =
        std::string(name) + "@" + std::to_string(static_cast<int>(scale)) + "x";
    if (auto image = named_image_detail::Load(*source, scaled, scale)) return image;
  }
  return named_image_detail::Load(*source, std::string(name), 1.0);
}

}  // namespace platform
