/*
 * Searches a library bundle and the main bundle for a resource bundle of a given name that reports
 * a given identifier, and warns through the developer-message log when none does. Each base gives
 * two candidates: the named child first, then the base itself. BundleWithIdentifier opens and
 * checks each one. libraryBundle finds the code's own bundle from the address of one of its
 * functions.
 */
#include "services/resource_utils.h"

#include <optional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/directories.h"
#include "services/developer_message.h"

namespace {

// The bundle at path when it opens and carries the identifier.
std::shared_ptr<platform::Bundle> BundleWithIdentifier(const std::string& path,
                                                       const std::string& identifier) {
  std::shared_ptr<platform::Bundle> bundle = platform::Bundle::bundleWithPath(path);
  if (bundle == nullptr || bundle->bundleIdentifier() != identifier) return nullptr;
  return bundle;
}

}  // namespace

std::shared_ptr<platform::Bundle> KRVResourceUtils::findBundleWithName(
    const std::string& name, const std::string& identifier,
    const std::shared_ptr<platform::Bundle>& libraryBundle, const std::string& productName) {
  // The name is one directory entry; anything else would look outside the resource folders.
  const bool nameIsConfined = platform::Directories::isConfinedName(name);
  for (const std::shared_ptr<platform::Bundle>& base :
       {libraryBundle, platform::Bundle::mainBundle()}) {
    if (base == nullptr) continue;
    // A name that is not confined, such as one starting with "../", skips only the child
    // candidate; the base bundle itself is still tried.
    if (nameIsConfined) {
      if (auto bundle = BundleWithIdentifier(base->resourcePath() + "/" + name, identifier)) {
        return bundle;
      }
    }
    if (auto bundle = BundleWithIdentifier(base->resourcePath(), identifier)) return bundle;
  }
  KRVLogDeveloperMessageImpl(
      "WARNING: Unable to find and load '" + name + "' for " + productName +
      ". This may be a sign that you've forgotten to include a resources bundle in your 'Copy "
      "Bundle Resources' build phase. As this bundle contains important resources, you may "
      "encounter missing images, translations and other incorrect behavior.");
  return nullptr;
}

std::shared_ptr<platform::Bundle> KRVResourceUtils::libraryBundle() {
  return platform::Bundle::bundleContainingAddress(
      reinterpret_cast<const void*>(&KRVResourceUtils::libraryBundle));
}
