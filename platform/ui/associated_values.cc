#include "platform/ui/associated_values.h"

#include <map>
#include <utility>

#include "platform/ui/view.h"

namespace platform {
namespace {

using Keyed = std::map<std::string, std::any, std::less<>>;
// Keyed by the view's control block, which outlives the view while the entry stands, so a new
// view at a dead one's address never finds its values.
using ValueTable = std::map<std::weak_ptr<const View>, Keyed, std::owner_less<>>;

ValueTable& SharedTable() {
  static ValueTable* table = new ValueTable();
  return *table;
}

void DropDeadViews(ValueTable& table) {
  for (auto it = table.begin(); it != table.end();) {
    it = it->first.expired() ? table.erase(it) : std::next(it);
  }
}

}  // namespace

void AssociatedValues::set(const View& view, std::string_view key, std::any value) {
  ValueTable& table = SharedTable();
  DropDeadViews(table);
  std::weak_ptr<const View> owner = view.weak_from_this();
  if (owner.expired()) return;
  // Replaced values are destroyed after the table is consistent again: their destructors may
  // come back to the table.
  std::any old;
  if (!value.has_value()) {
    auto it = table.find(owner);
    if (it == table.end()) return;
    auto found = it->second.find(key);
    if (found == it->second.end()) return;
    old = std::move(found->second);
    it->second.erase(found);
    if (it->second.empty()) table.erase(it);
    return;
  }
  std::any& slot = table[owner][std::string(key)];
  old = std::exchange(slot, std::move(value));
}

std::any AssociatedValues::get(const View& view, std::string_view key) {
  const ValueTable& table = SharedTable();
  auto it = table.find(view.weak_from_this());
  if (it == table.end()) return {};
  auto found = it->second.find(key);
  return found == it->second.end() ? std::any() : found->second;
}

}  // namespace platform
