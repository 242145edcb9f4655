#pragma once

#include <memory>
#include <string>

namespace platform {
class Bundle;
}

// Finding the SDK's resource bundles.
class KRVResourceUtils {
 public:
  // The bundle called name (e.g. "OrvaneMaps.bundle") whose identifier is identifier. Tried in
  // order: name inside the library's bundle, the library's bundle itself, name inside the main
  // bundle, the main bundle itself; the first that opens with that identifier wins. When none
  // does, a developer message names the bundle and productName, and the answer is null.
  // libraryBundle may be null (its two candidates are skipped).
  static std::shared_ptr<platform::Bundle> findBundleWithName(
      const std::string& name, const std::string& identifier,
      const std::shared_ptr<platform::Bundle>& libraryBundle, const std::string& productName);

  // The bundle of the SDK's code: the directory of the shared object (or program) holding it,
  // which is where the build puts the resource bundle beside libkrv.so.
  static std::shared_ptr<platform::Bundle> libraryBundle();
};
