#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/data.h"

namespace platform {

struct Error;

// A property-list value: null, Boolean, 64-bit integer, double, UTF-8 string, data, array or
// dictionary (keys kept in order). Values compare, order and hash by content, so they can key
// maps and sets. Types are never mixed in comparisons: the integer 1, the double 1.0 and true
// are three different values, which keeps equality and hashing consistent.
class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, Data, Array, Dictionary };

  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value, std::less<>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : storage_(value) {}
  // Unsigned integers beyond the int64 range become doubles rather than wrapping negative.
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      if (value > static_cast<T>(INT64_MAX)) {
        storage_ = static_cast<double>(value);
        return;
      }
    }
    storage_ = static_cast<int64_t>(value);
  }
  Value(double value) : storage_(value) {}
  Value(const char* value) : storage_(std::string(value)) {}
  Value(std::string value) : storage_(std::move(value)) {}
  Value(std::string_view value) : storage_(std::string(value)) {}
  Value(platform::Data value) : storage_(std::move(value)) {}
  Value(Array value) : storage_(std::move(value)) {}
  Value(Dictionary value) : storage_(std::move(value)) {}

  Type type() const { return static_cast<Type>(storage_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInt() const { return type() == Type::Int; }
  bool isDouble() const { return type() == Type::Double; }
  // Int or Double.
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }

  // Typed reads with a fallback for any other type. Numbers convert into each other (a double
  // is truncated toward zero, and the fallback is used when it does not fit in 64 bits); a
  // Boolean reads as 0 or 1 and a non-zero number reads as true, as settings files expect.
  bool boolValue(bool fallback = false) const;
  int64_t intValue(int64_t fallback = 0) const;
  double doubleValue(double fallback = 0) const;
  std::string stringValue(std::string_view fallback = {}) const;

  // Pointers to the held value, or null when the type differs.
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const platform::Data* asData() const { return std::get_if<platform::Data>(&storage_); }
  const Array* asArray() const { return std::get_if<Array>(&storage_); }
  Array* asArray() { return std::get_if<Array>(&storage_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&storage_); }

  // Number of elements of an array or entries of a dictionary; 0 for other types.
  size_t size() const;

  // Dictionary look-up: null when this is not a dictionary or the key is missing.
  const Value* find(std::string_view key) const;
  // Dictionary look-up that yields a null value when absent.
  const Value& operator[](std::string_view key) const;
  // Sets a dictionary entry; a null value becomes an empty dictionary first. Raises
  // "NSInvalidArgumentException" for any other type.
  void set(std::string key, Value value);
  // Removes a dictionary entry; returns whether it was there.
  bool erase(std::string_view key);

  // Array element; raises "NSRangeException" past the end or when this is not an array.
  const Value& at(size_t index) const;
  // Appends to an array; a null value becomes an empty array first. Raises
  // "NSInvalidArgumentException" for any other type.
  void append(Value value);

  bool operator==(const Value& other) const { return compare(other) == 0; }
  std::strong_ordering operator<=>(const Value& other) const;
  size_t hash() const;

  // JSON text. Data is written as its standard base64 text (it reads back as a string, since
  // JSON has no byte type). Fails with an error, writing nothing, for numbers JSON cannot hold
  // (NaN, infinities) and for strings that are not valid UTF-8.
  std::optional<std::string> toJSON(bool pretty = false,
                                    std::optional<Error>* error = nullptr) const;

  // Parses JSON text. Integers that fit in 64 bits become Int, other numbers Double. Invalid
  // text, invalid UTF-8 and nesting deeper than kMaxJSONDepth fail with an error; nothing is
  // thrown.
  static std::optional<Value> fromJSON(std::string_view text,
                                       std::optional<Error>* error = nullptr);
  static std::optional<Value> fromJSON(const platform::Data& data,
                                       std::optional<Error>* error = nullptr);

  static constexpr int kMaxJSONDepth = 512;
  // Domain of the errors of toJSON and fromJSON.
  static constexpr const char kJSONErrorDomain[] = "platform.JSON";

  // A short text for logs and test failures (JSON-like, data as <hex>).
  std::string debugDescription() const;

 private:
  int compare(const Value& other) const;

  std::variant<std::monostate, bool, int64_t, double, std::string, platform::Data, Array,
               Dictionary>
      storage_;
};

}  // namespace platform

template <>
struct std::hash<platform::Value> {
  size_t operator()(const platform::Value& value) const { return value.hash(); }
};
