/*
 * Resolves class and protocol names against the process-wide class registry, trying the prefixed
 * internal name before the plain one. The const char* entry points answer null for a null name
 * before any lookup.
 */
#include "base/class_lookup.h"

#include <string>

namespace {

const platform::ClassInfo* LookUpExact(std::string_view name, bool protocol) {
  const platform::ClassInfo* info = platform::ClassRegistry::shared().lookUp(name);
  if (info == nullptr) return nullptr;
  // Only the Protocol kind counts as a protocol, so every other registered kind answers class
  // lookups; a found entry of the wrong kind counts as not found.
  const bool is_protocol = info->kind == platform::ClassKind::Protocol;
  return is_protocol == protocol ? info : nullptr;
}

const platform::ClassInfo* LookUpWithPrefix(std::string_view name, bool protocol) {
  if (name.substr(0, 3) == "KRV") return LookUpExact(name, protocol);
  const std::string prefixed = "KRVx_" + std::string(name);
  // "LookupTwin" is found here as "KRVx_LookupTwin", so a plain "LookupTwin" is never reached.
  if (const platform::ClassInfo* info = LookUpExact(prefixed, protocol)) return info;
  return LookUpExact(name, protocol);
}

}  // namespace

const platform::ClassInfo* KRV_objc_lookUpClass(const char* name) {
  return name == nullptr ? nullptr : LookUpWithPrefix(name, false);
}

const platform::ClassInfo* KRV_objc_getClass(const char* name) {
  return name == nullptr ? nullptr : LookUpWithPrefix(name, false);
}

const platform::ClassInfo* KRV_NSClassFromString(std::string_view name) {
  return LookUpWithPrefix(name, false);
}

const platform::ClassInfo* KRV_objc_getProtocol(const char* name) {
  return name == nullptr ? nullptr : LookUpWithPrefix(name, true);
}
