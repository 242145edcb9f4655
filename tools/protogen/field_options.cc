/*
 * Serializes a field's schema options into the bytes of a field options message.
 * OptionEncoder::run walks the field's options in source order and drops the generator directives.
 * It encodes each remaining option either as a standard boolean option or as a custom extension
 * resolved through the SchemaIndex. It rejects a field number given twice unless its extension is
 * repeated, then orders the pieces by field number and concatenates them. Every error goes through
 * fail, which throws std::runtime_error carrying the schema path and the field's line.
 */
#include "tools/protogen/field_options.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace protogen {
namespace {

// The standard options our schemas may set; all of them are booleans.
struct StandardOption {
  // Option name exactly as the parser records it, without parentheses.
  const char* name;
  // Field number of the option in the field options message; standard() shifts it into the tag.
  int64_t number;
};
const StandardOption kStandardOptions[] = {
    {"packed", 2},
    {"deprecated", 3},
    {"lazy", 5},
    {"weak", 10},
};

// The low three bits of every tag; the field number sits above them.
enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

bool IsGeneratorDirective(const std::string& name) {
  return name == "(sensitive)" || name == "(accessor)";
}

// Base-128 varint, low seven bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02. The do-while writes a single 0x00 for zero.
void AppendVarint(std::string& out, uint64_t value) {
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
}

// Writes the lowest byte first; the char conversion keeps only the low eight bits of each shifted
// value.
void AppendLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// One option's bytes with their field number, so that the options can be put in order.
struct EncodedOption {
  int64_t number;
  std::string bytes;
  bool repeatable = false;  // a repeated custom option may be given more than once
};

class OptionEncoder {
 public:
  OptionEncoder(const SchemaIndex& index, const FileDef& file, const FieldDef& field)
      : index_(index), file_(file), field_(field) {}

  // The duplicate check compares each new option only with those already kept, and only the new
  // one's repeatable flag counts. stable_sort keeps repeated values of one custom option in source
  // order. Example: [deprecated = true, packed = true] is emitted as packed (2) then deprecated
  // (3), giving 0x10 0x01 0x18 0x01.
  std::string run() {
    std::vector<EncodedOption> encoded;
    for (const FieldOption& option : field_.options) {
      if (IsGeneratorDirective(option.name)) continue;
      EncodedOption next = option.name.starts_with("(") ? custom(option) : standard(option);
      for (const EncodedOption& earlier : encoded) {
        if (!next.repeatable && earlier.number == next.number) {
          fail("option " + option.name + " repeats");
        }
      }
      encoded.push_back(std::move(next));
    }
    std::stable_sort(
        encoded.begin(), encoded.end(),
        [](const EncodedOption& a, const EncodedOption& b) { return a.number < b.number; });
    std::string bytes;
    for (const EncodedOption& option : encoded) bytes += option.bytes;
    return bytes;
  }

 private:
  // Every message points at the field's declaration line, not at the option itself.
  [[noreturn]] void fail(const std::string& message) const {
    throw std::runtime_error(file_.path + ":" + std::to_string(field_.line) + ": " + message);
  }

  // "(my.opt)" yields "my.opt"; custom() has already checked that the name ends in ')'.
  static std::string customName(const FieldOption& option) {
    return option.name.substr(1, option.name.find(')') - 1);
  }

  EncodedOption standard(const FieldOption& option) const {
    for (const StandardOption& known : kStandardOptions) {
      if (option.name == known.name) {
        std::string bytes;
        // Tag for packed: 2 << 3 | 0 = 16, the single byte 0x10, followed by the varint 1 or 0.
        AppendVarint(bytes, static_cast<uint64_t>(known.number) << 3 | kVarint);
        AppendVarint(bytes, parseBool(option) ? 1 : 0);
        return {known.number, bytes};
      }
    }
    // Reached only when no entry of kStandardOptions matches; fail does not return.
    fail("field option \"" + option.name + "\" is not supported");
  }

  EncodedOption custom(const FieldOption& option) const {
    // A name such as "(opt).sub" ends in another character and is rejected here.
    if (option.name.back() != ')') fail("option " + option.name + ": sub-fields are not supported");
    const FieldDef* extension = index_.resolveExtension(customName(option), field_.scope);
    if (extension == nullptr) fail("option " + option.name + " is declared nowhere");
    // The extendee must resolve to the class named kFieldOptionsClass; an extension of any other
    // message is refused.
    if (index_.resolve(extension->extendee, extension->scope).cppName != kFieldOptionsClass) {
      fail("option " + option.name + " does not extend the field options");
    }
    std::string bytes;
    uint64_t tag = static_cast<uint64_t>(extension->number) << 3;
    const std::string& type = extension->typeName;
    const std::string& text = option.value;
    if (type == "bool") {
      AppendVarint(bytes, tag | kVarint);
      AppendVarint(bytes, parseBool(option) ? 1 : 0);
    } else if (type == "int32" || type == "int64") {
      AppendVarint(bytes, tag | kVarint);
      // A negative int32 or int64 is sign-extended to 64 bits, so -1 takes ten varint bytes, the
      // way protobuf writes it.
      AppendVarint(bytes, static_cast<uint64_t>(parseSigned(option, type == "int32")));
    } else if (type == "uint32" || type == "uint64") {
      AppendVarint(bytes, tag | kVarint);
      AppendVarint(bytes, parseUnsigned(option, type == "uint32"));
    } else if (type == "sint32" || type == "sint64") {
      int64_t value = parseSigned(option, type == "sint32");
      AppendVarint(bytes, tag | kVarint);
      // ZigZag mapping: -1 gives 1, 1 gives 2, -2 gives 3; value >> 63 is all ones for negatives
      // and zero otherwise.
      AppendVarint(bytes, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    } else if (type == "fixed32" || type == "sfixed32" || type == "float") {
      // A float is parsed as a double and narrowed before its bits are taken; sfixed32 keeps the
      // two's-complement low 32 bits, so -1 gives 0xFFFFFFFF.
      uint64_t bits = type == "float"
                          ? std::bit_cast<uint32_t>(static_cast<float>(parseFloat(option)))
                      : type == "fixed32" ? parseUnsigned(option, true)
                                          : static_cast<uint32_t>(parseSigned(option, true));
      AppendVarint(bytes, tag | kFixed32);
      AppendLittleEndian(bytes, bits, 4);
    } else if (type == "fixed64" || type == "sfixed64" || type == "double") {
      uint64_t bits = type == "double"    ? std::bit_cast<uint64_t>(parseFloat(option))
                      : type == "fixed64" ? parseUnsigned(option, false)
                                          : static_cast<uint64_t>(parseSigned(option, false));
      AppendVarint(bytes, tag | kFixed64);
      AppendLittleEndian(bytes, bits, 8);
    } else if (type == "string" || type == "bytes") {
      // Length-delimited: the byte count as a varint, then the raw text, which the tokenizer has
      // already unescaped.
      AppendVarint(bytes, tag | kLengthDelimited);
      AppendVarint(bytes, text.size());
      bytes += text;
    } else if (type == "group") {
      fail("option " + option.name + ": group values are not supported");
    } else {
      // Any other type name is looked up from the extension's scope; only an enum is accepted,
      // written as the varint of the named value.
      const TypeEntry& entry = index_.resolve(type, extension->scope);
      if (entry.kind != TypeEntry::Enum) {
        fail("option " + option.name + ": message values are not supported");
      }
      AppendVarint(bytes, tag | kVarint);
      AppendVarint(bytes, static_cast<uint64_t>(enumNumber(option, *entry.enumDef)));
    }
    // A repeated extension may appear several times on one field, so run() skips the duplicate
    // check for it.
    return {extension->number, bytes, extension->label == "repeated"};
  }

  // Only the exact words true and false count; "1" or "True" fail.
  bool parseBool(const FieldOption& option) const {
    if (option.value == "true") return true;
    if (option.value == "false") return false;
    fail("option " + option.name + " takes true or false, not \"" + option.value + "\"");
  }

  // Base 0 lets stoll read "0x1F" and "017" as hex and octal; a minus sign arrives already
  // prefixed by the parser. An out-of-range value throws std::out_of_range, a logic_error, and
  // ends in the same fail.
  int64_t parseSigned(const FieldOption& option, bool is32) const {
    int64_t value = 0;
    try {
      size_t used = 0;
      value = std::stoll(option.value, &used, 0);
      if (used != option.value.size()) throw std::invalid_argument("trailing text");
    } catch (const std::logic_error&) {
      fail("option " + option.name + ": bad integer \"" + option.value + "\"");
    }
    if (is32 && (value < std::numeric_limits<int32_t>::min() ||
                 value > std::numeric_limits<int32_t>::max())) {
      fail("option " + option.name + ": " + option.value + " does not fit 32 bits");
    }
    return value;
  }

  uint64_t parseUnsigned(const FieldOption& option, bool is32) const {
    uint64_t value = 0;
    try {
      size_t used = 0;
      // stoull would accept "-1" and wrap it to the largest value, so a leading minus is refused
      // first.
      if (option.value.starts_with("-")) throw std::invalid_argument("negative");
      value = std::stoull(option.value, &used, 0);
      if (used != option.value.size()) throw std::invalid_argument("trailing text");
    } catch (const std::logic_error&) {
      fail("option " + option.name + ": bad unsigned integer \"" + option.value + "\"");
    }
    // For example "4294967296" fails for uint32 and fixed32.
    if (is32 && value > std::numeric_limits<uint32_t>::max()) {
      fail("option " + option.name + ": " + option.value + " does not fit 32 bits");
    }
    return value;
  }

  double parseFloat(const FieldOption& option) const {
    try {
      size_t used = 0;
      double value = std::stod(option.value, &used);
      // A partial parse such as "1.5x" falls through to fail, just like a stod exception.
      if (used == option.value.size()) return value;
    } catch (const std::logic_error&) {
    }
    fail("option " + option.name + ": bad number \"" + option.value + "\"");
  }

  int32_t enumNumber(const FieldOption& option, const EnumDef& enumDef) const {
    for (const EnumValue& value : enumDef.values) {
      // Matched against the value's name as written in the schema.
      if (value.name == option.value) return value.number;
    }
    fail("option " + option.name + ": " + enumDef.name + " has no value " + option.value);
  }

  // Held by reference: the encoder lives only for one FieldOptionsBytes call, inside its
  // arguments' lifetime.
  const SchemaIndex& index_;
  const FileDef& file_;
  const FieldDef& field_;
};

}  // namespace

std::string FieldOptionsBytes(const SchemaIndex& index, const FileDef& file,
                              const FieldDef& field) {
  return OptionEncoder(index, file, field).run();
}

}  // namespace protogen
