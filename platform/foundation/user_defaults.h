#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

namespace platform {

class UserDefaultsStore;

// Persistent settings of the application: the standard suite and named suites of key/value
// pairs. Each suite is one file, mode 0600, in the private preferences directory; every change
// is written through at once by an atomic replace, so a crash loses nothing that a setter
// returned from, and a half-written file never replaces a good one. A file that cannot be read
// is logged and discarded, and the suite starts empty.
//
// All objects of one suite share one store, so two of them never overwrite each other's
// changes. Safe to use from any thread.
class UserDefaults {
 public:
  // The file name of the standard suite; no named suite may take it.
  static constexpr const char kStandardSuiteName[] = "StandardUserDefaults";

  // The application's standard suite, shared by the process.
  static std::shared_ptr<UserDefaults> standard();
  // Writes the standard suite out and drops the shared object; the next standard() reads the
  // file again (and follows a changed directory root).
  static void resetStandardUserDefaults();

  // A named suite. The name is one file-name component: an empty name, "." or "..", a name with
  // "/" or a zero byte, or the standard suite's name raises "NSInvalidArgumentException".
  explicit UserDefaults(std::string_view suiteName);
  virtual ~UserDefaults();

  const std::string& suiteName() const { return suiteName_; }
  // The file the suite is kept in; empty when no preferences directory could be made (then
  // nothing persists beyond the process, and each failed write is logged).
  std::string filePath() const;

  // The stored value, else the registered default, else nullopt.
  std::optional<Value> objectForKey(std::string_view key) const;
  // Stores value; a null value removes the key.
  void setObject(std::string_view key, const Value& value);
  void removeObjectForKey(std::string_view key);

  // Typed reads: nullopt (or the numeric fallback 0 / false) when missing or of another type.
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<Data> dataForKey(std::string_view key) const;
  std::optional<Value::Array> arrayForKey(std::string_view key) const;
  std::optional<Value::Dictionary> dictionaryForKey(std::string_view key) const;
  // Numbers and Booleans convert into each other; strings such as "12" or "true" do not.
  int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;

  void setString(std::string_view key, std::string_view value);
  void setData(std::string_view key, const Data& value);
  void setInteger(std::string_view key, int64_t value);
  void setDouble(std::string_view key, double value);
  void setBool(std::string_view key, bool value);

  // Defaults answered for keys that have no stored value. Kept in memory only.
  void registerDefaults(const Value::Dictionary& defaults);

  // Every stored value, then the registered defaults for keys without one.
  Value::Dictionary dictionaryRepresentation() const;

  // Writes the suite out when an earlier write failed. Answers whether the file now holds every
  // change.
  bool synchronize();

 protected:
  UserDefaults(std::string suiteName, bool standard);

 private:
  std::string suiteName_;
  std::shared_ptr<UserDefaultsStore> store_;
};

}  // namespace platform
