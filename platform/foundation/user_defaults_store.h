#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

namespace platform {

// The shared state of one defaults suite: its values in memory and the file they are kept in.
// There is one store per file in the process; UserDefaults objects of the same suite share it.
class UserDefaultsStore {
 public:
  // The store of the file at path (loaded on first use). An empty path gives a store that is
  // kept in memory only, shared by name.
  static std::shared_ptr<UserDefaultsStore> forFile(const std::string& path,
                                                    const std::string& suiteName);

  UserDefaultsStore(std::string path, std::string suiteName);

  const std::string& path() const { return path_; }

  std::optional<Value> get(std::string_view key) const;
  // Stores (or, for nullopt, removes) a value and writes the file through.
  void set(std::string_view key, std::optional<Value> value);
  void registerDefaults(const Value::Dictionary& defaults);
  Value::Dictionary snapshot() const;
  // Writes the file again when the last write failed; answers whether it is up to date.
  bool synchronize();

  // The file format: a magic line, then the dictionary as tagged binary values.
  static Data encode(const Value::Dictionary& values);
  static std::optional<Value::Dictionary> decode(const Data& bytes);

 private:
  void load();
  bool saveLocked();

  const std::string path_;
  const std::string suiteName_;
  mutable std::mutex mutex_;
  Value::Dictionary values_;
  Value::Dictionary registered_;
  bool dirty_ = false;
};

}  // namespace platform
