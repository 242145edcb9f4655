/*
 * Renders a generated message in protobuf text format. It walks the descriptor's fields in order
 * and slips each extension range in before the first field whose number reaches the range's start.
 * Leftover ranges follow the fields, and unknown fields close the message under a header line.
 * Nested messages and groups recurse with two more spaces of indent. String values are escaped,
 * and bytes values also get their non-ASCII bytes escaped as octal.
 */
#include "proto/pb_text_format.h"

#include <cinttypes>

#include "platform/foundation/text.h"
#include "proto/pb_enum_descriptor.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"
#include "proto/unknown_field_set.h"

namespace {

using platform::StringPrintf;
using Message = KRVx_PBGeneratedMessage;
using Field = KRVx_PBFieldDescriptor;

constexpr const char kRedacted[] = "<redacted>";

// Named escapes come first; other control bytes below 0x20 become three-digit octal, so 0x01
// prints as \001. With escapeHigh, bytes from 0x7F up do too, so 0xFF prints as \377. Without it
// they pass through, which keeps UTF-8 text intact.
void AppendEscapedByte(unsigned char c, std::string& output, bool escapeHigh) {
  switch (c) {
    case '\t':
      output += "\\t";
      return;
    case '\n':
      output += "\\n";
      return;
    case '\r':
      output += "\\r";
      return;
    case '"':
      output += "\\\"";
      return;
    case '\'':
      output += "\\'";
      return;
    case '\\':
      output += "\\\\";
      return;
    default:
      break;
  }
  if (c < 0x20 || (escapeHigh && c > 0x7E)) {
    output += StringPrintf("\\%03o", c);
  } else {
    output += static_cast<char>(c);
  }
}

// Numbers follow printf's rules in the C locale, whatever the process locale says.
std::string FormatFloat(float value) { return StringPrintf("%.*g", 6, static_cast<double>(value)); }
// Six significant digits for float and fifteen for double, so 0.1f prints as 0.1 and 1e20 as
// 1e+20.
std::string FormatDouble(double value) { return StringPrintf("%.*lg", 15, value); }

// One scalar or object value of a field; enum comments are appended to enumComment.
void AppendFieldValue(const Field* f, const Message& m, const KRVx_PBArray* array, uint64_t i,
                      std::string& out, const std::string& indent, std::string& lineComment,
                      std::string& enumComment) {
  const Message* p = &m;
  // A non-null array means a repeated field, and i selects the element; otherwise the value is
  // read from the message's own storage.
  bool repeated = array != nullptr;
  switch (f->type()) {
    case KRVx_PBTypeBool:
      out +=
          (repeated ? array->boolAtIndex(i) : KRVx_PBGetBoolIvarWithField(p, f)) ? "true" : "false";
      break;
    case KRVx_PBTypeFixed32:
    case KRVx_PBTypeUInt32:
      out += StringPrintf("%u",
                          repeated ? array->uint32AtIndex(i) : KRVx_PBGetUInt32IvarWithField(p, f));
      break;
    case KRVx_PBTypeInt32:
    case KRVx_PBTypeSInt32:
    case KRVx_PBTypeSFixed32:
      out += StringPrintf("%d",
                          repeated ? array->int32AtIndex(i) : KRVx_PBGetInt32IvarWithField(p, f));
      break;
    case KRVx_PBTypeInt64:
    case KRVx_PBTypeSInt64:
    case KRVx_PBTypeSFixed64:
      out += StringPrintf("%" PRId64,
                          repeated ? array->int64AtIndex(i) : KRVx_PBGetInt64IvarWithField(p, f));
      break;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeUInt64:
      out += StringPrintf("%" PRIu64,
                          repeated ? array->uint64AtIndex(i) : KRVx_PBGetUInt64IvarWithField(p, f));
      break;
    case KRVx_PBTypeFloat:
      out += FormatFloat(repeated ? array->floatAtIndex(i) : KRVx_PBGetFloatIvarWithField(p, f));
      break;
    case KRVx_PBTypeDouble:
      out += FormatDouble(repeated ? array->doubleAtIndex(i) : KRVx_PBGetDoubleIvarWithField(p, f));
      break;
    case KRVx_PBTypeData: {
      const platform::Data& data =
          repeated ? static_cast<const PBBoxedData&>(*array->objectAtIndex(i)).value()
                   : KRVx_PBGetDataIvarWithField(p, f);
      AppendBufferAsString(data.toString(), out);
      break;
    }
    case KRVx_PBTypeString:
      AppendStringEscaped(repeated
                              ? static_cast<const PBBoxedString&>(*array->objectAtIndex(i)).value()
                              : KRVx_PBGetStringIvarWithField(p, f),
                          out);
      break;
    case KRVx_PBTypeMessage:
    case KRVx_PBTypeGroup: {
      PBObjectPtr value =
          repeated ? array->objectAtIndex(i) : KRVx_PBGetObjectIvarWithFieldNoAutocreate(p, f);
      // lineComment goes after the opening brace and is then cleared, so it is not printed again
      // after the closing brace.
      out += "{" + lineComment + "\n";
      // A value that is not a generated message, or is null, prints as empty braces.
      if (auto* sub = dynamic_cast<const Message*>(value.get())) {
        AppendTextFormatForMessage(*sub, out, indent + "  ");
      }
      out += indent + "}";
      lineComment.clear();
      break;
    }
    case KRVx_PBTypeEnum: {
      int32_t value = repeated ? array->int32AtIndex(i) : KRVx_PBGetInt32IvarWithField(p, f);
      const KRVx_PBEnumDescriptor* descriptor = f->enumDescriptor();
      std::optional<std::string> name =
          descriptor != nullptr ? descriptor->textFormatNameForEnumValue(value) : std::nullopt;
      // With a known name the enum prints symbolically; otherwise the number is printed and
      // enumComment says whether the descriptor or only the value names are absent.
      if (name) {
        out += *name;
      } else {
        out += StringPrintf("%d", value);
        enumComment = descriptor == nullptr ? " EnumDescriptors not generated"
                                            : " EnumValueDescriptor names not generated";
      }
      break;
    }
    default:
      break;
  }
}

void AppendField(const Field* field, const Message& message, std::string& out,
                 const std::string& indent) {
  std::shared_ptr<KRVx_PBMutableArray> array;
  uint64_t count;
  if (field->isRepeated()) {
    array = KRVx_PBGetArrayIvarWithField(&message, field);
    count = array->count();
  } else {
    // Singular fields print only when their has bit is set; repeated ones print once per element,
    // and an empty array prints nothing.
    count = KRVx_PBGetHasIvar(&message, field->hasIndex()) ? 1 : 0;
  }
  if (count == 0) return;
  std::string name = field->textFormatName();
  std::string lineComment;
  // Without a text format name the field number is used, and the descriptor's name goes into a
  // comment. For one value it sits on the same line; before several it gets a line of its own.
  if (name.empty()) {
    name = StringPrintf("%u", field->number());
    if (count == 1) {
      lineComment = std::string("  # ") + field->description()->name;
    } else {
      out += indent + "# " + field->description()->name + "\n";
    }
  }
  bool isMessage = field->isMessage();
  std::string enumComment;
  for (uint64_t i = 0; i < count; ++i) {
    // Sensitive fields keep their name, but each value is replaced by the redaction marker.
    if (field->isSensitive()) {
      out += indent + name + ": " + kRedacted + lineComment + "\n";
      continue;
    }
    // Messages and groups omit the colon, giving "child {" against "id: 5".
    out += indent + name + (isMessage ? "" : ":") + " ";
    AppendFieldValue(field, message, array.get(), i, out, indent, lineComment, enumComment);
    // Adds a bare "  #" when only the enum note is present, so the line reads "5  #
    // EnumDescriptors not generated".
    if (!enumComment.empty() && lineComment.empty()) lineComment = "  #";
    out += lineComment + enumComment + "\n";
  }
}

void AppendExtensionValue(const KRVx_PBExtensionField* extension, const PBObjectPtr& value,
                          std::string& out, const std::string& indent) {
  // Message-typed extensions recurse. The others arrive boxed and are printed through the
  // PBBoxedNumber conversion matching the declared type.
  int32_t type = extension->descriptor().type();
  if (KRVx_PBTypeIsMessage(type)) {
    out += "{\n";
    if (auto* sub = dynamic_cast<const Message*>(value.get())) {
      AppendTextFormatForMessage(*sub, out, indent + "  ");
    }
    out += indent + "}";
    return;
  }
  if (type == KRVx_PBTypeData) {
    AppendBufferAsString(static_cast<const PBBoxedData&>(*value).value().toString(), out);
    return;
  }
  if (type == KRVx_PBTypeString) {
    AppendStringEscaped(static_cast<const PBBoxedString&>(*value).value(), out);
    return;
  }
  const auto& number = static_cast<const PBBoxedNumber&>(*value);
  switch (type) {
    case KRVx_PBTypeBool:
      out += number.longLongValue() != 0 ? "true" : "false";
      break;
    case KRVx_PBTypeFixed32:
    case KRVx_PBTypeUInt32:
      out += StringPrintf("%u", number.unsignedIntValue());
      break;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeUInt64:
      out += StringPrintf("%" PRIu64, number.unsignedLongLongValue());
      break;
    case KRVx_PBTypeInt64:
    case KRVx_PBTypeSInt64:
    case KRVx_PBTypeSFixed64:
      out += StringPrintf("%" PRId64, number.longLongValue());
      break;
    case KRVx_PBTypeFloat:
      out += FormatFloat(number.floatValue());
      break;
    case KRVx_PBTypeDouble:
      out += FormatDouble(number.doubleValue());
      break;
    // Int32, SInt32, SFixed32 and enum extensions print as signed 32-bit numbers; enums get no
    // symbolic name here.
    default:
      out += StringPrintf("%d", number.intValue());
      break;
  }
}

void AppendExtensionRange(const Message& message,
                          const std::vector<const KRVx_PBExtensionField*>& extensions,
                          const KRVx_PBExtensionRange& range, std::string& out,
                          const std::string& indent) {
  for (const KRVx_PBExtensionField* extension : extensions) {
    uint32_t number = static_cast<uint32_t>(extension->fieldNumber());
    // The break below relies on extensions coming in ascending field-number order; the range end
    // is exclusive.
    if (number < range.start()) continue;
    if (number >= range.end()) break;
    PBObjectPtr value = message.getExistingExtension(extension);
    // A repeated extension's value is an array that supplies the count; a singular one counts as a
    // single value.
    const auto* array =
        extension->isRepeated() ? static_cast<const KRVx_PBArray*>(value.get()) : nullptr;
    uint64_t count = array != nullptr ? array->count() : 1;
    std::string lineComment;
    // Extensions are printed by number and labelled with their bracketed singleton name, on the
    // line itself for one value or on a line above for several.
    if (count == 1) {
      lineComment = "  # [" + extension->singletonName() + "]";
    } else {
      out += indent + "# [" + extension->singletonName() + "]\n";
    }
    bool isMessage = extension->descriptor().isMessage();
    for (uint64_t i = 0; i < count; ++i) {
      out += indent + StringPrintf("%u", number) + (isMessage ? "" : ":") + " ";
      AppendExtensionValue(extension, array != nullptr ? array->objectAtIndex(i) : value, out,
                           indent);
      out += lineComment + "\n";
    }
  }
}

void AppendUnknownFields(const KRVx_PBUnknownFieldSet& set, std::string& out,
                         const std::string& indent) {
  // Each wire type prints in its own form. Varints are decimal, fixed32 and fixed64 are uppercase
  // hex (fixed32 255 gives 0xFF), length-delimited values are escaped bytes, and groups recurse.
  for (const auto& field : set.sortedFields()) {
    int32_t number = field->number();
    if (const KRVx_PBArray* list = field->varintList()) {
      for (uint64_t i = 0; i < list->count(); ++i) {
        out += indent + StringPrintf("%d: %" PRIu64 "\n", number, list->uint64AtIndex(i));
      }
    }
    if (const KRVx_PBArray* list = field->fixed32List()) {
      for (uint64_t i = 0; i < list->count(); ++i) {
        out += indent + StringPrintf("%d: 0x%X\n", number, list->uint32AtIndex(i));
      }
    }
    if (const KRVx_PBArray* list = field->fixed64List()) {
      for (uint64_t i = 0; i < list->count(); ++i) {
        out += indent + StringPrintf("%d: 0x%" PRIX64 "\n", number, list->uint64AtIndex(i));
      }
    }
    if (const KRVx_PBArray* list = field->lengthDelimitedList()) {
      for (uint64_t i = 0; i < list->count(); ++i) {
        out += indent + StringPrintf("%d: ", number);
        AppendBufferAsString(
            static_cast<const PBBoxedData&>(*list->objectAtIndex(i)).value().toString(), out);
        out += "\n";
      }
    }
    if (const KRVx_PBArray* list = field->groupList()) {
      for (uint64_t i = 0; i < list->count(); ++i) {
        out += indent + StringPrintf("%d: {\n", number);
        AppendUnknownFields(static_cast<const KRVx_PBUnknownFieldSet&>(*list->objectAtIndex(i)),
                            out, indent + "  ");
        out += indent + "}\n";
      }
    }
  }
}

}  // namespace

// Escapes bytes above 0x7E as well as control bytes, so arbitrary binary stays printable.
void AppendBufferAsString(const std::string& bytes, std::string& output) {
  output += '"';
  for (unsigned char c : bytes) AppendEscapedByte(c, output, true);
  output += '"';
}

// Leaves bytes above 0x7E as they are.
void AppendStringEscaped(const std::string& text, std::string& output) {
  output += '"';
  for (unsigned char c : text) AppendEscapedByte(c, output, false);
  output += '"';
}

void AppendTextFormatForMessage(const KRVx_PBGeneratedMessage& message, std::string& output,
                                const std::string& lineIndent) {
  const KRVx_PBDescriptor* descriptor = message.descriptor();
  std::span<const KRVx_PBExtensionRange> ranges = descriptor->extensionRanges();
  std::vector<const KRVx_PBExtensionField*> extensions = message.sortedExtensionsInUse();
  size_t nextRange = 0;
  // Merges fields and extension ranges by number. For fields 1, 2 and 200 and a range from 100 to
  // 150, this prints 1, 2, the range, then 200.
  for (const Field* field : descriptor->fields()) {
    while (nextRange < ranges.size() && field->number() >= ranges[nextRange].start()) {
      AppendExtensionRange(message, extensions, ranges[nextRange++], output, lineIndent);
    }
    AppendField(field, message, output, lineIndent);
  }
  // Ranges that start above every field, or a message with no fields, still get printed here.
  for (; nextRange < ranges.size(); ++nextRange) {
    AppendExtensionRange(message, extensions, ranges[nextRange], output, lineIndent);
  }
  // A null unknown set yields nullopt, which value_or turns into an empty string, so the header
  // appears only when unknown fields exist.
  std::string unknown =
      KRVx_PBTextFormatForUnknownFieldSet(message.unknownFields(), lineIndent).value_or("");
  if (!unknown.empty()) output += lineIndent + "# --- Unknown fields ---\n" + unknown;
}

std::optional<std::string> KRVx_PBTextFormatForMessage(const KRVx_PBGeneratedMessage* message,
                                                       const std::string& lineIndent) {
  // A null message answers nullopt rather than an empty string, so callers can tell the two apart.
  if (message == nullptr) return std::nullopt;
  std::string output;
  AppendTextFormatForMessage(*message, output, lineIndent);
  return output;
}

std::optional<std::string> KRVx_PBTextFormatForUnknownFieldSet(const KRVx_PBUnknownFieldSet* set,
                                                               const std::string& lineIndent) {
  // As with messages, a null set answers nullopt while an empty set answers an empty string.
  if (set == nullptr) return std::nullopt;
  std::string output;
  AppendUnknownFields(*set, output, lineIndent);
  return output;
}
