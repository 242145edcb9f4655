#include "labels/label_font.h"

#include <string>

#include "platform/text/font_registry.h"
#include "services/core_resources.h"
#include "services/resources.h"

namespace krvcore {
namespace vector {

int32_t GetItalicLabelFontType(int32_t type) {
  switch (type) {
    case kLabelFontRegular:
      return kLabelFontItalic;
    case kLabelFontLight:
      return kLabelFontLightItalic;
    case kLabelFontMedium:
      return kLabelFontMediumItalic;
    case kLabelFontBold:
      return kLabelFontBoldItalic;
    default:
      return type;
  }
}

int32_t GetBoldLabelFontType(int32_t type) {
  switch (type) {
    case kLabelFontRegular:
      return kLabelFontBold;
    case kLabelFontItalic:
      return kLabelFontBoldItalic;
    default:
      return type;
  }
}

int32_t GetLightLabelFontType(int32_t type) {
  switch (type) {
    case kLabelFontRegular:
      return kLabelFontLight;
    case kLabelFontItalic:
      return kLabelFontLightItalic;
    default:
      return type;
  }
}

int32_t GetMediumLabelFontType(int32_t type) {
  switch (type) {
    case kLabelFontRegular:
      return kLabelFontMedium;
    case kLabelFontItalic:
      return kLabelFontMediumItalic;
    default:
      return type;
  }
}

std::optional<platform::TextFont> CreateCTFontForLabelFont(int32_t type, float size) {
  const std::string name = GetFontNameForLabelFont(type);
  if (name.empty()) return std::nullopt;
  // The label faces are registered lazily by the core resources, on their first request; asking
  // the registry alone would find none of them in a process where nothing else used them yet.
  // Once a face is registered the resources are not asked again: labels are made by the
  // thousand, and finding the resources can mean looking for their bundle on disk.
  if (!platform::FontRegistry::fileForRegisteredFont(name)) {
    if (std::shared_ptr<KRVResources> resources = KRVCoreResources()) {
      resources->fontWithName(name, size);
    }
    // Only the bundle's own face will do: a family the system happens to match is not the font.
    if (!platform::FontRegistry::fileForRegisteredFont(name)) return std::nullopt;
  }
  return platform::FontRegistry::fontWithName(name, size);
}

}  // namespace vector
}  // namespace krvcore
