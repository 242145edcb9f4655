#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class View;

// Values that code outside a view class keeps on a view under a key of its own, for the life
// of the view: a kit's bookkeeping on views it did not make (an overlay's level, the keyboard
// manager of a scroll view). The table holds the views weakly; a value lives until it is
// replaced, cleared or its view goes. Main thread only.
class AssociatedValues {
 public:
  // An empty value clears the key.
  static void set(const View& view, std::string_view key, std::any value);
  // Empty when the key has no value on the view.
  static std::any get(const View& view, std::string_view key);
  // The value as a T, or null when there is none or it is of another type.
  template <typename T>
  static std::shared_ptr<T> getObject(const View& view, std::string_view key) {
    std::any value = get(view, key);
    auto* object = std::any_cast<std::shared_ptr<T>>(&value);
    return object ? *object : nullptr;
  }
};

}  // namespace platform
