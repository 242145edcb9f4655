// JSON reading and writing of platform::Value through nlohmann-json. Nothing thrown by the JSON
// library leaves this file: failures become errors in the platform.JSON domain.
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/foundation/error.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace platform {
namespace {

using json = nlohmann::json;

enum JSONErrorCode : int64_t {
  kJSONSyntaxError = 1,
  kJSONTooDeep = 2,
  kJSONInvalidNumber = 3,
  kJSONInvalidString = 4,
};

// error may be null; the failure is then reported only by the false or empty return.
void Fail(std::optional<Error>* error, JSONErrorCode code, std::string description) {
  if (error) *error = Error::withDescription(Value::kJSONErrorDomain, code, std::move(description));
}

// "<what> nested deeper than <limit>", appended a part at a time: GCC 12 warns falsely about a
// literal added to a temporary string.
std::string TooDeep(const char* what) {
  std::string description = what;
  description += " nested deeper than ";
  description += std::to_string(Value::kMaxJSONDepth);
  return description;
}

// Returns false with *error set when the value cannot be written.
bool ToJSON(const Value& value, int depth, json* out, std::optional<Error>* error) {
  // The root is at depth 0 and each container adds 1, so an element at depth kMaxJSONDepth+1 fails
  // before anything is written for it.
  if (depth > Value::kMaxJSONDepth) {
    Fail(error, kJSONTooDeep, TooDeep("value"));
    return false;
  }
  switch (value.type()) {
    case Value::Type::Null:
      *out = nullptr;
      return true;
    case Value::Type::Bool:
      *out = value.boolValue();
      return true;
    case Value::Type::Int:
      *out = value.intValue();
      return true;
    case Value::Type::Double: {
      double d = value.doubleValue();
      // NaN and the infinities have no JSON form.
      if (!std::isfinite(d)) {
        Fail(error, kJSONInvalidNumber, "JSON cannot hold " + FormatDouble(d));
        return false;
      }
      *out = d;
      return true;
    }
    case Value::Type::String:
      // Checked before dump, so bad UTF-8 gives a specific error rather than an exception from the
      // library.
      if (!IsValidUTF8(*value.asString())) {
        Fail(error, kJSONInvalidString, "string is not valid UTF-8");
        return false;
      }
      *out = *value.asString();
      return true;
    // Data is written as base64 text, so reading it back yields a String, not Data.
    case Value::Type::Data:
      *out = value.asData()->base64String();
      return true;
    case Value::Type::Array: {
      *out = json::array();
      for (const Value& element : *value.asArray()) {
        json item;
        // The first failure stops the whole write; the partly built document is discarded by the
        // caller.
        if (!ToJSON(element, depth + 1, &item, error)) return false;
        out->push_back(std::move(item));
      }
      return true;
    }
    case Value::Type::Dictionary: {
      *out = json::object();
      for (const auto& [key, element] : *value.asDictionary()) {
        if (!IsValidUTF8(key)) {
          Fail(error, kJSONInvalidString, "dictionary key is not valid UTF-8");
          return false;
        }
        json item;
        if (!ToJSON(element, depth + 1, &item, error)) return false;
        (*out)[key] = std::move(item);
      }
      return true;
    }
  }
  // Reached only for a type outside the cases above; it returns false without setting an error.
  return false;
}

bool FromJSON(const json& in, int depth, Value* out, std::optional<Error>* error) {
  if (depth > Value::kMaxJSONDepth) {
    Fail(error, kJSONTooDeep, TooDeep("JSON"));
    return false;
  }
  switch (in.type()) {
    case json::value_t::null:
    // A discarded value reads as null.
    case json::value_t::discarded:
      *out = Value();
      return true;
    case json::value_t::boolean:
      *out = Value(in.get<bool>());
      return true;
    case json::value_t::number_integer:
      *out = Value(in.get<int64_t>());
      return true;
    case json::value_t::number_unsigned: {
      uint64_t u = in.get<uint64_t>();
      // Values above INT64_MAX become the nearest double; for example, 18446744073709551615 is
      // read as about 1.8446744073709552e19.
      if (u <= static_cast<uint64_t>(INT64_MAX)) {
        *out = Value(static_cast<int64_t>(u));
      } else {
        *out = Value(static_cast<double>(u));
      }
      return true;
    }
    case json::value_t::number_float:
      *out = Value(in.get<double>());
      return true;
    case json::value_t::string:
      *out = Value(in.get_ref<const std::string&>());
      return true;
    case json::value_t::binary: {
      const auto& bytes = in.get_binary();
      *out = Value(Data(bytes.data(), bytes.size()));
      return true;
    }
    case json::value_t::array: {
      Value::Array array;
      array.reserve(in.size());
      for (const json& element : in) {
        Value item;
        // Depth grows by one per container level, matching the limit used when writing.
        if (!FromJSON(element, depth + 1, &item, error)) return false;
        array.push_back(std::move(item));
      }
      *out = Value(std::move(array));
      return true;
    }
    case json::value_t::object: {
      Value::Dictionary dictionary;
      for (const auto& [key, element] : in.items()) {
        Value item;
        if (!FromJSON(element, depth + 1, &item, error)) return false;
        // A repeated key keeps its last value, as the JSON library does.
        dictionary.insert_or_assign(key, std::move(item));
      }
      *out = Value(std::move(dictionary));
      return true;
    }
  }
  return false;
}

}  // namespace

// pretty indents by 2 spaces, and -1 writes compact text. An exception thrown by dump is reported
// as kJSONInvalidString.
std::optional<std::string> Value::toJSON(bool pretty, std::optional<Error>* error) const {
  json document;
  if (!ToJSON(*this, 0, &document, error)) return std::nullopt;
  try {
    return document.dump(pretty ? 2 : -1);
  } catch (const json::exception& e) {
    Fail(error, kJSONInvalidString, e.what());
    return std::nullopt;
  }
}

// Any exception the parser throws, including a number out of double range such as 1e400, becomes
// kJSONSyntaxError.
std::optional<Value> Value::fromJSON(std::string_view text, std::optional<Error>* error) {
  json document;
  try {
    document = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    Fail(error, kJSONSyntaxError, e.what());
    return std::nullopt;
  }
  Value value;
  if (!FromJSON(document, 0, &value, error)) return std::nullopt;
  return value;
}

// The bytes are passed to the parser as text without any check of their own; bad UTF-8 is reported
// as a syntax error.
std::optional<Value> Value::fromJSON(const platform::Data& data, std::optional<Error>* error) {
  return fromJSON(data.stringView(), error);
}

}  // namespace platform
