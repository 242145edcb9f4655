#pragma once

// Table-driven checks shared by the message-family tests: each family lists its classes, a
// sample of field rows, enum numbers and secrets, and these helpers walk the tables so that a
// failing row names its message and field number. Header only: it stays out of the library.

#include <doctest/doctest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "proto/pb_generated.h"
#include "proto/pb_text_format.h"

namespace message_table_checks {

using DescriptorFn = const KRVx_PBDescriptor* (*)();

// A generated class: its descriptor answers this class name and this many fields.
struct MessageShape {
  DescriptorFn descriptor;
  const char* className;
  size_t fieldCount;
};

// One field of a message's table. label: 'o' optional, 'r' required, 'R' repeated, 'P' repeated
// and written packed.
struct FieldRow {
  DescriptorFn descriptor;
  uint32_t number;
  const char* name;
  int32_t type;
  char label;
};

// Whether the rows not marked 'P' are also checked to be unpacked (families whose tables state
// packing for every row), or packing is checked only where a row says packed.
enum class Packing { OnlyMarkedRows, EveryRow };

// One number of an enum and whether the enum accepts it.
struct EnumNumber {
  bool (*isValid)(int32_t);
  int32_t value;
  bool valid;
};

// One field and whether it holds a secret.
struct SensitiveField {
  DescriptorFn descriptor;
  uint32_t number;
  bool sensitive;
};

inline std::string MessageText(const KRVx_PBGeneratedMessage& message) {
  return KRVx_PBTextFormatForMessage(&message, "").value();
}

inline void CheckMessageShapes(std::span<const MessageShape> shapes) {
  for (const MessageShape& shape : shapes) {
    CAPTURE(shape.className);
    CHECK(shape.descriptor()->name() == shape.className);
    CHECK(shape.descriptor()->fields().size() == shape.fieldCount);
  }
}

inline void CheckFieldRows(std::span<const FieldRow> rows, Packing packing = Packing::OnlyMarkedRows) {
  for (const FieldRow& row : rows) {
    const KRVx_PBDescriptor* d = row.descriptor();
    CAPTURE(d->name());
    CAPTURE(row.number);
    const KRVx_PBFieldDescriptor* f = d->fieldWithNumber(row.number);
    REQUIRE(f != nullptr);
    CHECK(f->name() == row.name);
    CHECK(f->type() == row.type);
    CHECK(f->isRequired() == (row.label == 'r'));
    CHECK(f->isRepeated() == (row.label == 'R' || row.label == 'P'));
    if (row.label == 'P' || packing == Packing::EveryRow) CHECK(f->isPackable() == (row.label == 'P'));
  }
}

inline void CheckEnumNumbers(std::span<const EnumNumber> numbers) {
  for (const EnumNumber& number : numbers) {
    CAPTURE(number.value);
    CHECK(number.isValid(number.value) == number.valid);
  }
}

inline void CheckSensitiveFields(std::span<const SensitiveField> fields) {
  for (const SensitiveField& field : fields) {
    CAPTURE(field.descriptor()->name());
    CAPTURE(field.number);
    CHECK(field.descriptor()->fieldWithNumber(field.number)->isSensitive() == field.sensitive);
  }
}

// The text output and the description of message show none of hidden; the text output shows
// each of shown (a "<redacted>" placeholder, or a neighbouring plain value).
inline void CheckPrinted(const KRVx_PBGeneratedMessage& message, std::initializer_list<const char*> hidden,
                         std::initializer_list<const char*> shown = {}) {
  const std::string text = MessageText(message);
  const std::string description = message.description();
  for (const char* secret : hidden) {
    CAPTURE(secret);
    CHECK(text.find(secret) == std::string::npos);
    CHECK(description.find(secret) == std::string::npos);
  }
  for (const char* snippet : shown) {
    CAPTURE(snippet);
    CHECK(text.find(snippet) != std::string::npos);
  }
}

}  // namespace message_table_checks
