/*
 * Keeps each defaults suite's values in memory and mirrors them to a private file in a tagged
 * binary format. forFile hands out one shared store per file path, or per suite name when the path
 * is empty, from a process-wide table of weak pointers, and loads the file once when it creates a
 * store. get, set, registerDefaults, snapshot and synchronize each take the store's mutex. set
 * rewrites the whole file through saveLocked, and dirty_ records whether the file lags behind
 * memory. Encode and Reader are the two halves of the format: big-endian 64-bit numbers,
 * length-prefixed bytes and one tag byte per value.
 */
#include "platform/foundation/user_defaults_store.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/log_sink.h"

namespace platform {
namespace {

// Written before the encoded dictionary; decode refuses any input that does not start with it, so
// a file of another kind is discarded rather than misread.
constexpr std::string_view kMagic = "KRVDefaults1\n";
// Defaults are small; a larger file is not one of ours and is not read into memory.
constexpr size_t kMaxFileBytes = 16u * 1024 * 1024;
// Deepest nesting Reader::value accepts, with the root at depth 0; a file nested past it fails to
// decode as a whole instead of recursing further.
constexpr int kMaxDepth = 256;

// One byte before each value tells its kind; these numbers are stored on disk, so reordering or
// inserting members changes the meaning of existing files.
enum Tag : uint8_t { kNull, kFalse, kTrue, kInt, kDouble, kString, kData, kArray, kDictionary };

// Writes the eight bytes most significant first, so 0x0102 is stored as six zero bytes, then 01,
// then 02, whatever the host's byte order.
void PutU64(MutableData& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.append(static_cast<uint8_t>(value >> shift));
}

// A length followed by the raw bytes with no terminator, so embedded zero bytes survive.
void PutBytes(MutableData& out, std::string_view bytes) {
  PutU64(out, bytes.size());
  out.append(bytes);
}

// Recursive; arrays and dictionaries write their element count first so Reader knows how many
// values follow. Dictionary keys come out in the map's sorted order, so equal dictionaries always
// produce identical bytes.
void Encode(MutableData& out, const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      out.append(uint8_t{kNull});
      break;
    case Value::Type::Bool:
      out.append(uint8_t{value.boolValue() ? kTrue : kFalse});
      break;
    case Value::Type::Int:
      out.append(uint8_t{kInt});
      // A negative integer goes through its two's-complement bit pattern, e.g. -1 becomes eight
      // 0xff bytes, and Reader casts it back to int64_t.
      PutU64(out, static_cast<uint64_t>(value.intValue()));
      break;
    case Value::Type::Double:
      out.append(uint8_t{kDouble});
      // The raw bits are kept, so -0.0 and any NaN payload read back exactly.
      PutU64(out, std::bit_cast<uint64_t>(value.doubleValue()));
      break;
    case Value::Type::String:
      out.append(uint8_t{kString});
      PutBytes(out, *value.asString());
      break;
    case Value::Type::Data:
      out.append(uint8_t{kData});
      PutBytes(out, value.asData()->stringView());
      break;
    case Value::Type::Array:
      out.append(uint8_t{kArray});
      PutU64(out, value.asArray()->size());
      for (const Value& element : *value.asArray()) Encode(out, element);
      break;
    case Value::Type::Dictionary:
      out.append(uint8_t{kDictionary});
      PutU64(out, value.asDictionary()->size());
      for (const auto& [key, element] : *value.asDictionary()) {
        PutBytes(out, key);
        Encode(out, element);
      }
      break;
  }
}

// Reads what Encode wrote; every length and count is checked against the bytes that are left.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  bool atEnd() const { return rest_.empty(); }

  std::optional<uint64_t> u64() {
    // Fewer than eight bytes left fails without consuming anything.
    if (rest_.size() < 8) return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<uint8_t>(rest_[i]);
    rest_.remove_prefix(8);
    return value;
  }

  std::optional<std::string_view> bytes() {
    std::optional<uint64_t> length = u64();
    // Checking the length against what is left keeps substr from being asked for bytes that are
    // not there.
    if (!length || *length > rest_.size()) return std::nullopt;
    std::string_view result = rest_.substr(0, *length);
    rest_.remove_prefix(*length);
    return result;
  }

  std::optional<Value> value(int depth) {
    // Empty input here means a tag was expected but the bytes ran out, as in a truncated file.
    if (depth > kMaxDepth || rest_.empty()) return std::nullopt;
    uint8_t tag = static_cast<uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    switch (tag) {
      case kNull:
        return Value();
      case kFalse:
        return Value(false);
      case kTrue:
        return Value(true);
      case kInt:
        if (std::optional<uint64_t> raw = u64()) return Value(static_cast<int64_t>(*raw));
        return std::nullopt;
      case kDouble:
        if (std::optional<uint64_t> raw = u64()) return Value(std::bit_cast<double>(*raw));
        return std::nullopt;
      case kString:
        if (std::optional<std::string_view> text = bytes()) return Value(std::string(*text));
        return std::nullopt;
      case kData:
        if (std::optional<std::string_view> raw = bytes()) {
          return Value(Data(raw->data(), raw->size()));
        }
        return std::nullopt;
      case kArray: {
        std::optional<uint64_t> count = u64();
        // Each element takes at least one byte, which bounds the count before reserving.
        if (!count || *count > rest_.size()) return std::nullopt;
        Value::Array array;
        array.reserve(*count);
        for (uint64_t i = 0; i < *count; ++i) {
          std::optional<Value> element = value(depth + 1);
          if (!element) return std::nullopt;
          array.push_back(std::move(*element));
        }
        return Value(std::move(array));
      }
      case kDictionary: {
        std::optional<Value::Dictionary> entries = dictionary(depth);
        if (!entries) return std::nullopt;
        return Value(std::move(*entries));
      }
      // Any tag byte outside the enum makes the whole decode fail.
      default:
        return std::nullopt;
    }
  }

  std::optional<Value::Dictionary> dictionary(int depth) {
    std::optional<uint64_t> count = u64();
    // Every entry needs at least a key length and a tag, so a count above the remaining bytes
    // cannot be satisfied and is refused before the loop.
    if (!count || *count > rest_.size()) return std::nullopt;
    Value::Dictionary entries;
    for (uint64_t i = 0; i < *count; ++i) {
      std::optional<std::string_view> key = bytes();
      if (!key) return std::nullopt;
      std::optional<Value> element = value(depth + 1);
      if (!element) return std::nullopt;
      // A repeated key in the file is not an error: the later entry replaces the earlier one.
      entries.insert_or_assign(std::string(*key), std::move(*element));
    }
    return entries;
  }

 private:
  std::string_view rest_;
};

// Whether two values are written as the same bytes: Value's equality holds 0.0 and -0.0 (and
// NaNs of any payload) equal, which the file tells apart.
bool SameEncoding(const Value& a, const Value& b) {
  // Cheap rejection first; only values Value calls equal are encoded and compared byte by byte,
  // e.g. 0.0 against -0.0 passes here and fails on the bytes.
  if (a != b) return false;
  MutableData first, second;
  Encode(first, a);
  Encode(second, b);
  return first.take() == second.take();
}

struct StoreTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<UserDefaultsStore>> stores;
};

StoreTable& Stores() {
  // Allocated once and never deleted, so the table stays usable from code that runs during static
  // destruction.
  static StoreTable* table = new StoreTable();
  return *table;
}

}  // namespace

Data UserDefaultsStore::encode(const Value::Dictionary& values) {
  MutableData out;
  out.append(kMagic);
  Encode(out, Value(values));
  return out.take();
}

std::optional<Value::Dictionary> UserDefaultsStore::decode(const Data& bytes) {
  std::string_view text = bytes.stringView();
  if (!text.starts_with(kMagic)) return std::nullopt;
  Reader reader(text.substr(kMagic.size()));
  std::optional<Value> root = reader.value(0);
  if (!root || !root->isDictionary() || !reader.atEnd()) return std::nullopt;
  return std::move(*root->asDictionary());
}

std::shared_ptr<UserDefaultsStore> UserDefaultsStore::forFile(const std::string& path,
                                                              const std::string& suiteName) {
  // The prefixes keep an in-memory suite whose name looks like a path apart from a file store with
  // the same text.
  std::string key = path.empty() ? "memory:" + suiteName : "file:" + path;
  StoreTable& table = Stores();
  std::lock_guard<std::mutex> lock(table.mutex);
  // operator[] inserts an empty weak pointer for a new key; lock() on it yields null, so the store
  // is created below.
  if (std::shared_ptr<UserDefaultsStore> existing = table.stores[key].lock()) return existing;
  // Drops entries whose stores have all been released, including the empty one just inserted, so
  // the map does not keep every suite ever opened.
  std::erase_if(table.stores, [](const auto& entry) { return entry.second.expired(); });
  auto store = std::make_shared<UserDefaultsStore>(path, suiteName);
  // Loaded under the table lock and before the store is published, so no other caller can obtain
  // it half-filled.
  store->load();
  table.stores[key] = store;
  return store;
}

UserDefaultsStore::UserDefaultsStore(std::string path, std::string suiteName)
    : path_(std::move(path)), suiteName_(std::move(suiteName)) {}

void UserDefaultsStore::load() {
  if (path_.empty()) return;
  std::optional<Error> error;
  std::optional<Data> bytes = FileUtil::readRegularFile(path_, &error, kMaxFileBytes);
  if (!bytes) {
    // A missing file is the normal first start and stays silent; any other read error is logged.
    // The store starts empty in both cases.
    if (error && error->code != ENOENT) {
      LogSink::Log("UserDefaults: discarding unreadable defaults of suite \"" + suiteName_ +
                   "\": " + error->localizedDescription());
    }
    return;
  }
  std::optional<Value::Dictionary> values = decode(*bytes);
  // A corrupt file leaves values_ empty; the next set overwrites it with a valid file.
  if (!values) {
    LogSink::Log("UserDefaults: discarding corrupt defaults file of suite \"" + suiteName_ +
                 "\" at " + path_);
    return;
  }
  values_ = std::move(*values);
  // A file left readable by others (copied in, or older) is closed again.
  Directories::protectFile(path_);
}

// Caller must hold mutex_. Rewrites the whole file from values_; on failure dirty_ stays set, so
// synchronize and the next set try again. An in-memory store reports false without touching
// dirty_.
bool UserDefaultsStore::saveLocked() {
  if (path_.empty()) return false;
  if (std::optional<Error> error = AtomicFile::write(path_, encode(values_), 0600)) {
    dirty_ = true;
    LogSink::Log("UserDefaults: cannot save suite \"" + suiteName_ +
                 "\": " + error->localizedDescription());
    return false;
  }
  dirty_ = false;
  return true;
}

// Stored values win over registered ones; registered defaults only answer reads and are never
// written to the file.
std::optional<Value> UserDefaultsStore::get(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found != values_.end()) return found->second;
  found = registered_.find(key);
  if (found != registered_.end()) return found->second;
  return std::nullopt;
}

void UserDefaultsStore::set(std::string_view key, std::optional<Value> value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (value) {
    auto found = values_.find(key);
    // A value the file already holds, to the bit, is not written again: every start sets the
    // versions it runs, and each write waits for the disk twice (the file and its folder).
    if (found != values_.end() && !dirty_ && SameEncoding(found->second, *value)) return;
    values_.insert_or_assign(std::string(key), std::move(*value));
  } else {
    auto found = values_.find(key);
    // Removing an absent key changes nothing and skips the write.
    if (found == values_.end()) return;
    values_.erase(found);
  }
  // Runs for every change; a failed write is logged and remembered in dirty_, while the new value
  // stays in memory.
  saveLocked();
}

void UserDefaultsStore::registerDefaults(const Value::Dictionary& defaults) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

Value::Dictionary UserDefaultsStore::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Value::Dictionary all = values_;
  // emplace leaves existing keys alone, so a stored value hides the registered one of the same
  // key.
  for (const auto& [key, value] : registered_) all.emplace(key, value);
  return all;
}

bool UserDefaultsStore::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty()) return false;
  // Up to date when nothing is pending; otherwise the result of a fresh write.
  return !dirty_ || saveLocked();
}

}  // namespace platform
