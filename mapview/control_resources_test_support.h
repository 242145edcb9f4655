#pragma once

#include <map>
#include <memory>
#include <string>

#include "mapview/control_resources.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_util.h"
#include "platform/graphics/image_codec.h"
#include "platform/text/font_registry.h"

// The controls' resources read straight from a resource folder (the repository's resources/):
// images as "<name>@2x.png" or "<name>.png", texts from the "KRVCore" string table. Images can
// be put in by a test, which then wins over the folder's.
class KRVTestControlResources : public KRVControlResources {
 public:
  explicit KRVTestControlResources(const std::string& folder)
      : folder_(folder), bundle_(platform::Bundle::bundleWithPath(folder)) {}

  std::shared_ptr<platform::Image> imageNamed(std::string_view name) const override {
    if (auto it = images.find(std::string(name)); it != images.end()) return it->second;
    for (const auto& [suffix, scale] : {std::pair{"@2x", 2.0}, std::pair{"", 1.0}}) {
      auto data =
          platform::FileUtil::readRegularFile(folder_ + "/" + std::string(name) + suffix + ".png");
      if (!data) continue;
      if (auto image = platform::DecodeImage(*data)) {
        return image->withScale(scale, platform::ImageOrientation::Up);
      }
    }
    return nullptr;
  }

  std::string stringForID(int32_t stringID) const override {
    // The keys of the core string table by id, as far as the controls use them.
    static const std::map<int32_t, std::string> kKeys = {
        {0, "ApiMyLocationButtonAccessibilityLabel"},
        {2, "KerblineOverlayReportProblem"},
        {3, "ApiMapCompassButtonAccessibilityLabel"},
        {5, "MapCopyrightsOrvaneOnly"},
        {6, "MapCopyrightsFull"},
        {7, "AboutOrvaneMapsCopyrightLabel"},
        {9, "MapCopyrightsMapDataOnly"},
        {10, "MapCopyrightsImageryOnly"},
    };
    auto it = kKeys.find(stringID);
    if (it == kKeys.end() || !bundle_) return "!" + std::to_string(stringID);
    return bundle_->localizedStringForKey(it->second, {}, "KRVCore");
  }

  std::optional<platform::TextFont> fontWithName(std::string_view name,
                                                 double pointSize) const override {
    return platform::FontRegistry::fontWithName(name, pointSize);
  }

  std::map<std::string, std::shared_ptr<platform::Image>> images;

 private:
  std::string folder_;
  std::shared_ptr<platform::Bundle> bundle_;
};
