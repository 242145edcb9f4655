/*
 * Keeps one process-wide KRVResources for the core strings and images, in a mutex-guarded slot
 * that is filled at most once. KRVCoreResources answers the slot or builds it from the bundle
 * found beside the library, while the initializer builds it from the caller's bundle. Whichever
 * fills the slot first wins.
 */
#include "services/core_resources.h"

#include <mutex>

#include "platform/foundation/bundle.h"
#include "services/resource_utils.h"
#include "services/resources.h"

namespace {

struct CoreResourcesSlot {
  std::mutex mutex;
  std::shared_ptr<KRVResources> resources;
};

CoreResourcesSlot& Slot() {
  // Allocated once and never freed, so the slot outlives static destruction.
  static CoreResourcesSlot* slot = new CoreResourcesSlot;
  return *slot;
}

// Makes the core resources over the bundle, unless they exist; answers them.
std::shared_ptr<KRVResources> MakeCoreResources(const std::shared_ptr<platform::Bundle>& bundle) {
  CoreResourcesSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  // Rechecked under the lock, so a thread that lost a race returns what the winner stored. A null
  // bundle leaves the slot, possibly empty, as it is.
  if (slot.resources != nullptr || bundle == nullptr) return slot.resources;
  auto resources = std::make_shared<KRVResources>(bundle, kKRVCoreStringTable, 0,
                                                  kKRVCoreStringTableName,
                                                  kKRVCoreResourcesImageCacheSize);
  // Loaded before it is published, so no other caller sees half-loaded resources.
  resources->loadSystemResources();
  slot.resources = resources;
  return resources;
}

// The core bundle where the build installs it: beside the SDK's code, on its own or inside the
// maps bundle.
std::shared_ptr<platform::Bundle> FindCoreBundle() {
  std::shared_ptr<platform::Bundle> library = KRVResourceUtils::libraryBundle();
  if (library == nullptr) return nullptr;
  std::shared_ptr<platform::Bundle> core = library->bundleForResource(kKRVCoreResourcesBundleName);
  if (core == nullptr) {
    if (std::shared_ptr<platform::Bundle> maps = library->bundleForResource("OrvaneMaps")) {
      core = maps->bundleForResource(kKRVCoreResourcesBundleName);
    }
  }
  // A bundle with the right name but another identifier is rejected.
  if (core == nullptr || core->bundleIdentifier() != kKRVCoreResourcesBundleIdentifier) {
    return nullptr;
  }
  return core;
}

}  // namespace

std::shared_ptr<KRVResources> KRVCoreResources() {
  {
    std::lock_guard<std::mutex> lock(Slot().mutex);
    if (Slot().resources != nullptr) return Slot().resources;
  }
  return MakeCoreResources(FindCoreBundle());
}

void KRVx_InitializeKRVCoreResourcesRelativeToBundle(
    const std::shared_ptr<platform::Bundle>& bundle) {
  if (bundle == nullptr) return;
  MakeCoreResources(bundle->bundleForResource(kKRVCoreResourcesBundleName));
}
