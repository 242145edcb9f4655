#include "renderer/resource_finder.h"

#include <utility>

#include "base/internal_report.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_util.h"
#include "platform/graphics/image_codec.h"

namespace krvcore {
namespace renderer {

namespace ios {

IOSResourceFinder::IOSResourceFinder(std::shared_ptr<platform::Bundle> bundle)
    : bundle_(std::move(bundle)) {}

std::optional<std::string> IOSResourceFinder::PathForResourceName(
    const std::string& name, const std::string& extension) const {
  if (bundle_ == nullptr) return std::nullopt;
  // The bundle confines look-ups: names with "/" or ".." find nothing.
  return bundle_->pathForResource(name, extension);
}

}  // namespace ios

base::reffed_ptr<ImageData> LoadPNGTexture(const std::string& name,
                                           ios::FormatConversion conversion,
                                           const ResourceFinder& finder) {
  const std::optional<std::string> path = finder.PathForResourceName(name, "png");
  if (!path.has_value()) {
    KRV_REPORT_ERROR_INTERNAL("Cannot find image %s", name.c_str());
    return {};
  }
  std::shared_ptr<platform::Image> image;
  if (std::optional<platform::Data> bytes = platform::FileUtil::readRegularFile(
          *path, nullptr, platform::FileUtil::kDefaultMaxReadBytes, /*followLinks=*/true)) {
    image = platform::DecodeImage(*bytes);
  }
  // An unreadable or undecodable file reaches the factory as a missing image, which refuses it.
  return ios::CGImageImageData::CreateFromCGImage(image, conversion);
}

}  // namespace renderer
}  // namespace krvcore
