/*
 * Implements UserDefaults as a thin layer over a UserDefaultsStore: each object turns its suite
 * name into a file path in the preferences directory, obtains its store from
 * UserDefaultsStore::forFile, and forwards reads, writes, registered defaults and synchronisation
 * to it. The standard suite sits in a process-wide slot guarded by a mutex, created on first use;
 * resetting writes it out and empties the slot. Typed getters all read through objectForKey and
 * accept only a matching type, with numbers and Booleans interchangeable for the numeric ones.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/directories.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/user_defaults_store.h"

namespace platform {
namespace {

struct StandardSlot {
  std::mutex mutex;
  std::shared_ptr<UserDefaults> defaults;
};

StandardSlot& Standard() {
  // Created on first call and never destroyed, so no exit-time destructor runs for the slot or its
  // mutex.
  static StandardSlot* slot = new StandardSlot();
  return *slot;
}

// The standard suite's object; its constructor is reserved to the class.
class StandardUserDefaults : public UserDefaults {
 public:
  // Passes standard as true, the only way past the name check that rejects kStandardSuiteName.
  StandardUserDefaults() : UserDefaults(kStandardSuiteName, true) {}
};

// Maps a suite name to "<preferences>/<name>.defaults", e.g. "Maps" to "Maps.defaults" there; an
// empty path, after a log line, when the directory cannot be had.
std::string SuiteFilePath(const std::string& suiteName) {
  std::optional<Error> error;
  std::optional<std::string> directory =
      Directories::directory(Directories::Kind::Preferences, &error);
  if (!directory) {
    LogSink::Log("UserDefaults: no preferences directory, suite \"" + suiteName +
                 "\" is kept in memory only: " + (error ? error->localizedDescription() : ""));
    return {};
  }
  return *Directories::childPath(*directory, suiteName + ".defaults");
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  StandardSlot& slot = Standard();
  std::lock_guard<std::mutex> lock(slot.mutex);
  // The lock makes concurrent first calls create a single object.
  if (!slot.defaults) slot.defaults = std::make_shared<StandardUserDefaults>();
  return slot.defaults;
}

void UserDefaults::resetStandardUserDefaults() {
  StandardSlot& slot = Standard();
  std::lock_guard<std::mutex> lock(slot.mutex);
  // Writes out before dropping, so a change whose earlier write failed gets another try; callers
  // still holding the old pointer keep a working object.
  if (slot.defaults) slot.defaults->synchronize();
  slot.defaults.reset();
}

UserDefaults::UserDefaults(std::string_view suiteName)
    : UserDefaults(std::string(suiteName), false) {}

UserDefaults::UserDefaults(std::string suiteName, bool standard)
    : suiteName_(std::move(suiteName)) {
  // Only named suites are checked, which lets the standard suite use its reserved name.
  if (!standard && (!Directories::isConfinedName(suiteName_) || suiteName_ == kStandardSuiteName)) {
    throw Exception(kInvalidArgumentException,
                    "Invalid user defaults suite name \"" + suiteName_ + "\"");
  }
  // The store is obtained only after the name passed, so a rejected name never reaches the file
  // system.
  store_ = UserDefaultsStore::forFile(SuiteFilePath(suiteName_), suiteName_);
}

UserDefaults::~UserDefaults() = default;

std::string UserDefaults::filePath() const { return store_->path(); }

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
  return store_->get(key);
}

void UserDefaults::setObject(std::string_view key, const Value& value) {
  // A null Value removes the key, the same as removeObjectForKey.
  if (value.isNull()) {
    store_->set(key, std::nullopt);
  } else {
    store_->set(key, value);
  }
}

void UserDefaults::removeObjectForKey(std::string_view key) { store_->set(key, std::nullopt); }

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value || !value->isString()) return std::nullopt;
  return *value->asString();
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value || !value->isData()) return std::nullopt;
  return *value->asData();
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value || !value->isArray()) return std::nullopt;
  return *value->asArray();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value || !value->isDictionary()) return std::nullopt;
  return *value->asDictionary();
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  // A stored true reads as 1, while a string such as "12" or a missing key reads as 0.
  return value && (value->isNumber() || value->isBool()) ? value->intValue() : 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  return value && (value->isNumber() || value->isBool()) ? value->doubleValue() : 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
  std::optional<Value> value = objectForKey(key);
  // False unless the value is a number or a Boolean whose boolValue is true.
  return value && (value->isNumber() || value->isBool()) && value->boolValue();
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
  store_->set(key, Value(value));
}

void UserDefaults::setData(std::string_view key, const Data& value) {
  store_->set(key, Value(value));
}

void UserDefaults::setInteger(std::string_view key, int64_t value) {
  store_->set(key, Value(value));
}

void UserDefaults::setDouble(std::string_view key, double value) { store_->set(key, Value(value)); }

void UserDefaults::setBool(std::string_view key, bool value) { store_->set(key, Value(value)); }

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
  store_->registerDefaults(defaults);
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const { return store_->snapshot(); }

bool UserDefaults::synchronize() { return store_->synchronize(); }

}  // namespace platform
