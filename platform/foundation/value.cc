/*
 * Implements Value's typed reads, container helpers, ordering and hashing over a variant whose
 * alternative index matches the Type enum. compare is the one ordering behind ==, <=> and use as a
 * map key: it orders first by type, then by content, recursing into arrays and dictionaries. hash
 * follows the same equalities, so values that compare equal hash alike, including every NaN and
 * both zeros.
 */
#include "platform/foundation/value.h"

#include <cmath>
#include <functional>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// Doubles need a total order for maps and sets: NaN equals NaN and sorts after every number,
// and -0.0 equals 0.0 (they hash alike as well).
int CompareDoubles(double a, double b) {
  bool aNaN = std::isnan(a), bNaN = std::isnan(b);
  if (aNaN || bNaN) return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename T>
int Compare3(const T& a, const T& b) {
  // Maps any three-way result to -1, 0 or 1 so callers can test it as an int.
  auto order = a <=> b;
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

size_t Mix(size_t seed, size_t value) {
  // Folds one hash into a running seed; the result depends on the order of calls, so element order
  // is part of a container's hash.
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

const Value& NullValue() {
  // Allocated once and never freed, so the reference operator[] returns for a missing key stays
  // valid for the life of the process.
  static const Value* null = new Value();
  return *null;
}

// Bounds that a double must lie strictly inside to convert to int64_t without overflow.
constexpr double kInt64Upper = 9223372036854775808.0;  // 2^63
constexpr double kInt64Lower = -9223372036854775808.0;

}  // namespace

bool Value::boolValue(bool fallback) const {
  switch (type()) {
    case Type::Bool:
      return std::get<bool>(storage_);
    case Type::Int:
      return std::get<int64_t>(storage_) != 0;
    case Type::Double:
      // Any non-zero double, NaN included, reads as true.
      return std::get<double>(storage_) != 0;
    default:
      return fallback;
  }
}

int64_t Value::intValue(int64_t fallback) const {
  switch (type()) {
    case Type::Bool:
      return std::get<bool>(storage_) ? 1 : 0;
    case Type::Int:
      return std::get<int64_t>(storage_);
    case Type::Double: {
      // Truncates toward zero before the range check: 2.9 gives 2 and -2.9 gives -2.
      double d = std::trunc(std::get<double>(storage_));
      // Converting an out-of-range double is undefined behaviour; NaN fails both tests.
      if (d >= kInt64Lower && d < kInt64Upper) return static_cast<int64_t>(d);
      return fallback;
    }
    default:
      return fallback;
  }
}

double Value::doubleValue(double fallback) const {
  switch (type()) {
    case Type::Bool:
      return std::get<bool>(storage_) ? 1 : 0;
    case Type::Int:
      return static_cast<double>(std::get<int64_t>(storage_));
    case Type::Double:
      return std::get<double>(storage_);
    default:
      return fallback;
  }
}

std::string Value::stringValue(std::string_view fallback) const {
  if (const std::string* s = asString()) return *s;
  return std::string(fallback);
}

size_t Value::size() const {
  if (const Array* array = asArray()) return array->size();
  if (const Dictionary* dictionary = asDictionary()) return dictionary->size();
  return 0;
}

const Value* Value::find(std::string_view key) const {
  const Dictionary* dictionary = asDictionary();
  if (!dictionary) return nullptr;
  auto it = dictionary->find(key);
  return it == dictionary->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const {
  const Value* value = find(key);
  return value ? *value : NullValue();
}

void Value::set(std::string key, Value value) {
  // Lets set build a dictionary on a default-constructed Value, e.g. Value v; v.set("a", 1) yields
  // {"a": 1}.
  if (isNull()) storage_ = Dictionary();
  Dictionary* dictionary = asDictionary();
  if (!dictionary) {
    throw Exception(kInvalidArgumentException, "set(key, value) sent to a non-dictionary value");
  }
  (*dictionary)[std::move(key)] = std::move(value);
}

bool Value::erase(std::string_view key) {
  Dictionary* dictionary = asDictionary();
  if (!dictionary) return false;
  auto it = dictionary->find(key);
  // A missing key removes nothing and reports false.
  if (it == dictionary->end()) return false;
  dictionary->erase(it);
  return true;
}

const Value& Value::at(size_t index) const {
  const Array* array = asArray();
  if (!array) throw Exception(kRangeException, "at(index) sent to a non-array value");
  if (index >= array->size()) {
    throw Exception(kRangeException, "index " + std::to_string(index) + " beyond bounds [0 .. " +
                                         std::to_string(array->size()) + ")");
  }
  return (*array)[index];
}

void Value::append(Value value) {
  if (isNull()) storage_ = Array();
  Array* array = asArray();
  if (!array) throw Exception(kInvalidArgumentException, "append() sent to a non-array value");
  array->push_back(std::move(value));
}

int Value::compare(const Value& other) const {
  // Different types order by variant index, which follows the Type enum: Null, Bool, Int, Double
  // and so on. So Value(1) sorts before Value(1.0) and never equals it.
  if (storage_.index() != other.storage_.index()) {
    return storage_.index() < other.storage_.index() ? -1 : 1;
  }
  switch (type()) {
    case Type::Null:
      return 0;
    case Type::Bool:
      return Compare3(std::get<bool>(storage_), std::get<bool>(other.storage_));
    case Type::Int:
      return Compare3(std::get<int64_t>(storage_), std::get<int64_t>(other.storage_));
    case Type::Double:
      return CompareDoubles(std::get<double>(storage_), std::get<double>(other.storage_));
    case Type::String:
      return Compare3(std::get<std::string>(storage_), std::get<std::string>(other.storage_));
    case Type::Data:
      return Compare3(std::get<platform::Data>(storage_), std::get<platform::Data>(other.storage_));
    case Type::Array: {
      const Array& a = std::get<Array>(storage_);
      const Array& b = std::get<Array>(other.storage_);
      // Lexicographic: the first differing element decides, otherwise the shorter array sorts
      // first, e.g. [1] before [1, 0].
      for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (int c = a[i].compare(b[i])) return c;
      }
      return Compare3(a.size(), b.size());
    }
    case Type::Dictionary: {
      const Dictionary& a = std::get<Dictionary>(storage_);
      const Dictionary& b = std::get<Dictionary>(other.storage_);
      auto ia = a.begin(), ib = b.begin();
      // Both maps iterate in sorted key order, so entries are compared pairwise, key first, then
      // value.
      for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        if (int c = Compare3(ia->first, ib->first)) return c;
        if (int c = ia->second.compare(ib->second)) return c;
      }
      return Compare3(a.size(), b.size());
    }
  }
  return 0;
}

std::strong_ordering Value::operator<=>(const Value& other) const {
  int c = compare(other);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

size_t Value::hash() const {
  // Seeding with the variant index mixes the type into every hash, matching compare's rule that
  // different types are never equal.
  size_t seed = storage_.index();
  switch (type()) {
    case Type::Null:
      return seed;
    case Type::Bool:
      return Mix(seed, std::get<bool>(storage_) ? 1 : 0);
    case Type::Int:
      return Mix(seed, std::hash<int64_t>()(std::get<int64_t>(storage_)));
    case Type::Double: {
      double d = std::get<double>(storage_);
      // All NaNs compare equal in CompareDoubles, so they share one hash whatever their payload.
      if (std::isnan(d)) return Mix(seed, 0x7ff8);
      if (d == 0) d = 0;  // -0.0 and 0.0 are equal, so they must hash alike.
      return Mix(seed, std::hash<double>()(d));
    }
    case Type::String:
      return Mix(seed, std::hash<std::string>()(std::get<std::string>(storage_)));
    case Type::Data:
      return Mix(seed, std::get<platform::Data>(storage_).hash());
    case Type::Array:
      for (const Value& element : std::get<Array>(storage_)) seed = Mix(seed, element.hash());
      return seed;
    case Type::Dictionary:
      for (const auto& [key, element] : std::get<Dictionary>(storage_)) {
        // Keys and values are mixed in sorted key order, the same pairwise walk that compare uses.
        seed = Mix(Mix(seed, std::hash<std::string>()(key)), element.hash());
      }
      return seed;
  }
  return seed;
}

}  // namespace platform
