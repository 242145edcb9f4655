/*
 * Keeps a process-wide, mutex-guarded map from extension singleton names to extension fields.
 * Registration writes it and name lookups read it.
 */
#include "proto/pb_root_object.h"

#include <map>
#include <mutex>

#include "proto/pb_extension_field.h"

namespace {

struct SingletonTable {
  std::mutex mutex;
  std::map<std::string, const KRVx_PBExtensionField*, std::less<>> extensions;
};

SingletonTable& Singletons() {
  // Allocated once and never freed, so a lookup made during static destruction still finds a live
  // table.
  static SingletonTable* table = new SingletonTable();  // lives as long as the extensions
  return *table;
}

}  // namespace

void KRVx_PBRootObject::globallyRegisterExtension(const KRVx_PBExtensionField* extension) {
  SingletonTable& table = Singletons();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.extensions[extension->singletonName()] = extension;
}

const KRVx_PBExtensionField* KRVx_PBRootObject::extensionForName(const std::string& rootClassName,
                                                                 const std::string& selector) {
  SingletonTable& table = Singletons();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The key is rebuilt as root name, underscore, selector: "Foo" and "bar" look up "Foo_bar".
  auto found = table.extensions.find(rootClassName + "_" + selector);
  return found == table.extensions.end() ? nullptr : found->second;
}
