#include "services/resource_utils.h"

#include <dlfcn.h>
#include <unistd.h>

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
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&KRVResourceUtils::libraryBundle), &info) == 0 ||
      info.dli_fname == nullptr) {
    return nullptr;
  }
  std::string file = info.dli_fname;
  // Code linked into the program itself is reported under the name the program was started
  // with, which may be relative to a directory long left; the kernel knows the real file.
  if (!file.starts_with('/')) {
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return nullptr;
    file.assign(exe, static_cast<size_t>(length));
  }
  const size_t slash = file.rfind('/');
  return platform::Bundle::bundleWithPath(file.substr(0, slash == 0 ? 1 : slash));
}
