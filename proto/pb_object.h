#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/data.h"
#include "proto/pb_arena.h"

// What an element of an object array (KRVx_PBArray of value type Object) answers: messages,
// unknown field sets, strings and byte strings all sit in the same kind of array, which compares,
// hashes and prints its elements through these calls.
class PBObject {
 public:
  virtual ~PBObject() = default;

  virtual bool isEqual(const PBObject& other) const { return this == &other; }
  virtual uint64_t hash() const { return reinterpret_cast<uintptr_t>(this); }
  virtual std::string description() const = 0;
  // The name of the element's class, for error texts.
  virtual std::string className() const = 0;
};

using PBObjectPtr = std::shared_ptr<PBObject>;

// A byte string held in an object array (repeated bytes fields, length-delimited unknown values).
class PBBoxedData final : public PBObject {
 public:
  explicit PBBoxedData(platform::Data value) : value_(std::move(value)) {}
  static std::shared_ptr<PBBoxedData> make(platform::Data value) {
    return KRVx_PBMakeShared<PBBoxedData>(std::move(value));
  }

  const platform::Data& value() const { return value_; }

  bool isEqual(const PBObject& other) const override;
  uint64_t hash() const override { return value_.hash(); }
  // "<0a0b0c>": the bytes in hexadecimal, grouped by four, between angle brackets.
  std::string description() const override;
  std::string className() const override { return "PBBoxedData"; }

 private:
  platform::Data value_;
};

// A UTF-8 string held in an object array (repeated string fields).
class PBBoxedString final : public PBObject {
 public:
  explicit PBBoxedString(std::string value) : value_(std::move(value)) {}
  static std::shared_ptr<PBBoxedString> make(std::string value) {
    return KRVx_PBMakeShared<PBBoxedString>(std::move(value));
  }

  const std::string& value() const { return value_; }

  bool isEqual(const PBObject& other) const override;
  uint64_t hash() const override { return std::hash<std::string>()(value_); }
  std::string description() const override { return value_; }
  std::string className() const override { return "PBBoxedString"; }

 private:
  std::string value_;
};

// A number in an object context: the boxed elements of scalar arrays (`array`,
// `arrayWithConversion`) and the members an array is built from (`arrayWithArray`).
class PBBoxedNumber final : public PBObject {
 public:
  using Storage = std::variant<bool, int64_t, uint64_t, double>;

  explicit PBBoxedNumber(Storage value) : value_(value) {}
  static std::shared_ptr<PBBoxedNumber> make(Storage value) {
    return std::make_shared<PBBoxedNumber>(value);
  }

  const Storage& value() const { return value_; }

  // The number in each width, truncated as C conversions do; a double outside the 64-bit range
  // (or NaN) saturates instead of invoking undefined behaviour.
  int8_t charValue() const { return static_cast<int8_t>(longLongValue()); }
  int32_t intValue() const { return static_cast<int32_t>(longLongValue()); }
  uint32_t unsignedIntValue() const { return static_cast<uint32_t>(longLongValue()); }
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  double doubleValue() const;

  bool isEqual(const PBObject& other) const override;
  uint64_t hash() const override;
  std::string description() const override;
  std::string className() const override { return "PBBoxedNumber"; }

 private:
  Storage value_;
};
