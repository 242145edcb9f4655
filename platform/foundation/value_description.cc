// The debug text of a Value: JSON-like, but total (it never fails), with data as <hex> so that
// bytes and strings stay distinguishable in logs and test failures.
#include <string>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace platform {
namespace {

void AppendQuoted(const std::string& text, std::string* out) {
  out->push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          *out += StringPrintf("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out->push_back(c);
        }
    }
  }
  out->push_back('"');
}

// Recurses into containers while appending to one shared buffer, with no depth limit. Dictionary
// keys are quoted like strings, and data is shown as hex inside angle brackets.
void AppendDescription(const Value& value, std::string* out) {
  switch (value.type()) {
    case Value::Type::Null: *out += "null"; break;
    case Value::Type::Bool: *out += value.boolValue() ? "true" : "false"; break;
    case Value::Type::Int: *out += std::to_string(value.intValue()); break;
    case Value::Type::Double: *out += FormatDouble(value.doubleValue()); break;
    case Value::Type::String: AppendQuoted(*value.asString(), out); break;
    case Value::Type::Data: *out += "<" + value.asData()->hexString() + ">"; break;
    case Value::Type::Array: {
      *out += "[";
      // The flag puts the separator before every element except the first.
      bool first = true;
      for (const Value& element : *value.asArray()) {
        if (!first) *out += ", ";
        first = false;
        AppendDescription(element, out);
      }
      *out += "]";
      break;
    }
    case Value::Type::Dictionary: {
      *out += "{";
      bool first = true;
      for (const auto& [key, element] : *value.asDictionary()) {
        if (!first) *out += ", ";
        first = false;
        AppendQuoted(key, out);
        *out += ": ";
        AppendDescription(element, out);
      }
      *out += "}";
      break;
    }
  }
}

}  // namespace

std::string Value::debugDescription() const {
  std::string text;
  AppendDescription(*this, &text);
  return text;
}

}  // namespace platform
