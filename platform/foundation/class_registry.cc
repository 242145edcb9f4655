/*
 * Keeps the process-wide table from class names to ClassInfo records. Writers hold the
 * shared_mutex exclusively, while readers share it. Each record lives on the heap behind a
 * unique_ptr, so the pointers lookUp hands out keep their address as the map grows.
 */
#include "platform/foundation/class_registry.h"

#include <mutex>

namespace platform {

ClassRegistry& ClassRegistry::shared() {
  // Built on first use, so registrations from static initialisers in any order find it.
  static ClassRegistry* registry = new ClassRegistry();
  return *registry;
}

bool ClassRegistry::registerClass(ClassInfo info) {
  if (info.name.empty()) return false;
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto found = byName_.find(info.name);
  if (found != byName_.end()) {
    // A repeated name succeeds only with the same type and kind. The first record, with its
    // factory and metadata, is kept and the new one is dropped.
    return found->second->type == info.type && found->second->kind == info.kind;
  }
  // The key is copied out first because emplace's arguments may be evaluated in any order, and
  // moving info empties info.name.
  std::string name = info.name;
  byName_.emplace(std::move(name), std::make_unique<ClassInfo>(std::move(info)));
  return true;
}

const ClassInfo* ClassRegistry::lookUp(std::string_view name) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second.get();
}

const ClassInfo* ClassRegistry::lookUp(std::string_view name, ClassKind kind) const {
  const ClassInfo* info = lookUp(name);
  return info && info->kind == kind ? info : nullptr;
}

std::optional<std::string> ClassRegistry::nameOfType(std::type_index type) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  // A linear scan in name order; if one type is registered under several names, the first name in
  // order is returned.
  for (const auto& [name, info] : byName_) {
    if (info->type == type) return name;
  }
  return std::nullopt;
}

std::vector<std::string> ClassRegistry::registeredNames() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(byName_.size());
  for (const auto& entry : byName_) names.push_back(entry.first);
  return names;
}

}  // namespace platform
