/*
 * Maps each containing message descriptor to its extensions by field number. Adding an extension,
 * or every entry of another registry, overwrites an entry with the same type and number, and a
 * lookup returns null on a miss.
 */
#include "proto/pb_extension_registry.h"

#include "proto/pb_extension_field.h"

void KRVx_PBExtensionRegistry::addExtension(const KRVx_PBExtensionField* extension) {
  if (extension == nullptr) return;
  map_[extension->containingType()][extension->fieldNumber()] = extension;
}

void KRVx_PBExtensionRegistry::addExtensions(const KRVx_PBExtensionRegistry* other) {
  if (other == nullptr) return;
  for (const auto& [type, extensions] : other->map_) {
    for (const auto& [number, extension] : extensions) map_[type][number] = extension;
  }
}

const KRVx_PBExtensionField* KRVx_PBExtensionRegistry::getExtension(
    const KRVx_PBDescriptor* containingType, int32_t fieldNumber) const {
  // find is used so that a lookup of an unknown type never inserts an empty inner map.
  auto type = map_.find(containingType);
  if (type == map_.end()) return nullptr;
  auto found = type->second.find(fieldNumber);
  return found == type->second.end() ? nullptr : found->second;
}
