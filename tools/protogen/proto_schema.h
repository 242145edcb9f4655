#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace protogen {

// What the generator understands of a proto2 schema file.

struct EnumValue {
  std::string name;
  int32_t number = 0;
};

struct EnumDef {
  std::string name;      // as declared
  std::string fullName;  // package-qualified, dotted
  std::vector<EnumValue> values;
};

struct MessageDef;

// One option a field's brackets give, other than its default: a name ("packed", or "(unit)" for
// a custom one) and its value as written (strings unescaped, a minus sign kept).
struct FieldOption {
  std::string name;
  std::string value;
};

struct FieldDef {
  std::string label;     // "optional", "required" or "repeated"
  std::string typeName;  // a scalar type keyword, "group", or a message or enum name
  std::string name;      // the proto field name (a group's type name for groups)
  int64_t number = 0;
  std::optional<std::string> defaultText;  // as written (strings unescaped)
  bool packed = false;
  bool sensitive = false;
  bool deprecated = false;
  // [(accessor) = "name"]: the C++ accessor to use instead of the one the field name gives, for
  // a schema whose message declares two fields of the same name. The descriptor row keeps the
  // name the field name gives.
  std::string accessor;
  // Every option but the default, in the order given; they become the field's options bytes.
  std::vector<FieldOption> options;
  std::shared_ptr<MessageDef> group;  // the group's body
  std::string scope;                  // full name of the message or package it is declared in
  std::string extendee;               // extensions only
  int line = 0;
};

struct MessageDef {
  std::string name;
  std::string fullName;
  std::vector<FieldDef> fields;
  std::vector<std::shared_ptr<MessageDef>> messages;
  std::vector<std::shared_ptr<EnumDef>> enums;
  std::vector<std::pair<int64_t, int64_t>> extensionRanges;  // start, end (exclusive)
  bool isGroup = false;
  bool messageSetWireFormat = false;  // option message_set_wire_format
};

struct FileDef {
  std::string path;  // as imported, relative to the include root
  std::string package;
  std::string classPrefix;  // option objc_class_prefix
  std::string rootClass;    // option (root_class): the file root's class name, when given
  std::vector<std::string> imports;
  std::vector<std::shared_ptr<MessageDef>> messages;
  std::vector<std::shared_ptr<EnumDef>> enums;
  std::vector<FieldDef> extensions;
};

// Parses one file; raises std::runtime_error with "path:line: message" on a syntax error.
FileDef ParseProtoFile(const std::string& path, const std::string& text);

}  // namespace protogen
