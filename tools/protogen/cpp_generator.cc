#include "tools/protogen/cpp_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "proto/pb_field_names.h"
#include "tools/protogen/field_options.h"
#include "tools/protogen/naming.h"

namespace protogen {
namespace {

struct ScalarInfo {
  const char* proto;
  const char* typeCode;  // KRVx_PBType suffix
  const char* cppType;
  const char* ivar;  // suffix of the typed read and write functions
  const char* slotType;
};

const ScalarInfo kScalars[] = {
    {"bool", "Bool", "bool", "Bool", "uint8_t"},
    {"fixed32", "Fixed32", "uint32_t", "UInt32", "uint32_t"},
    {"sfixed32", "SFixed32", "int32_t", "Int32", "int32_t"},
    {"float", "Float", "float", "Float", "float"},
    {"fixed64", "Fixed64", "uint64_t", "UInt64", "uint64_t"},
    {"sfixed64", "SFixed64", "int64_t", "Int64", "int64_t"},
    {"double", "Double", "double", "Double", "double"},
    {"int32", "Int32", "int32_t", "Int32", "int32_t"},
    {"int64", "Int64", "int64_t", "Int64", "int64_t"},
    {"sint32", "SInt32", "int32_t", "Int32", "int32_t"},
    {"sint64", "SInt64", "int64_t", "Int64", "int64_t"},
    {"uint32", "UInt32", "uint32_t", "UInt32", "uint32_t"},
    {"uint64", "UInt64", "uint64_t", "UInt64", "uint64_t"},
};

const ScalarInfo* FindScalar(const std::string& name) {
  for (const ScalarInfo& info : kScalars) {
    if (name == info.proto) return &info;
  }
  return nullptr;
}

enum class Kind { Scalar, String, Bytes, Message, Group, Enum };

struct FieldPlan {
  const FieldDef* def = nullptr;
  std::string accessor;
  std::string rowName;  // the descriptor row's name; differs from accessor under (accessor)
  Kind kind = Kind::Scalar;
  const ScalarInfo* scalar = nullptr;
  const TypeEntry* ref = nullptr;  // message, group or enum
  bool repeated = false;
  uint32_t hasIndex = 0;
  std::string typeCode;
  bool needsTextFormatName = false;
};

// A C string literal holding exactly the given bytes.
std::string CLiteral(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

std::string Hex64(uint64_t value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "UINT64_C(0x%llx)", static_cast<unsigned long long>(value));
  return buffer;
}

uint64_t ParseIntegerBits(const std::string& text) {
  try {
    if (!text.empty() && text[0] == '-') return static_cast<uint64_t>(std::stoll(text, nullptr, 0));
    return std::stoull(text, nullptr, 0);
  } catch (const std::logic_error&) {
    throw std::runtime_error("bad integer default \"" + text + "\"");
  }
}

double ParseFloatDefault(const std::string& text) {
  if (text == "inf") return HUGE_VAL;
  if (text == "-inf") return -HUGE_VAL;
  if (text == "nan" || text == "-nan") return std::nan("");
  try {
    return std::stod(text);
  } catch (const std::logic_error&) {
    throw std::runtime_error("bad floating default \"" + text + "\"");
  }
}

class Generator {
 public:
  Generator(const SchemaIndex& index, const FileDef& file) : index_(index), file_(file) {
    root_ = SchemaIndex::rootClassName(file);
    collect(file.messages);
  }

  GeneratedFile run() {
    GeneratedFile out;
    out.header = header();
    out.source = source();
    return out;
  }

 private:
  void collect(const std::vector<std::shared_ptr<MessageDef>>& messages) {
    for (const auto& message : messages) {
      messages_.push_back(message.get());
      for (const auto& e : message->enums) enums_.push_back(e.get());
      collect(message->messages);
    }
  }

  const TypeEntry& entryOf(const MessageDef* message) const {
    return index_.byFullName(message->fullName);
  }
  std::string cppName(const MessageDef* message) const { return entryOf(message).cppName; }
  std::string enumCppName(const EnumDef* e) const { return index_.byFullName(e->fullName).cppName; }

  std::vector<FieldPlan> plan(const MessageDef* message) const {
    std::vector<const FieldDef*> fields;
    for (const FieldDef& f : message->fields) fields.push_back(&f);
    std::stable_sort(fields.begin(), fields.end(),
                     [](const FieldDef* a, const FieldDef* b) { return a->number < b->number; });
    std::vector<FieldPlan> plans;
    std::set<int64_t> numbers;
    std::set<std::string> accessors;
    for (const FieldDef* f : fields) {
      if (f->number < 1 || f->number > 536870911 || !numbers.insert(f->number).second) {
        throw std::runtime_error(file_.path + ":" + std::to_string(f->line) +
                                 ": bad or repeated field number");
      }
      FieldPlan p = planField(*f);
      if (!accessors.insert(p.accessor).second) {
        throw std::runtime_error(file_.path + ":" + std::to_string(f->line) + ": accessor \"" +
                                 p.accessor + "\" repeats; give one field an (accessor) option");
      }
      p.hasIndex = static_cast<uint32_t>(plans.size());
      plans.push_back(p);
    }
    return plans;
  }

  FieldPlan planField(const FieldDef& f) const {
    FieldPlan p;
    p.def = &f;
    p.repeated = f.label == "repeated";
    p.accessor = f.extendee.empty() ? FieldAccessorName(f) : ExtensionAccessorName(f);
    p.rowName = p.accessor;
    if (!f.accessor.empty() && f.extendee.empty()) {
      FieldDef plain = f;
      plain.accessor.clear();
      p.rowName = FieldAccessorName(plain);
    }
    if ((p.scalar = FindScalar(f.typeName))) {
      p.kind = Kind::Scalar;
      p.typeCode = p.scalar->typeCode;
    } else if (f.typeName == "string") {
      p.kind = Kind::String;
      p.typeCode = "String";
    } else if (f.typeName == "bytes") {
      p.kind = Kind::Bytes;
      p.typeCode = "Data";
    } else if (f.typeName == "group") {
      p.kind = Kind::Group;
      p.typeCode = "Group";
      p.ref = &index_.byFullName(f.group->fullName);
    } else {
      p.ref = &index_.resolve(f.typeName, f.scope);
      p.kind = p.ref->kind == TypeEntry::Enum ? Kind::Enum : Kind::Message;
      p.typeCode = p.kind == Kind::Enum ? "Enum" : "Message";
    }
    if (f.packed && (!p.repeated || (p.kind != Kind::Scalar && p.kind != Kind::Enum))) {
      throw std::runtime_error(file_.path + ":" + std::to_string(f.line) +
                               ": only repeated scalar and enum fields can be packed");
    }
    const std::string& expected = f.name;
    p.needsTextFormatName =
        f.extendee.empty() &&
        PBDerivedTextFormatName(p.rowName, p.repeated, p.kind == Kind::Group) != expected;
    return p;
  }

  std::string cppValueType(const FieldPlan& p) const {
    switch (p.kind) {
      case Kind::Scalar:
        return p.scalar->cppType;
      case Kind::String:
        return "std::string";
      case Kind::Bytes:
        return "platform::Data";
      case Kind::Enum:
        return p.ref->cppName;
      default:
        return "std::shared_ptr<" + p.ref->cppName + ">";
    }
  }

  int32_t enumNumber(const FieldPlan& p, const std::string& name) const {
    for (const EnumValue& v : p.ref->enumDef->values) {
      if (v.name == name) return v.number;
    }
    try {
      return static_cast<int32_t>(std::stol(name, nullptr, 0));
    } catch (const std::logic_error&) {
      throw std::runtime_error("unknown enum default \"" + name + "\"");
    }
  }

  // The row's default initializer; bytes defaults also emit their static array into `pre`.
  std::string defaultInitializer(const FieldPlan& p, const std::string& arrayName,
                                 std::string& pre) const {
    const auto& text = p.def->defaultText;
    if (!text || p.repeated) return "{.raw = 0}";
    switch (p.kind) {
      case Kind::String:
        return "{.valueString = " + CLiteral(*text) + "}";
      case Kind::Bytes: {
        std::string bytes = *text;
        uint32_t n = static_cast<uint32_t>(bytes.size());
        std::string prefix = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                              static_cast<char>(n >> 8), static_cast<char>(n)};
        pre += "const uint8_t " + arrayName + "[] = {";
        for (unsigned char c : prefix + bytes) pre += std::to_string(c) + ", ";
        pre += "0};\n";
        return "{.valueData = " + arrayName + "}";
      }
      case Kind::Enum:
        return "{.valueEnum = " + std::to_string(enumNumber(p, *text)) + "}";
      case Kind::Scalar:
        break;
      default:
        return "{.raw = 0}";
    }
    std::string code = p.scalar->typeCode;
    if (code == "Bool") return *text == "true" ? "{.raw = 1}" : "{.raw = 0}";
    if (code == "Float") {
      uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(ParseFloatDefault(*text)));
      return "{.valueFloat = std::bit_cast<float>(UINT32_C(" + std::to_string(bits) + "))}";
    }
    if (code == "Double") {
      uint64_t bits = std::bit_cast<uint64_t>(ParseFloatDefault(*text));
      return "{.valueDouble = std::bit_cast<double>(" + Hex64(bits) + ")}";
    }
    uint64_t bits = ParseIntegerBits(*text);
    if (std::string(p.scalar->slotType) == "int32_t") {
      return "{.valueInt32 = static_cast<int32_t>(UINT32_C(" +
             std::to_string(static_cast<uint32_t>(bits)) + "))}";
    }
    if (std::string(p.scalar->slotType) == "uint32_t") {
      return "{.valueUInt32 = UINT32_C(" + std::to_string(static_cast<uint32_t>(bits)) + ")}";
    }
    if (std::string(p.scalar->slotType) == "int64_t") {
      return "{.valueInt64 = static_cast<int64_t>(" + Hex64(bits) + ")}";
    }
    return "{.valueUInt64 = " + Hex64(bits) + "}";
  }

  std::string typeReference(const FieldPlan& p) const {
    if (p.kind == Kind::Message || p.kind == Kind::Group) {
      return "{.messageDescriptor = &" + p.ref->cppName + "::descriptor}";
    }
    if (p.kind == Kind::Enum) return "{.enumDescriptor = &" + p.ref->cppName + "_EnumDescriptor}";
    return "{.none = nullptr}";
  }

  std::string header() const {
    std::ostringstream h;
    h << "// Generated from " << file_.path << " by protogen. Do not edit.\n#pragma once\n\n"
      << "#include \"proto/pb_generated.h\"\n";
    for (const std::string& import : file_.imports) {
      h << "#include \"" << OutputStem(import) << ".h\"\n";
    }
    h << "\n";
    std::vector<const EnumDef*> allEnums;
    for (const auto& e : file_.enums) allEnums.push_back(e.get());
    allEnums.insert(allEnums.end(), enums_.begin(), enums_.end());
    for (const EnumDef* e : allEnums) {
      std::string name = enumCppName(e);
      h << "enum " << name << " : int32_t {\n";
      for (const EnumValue& v : e->values) {
        h << "  " << name << "_" << EnumValueCamelName(v.name) << " = " << v.number << ",\n";
      }
      h << "};\nbool " << name << "_IsValidValue(int32_t value);\n"
        << "const KRVx_PBEnumDescriptor* " << name << "_EnumDescriptor();\n\n";
    }
    for (const MessageDef* m : messages_) h << "class " << cppName(m) << ";\n";
    h << "\nclass " << root_ << " : public KRVx_PBRootObject {\n public:\n";
    if (!file_.extensions.empty() || !file_.imports.empty()) {
      h << "  static const KRVx_PBExtensionRegistry* extensionRegistry();\n";
    }
    for (const FieldDef& e : file_.extensions) {
      h << "  static const KRVx_PBExtensionField* " << ExtensionAccessorName(e) << "();\n";
    }
    h << "};\n";
    for (const MessageDef* m : messages_) classDeclaration(h, m);
    return h.str();
  }

  void classDeclaration(std::ostringstream& h, const MessageDef* m) const {
    std::string name = cppName(m);
    h << "\nclass " << name << " final : public KRVx_PBMessage<" << name << "> {\n public:\n  "
      << name << "();\n  static const KRVx_PBDescriptor* descriptor();\n";
    for (const FieldPlan& p : plan(m)) {
      std::string cap = PBCapitalizedName(p.accessor);
      if (p.def->sensitive) h << "  // Sensitive: text output prints it redacted.\n";
      if (p.def->deprecated)
        h << "  // Deprecated: kept so that stored and served data still parse.\n";
      if (p.accessor != p.rowName) {
        h << "  // Field " << p.def->number << " \"" << p.def->name
          << "\": its name repeats another "
          << "field's, so it takes the\n  // accessor " << p.accessor
          << "; its descriptor row keeps "
          << "the name " << p.rowName << ".\n";
      }
      if (p.repeated) {
        h << "  std::shared_ptr<KRVx_PBMutableArray> " << p.accessor << "() const;\n"
          << "  void set" << cap << "(std::shared_ptr<KRVx_PBMutableArray> value);\n"
          << "  uint64_t " << p.accessor << "_Count() const;\n";
      } else {
        std::string type = cppValueType(p);
        bool byRef = p.kind == Kind::String || p.kind == Kind::Bytes;
        h << "  " << (byRef ? "const " + type + "&" : type) << " " << p.accessor << "() const;\n"
          << "  void set" << cap << "(" << type << " value);\n";
      }
      h << "  bool has" << cap << "() const;\n  void setHas" << cap << "(bool value);\n";
      if (!p.repeated) urlForwarders(h, p);
    }
    h << "};\n";
  }

  // The spellings with "URL" that code written against the URL forms reaches the field by; each
  // forwards to the field's own accessor.
  void urlForwarders(std::ostringstream& h, const FieldPlan& p) const {
    std::string url = UrlSpelledName(p.accessor);
    if (url.empty()) return;
    std::string cap = PBCapitalizedName(p.accessor);
    std::string urlCap = PBCapitalizedName(url);
    std::string type = cppValueType(p);
    bool byRef = p.kind == Kind::String || p.kind == Kind::Bytes;
    bool movable = byRef || p.kind == Kind::Message || p.kind == Kind::Group;
    h << "  // URL spellings of " << p.accessor << ".\n"
      << "  " << (byRef ? "const " + type + "&" : type) << " " << url << "() const { return "
      << p.accessor << "(); }\n"
      << "  void set" << urlCap << "(" << type << " value) { set" << cap << "("
      << (movable ? "std::move(value)" : "value") << "); }\n"
      << "  bool has" << urlCap << "() const { return has" << cap << "(); }\n"
      << "  void setHas" << urlCap << "(bool value) { setHas" << cap << "(value); }\n";
  }

  std::string source() const {
    std::ostringstream s;
    s << "// Generated from " << file_.path << " by protogen. Do not edit.\n#include \""
      << OutputStem(file_.path) << ".h\"\n\n#include <bit>\n#include <cstddef>\n\n";
    std::vector<const EnumDef*> allEnums;
    for (const auto& e : file_.enums) allEnums.push_back(e.get());
    allEnums.insert(allEnums.end(), enums_.begin(), enums_.end());
    for (const EnumDef* e : allEnums) enumDefinitions(s, e);
    if (!messages_.empty()) {
      s << "namespace {\n\nconst KRVx_PBExtensionRegistry* " << root_ << "_RootRegistry() { return "
        << root_ << "::extensionRegistry(); }\n\n}  // namespace\n";
    }
    for (const MessageDef* m : messages_) messageDefinitions(s, m);
    rootDefinitions(s);
    return s.str();
  }

  void enumDefinitions(std::ostringstream& s, const EnumDef* e) const {
    std::string name = enumCppName(e);
    s << "bool " << name << "_IsValidValue(int32_t value) {\n  switch (value) {\n";
    std::set<int32_t> seen;
    for (const EnumValue& v : e->values) {
      if (seen.insert(v.number).second) s << "    case " << v.number << ":\n";
    }
    if (!seen.empty()) s << "      return true;\n";
    s << "    default:\n      return false;\n  }\n}\n\n"
      << "const KRVx_PBEnumDescriptor* " << name << "_EnumDescriptor() {\n"
      << "  // Values are known by number; their names are not carried.\n"
      << "  static const PBMessageEnumValueDescription values[] = {\n";
    for (const EnumValue& v : e->values) s << "      {nullptr, " << v.number << "},\n";
    if (e->values.empty()) s << "      {nullptr, 0},\n";
    std::string shortName = name.rfind("KRVx_", 0) == 0 ? name.substr(5) : name;
    s << "  };\n  static const KRVx_PBEnumDescriptor* descriptor =\n"
      << "      KRVx_PBEnumDescriptor::allocDescriptorForName(\"" << shortName << "\", values, "
      << e->values.size() << ", &" << name << "_IsValidValue).release();\n"
      << "  return descriptor;\n}\n\n"
      << "namespace {\n// Found by name through KRVx_PBEnumDescriptor::descriptorForName.\n"
      << "[[maybe_unused]] const bool k" << name << "_registered =\n"
      << "    KRVx_PBEnumDescriptor::registerEnum(\"" << name << "\", &" << name
      << "_EnumDescriptor);\n}  // namespace\n\n";
  }

  void messageDefinitions(std::ostringstream& s, const MessageDef* m) const {
    std::string name = cppName(m);
    std::vector<FieldPlan> plans = plan(m);
    std::string storage = name + "__storage_";
    size_t hasWords = std::max<size_t>(1, (plans.size() + 31) / 32);
    s << "\nnamespace {\n\nstruct " << storage << " {\n  uint32_t _has_storage_[" << hasWords
      << "];\n";
    for (const FieldPlan& p : plans) {
      bool object = p.repeated || p.kind == Kind::String || p.kind == Kind::Bytes ||
                    p.kind == Kind::Message || p.kind == Kind::Group;
      std::string slot = object                 ? "PBObjectSlot"
                         : p.kind == Kind::Enum ? "int32_t"
                                                : p.scalar->slotType;
      s << "  " << slot << " " << p.accessor << ";\n";
    }
    s << "};\n\n";
    std::string pre;
    std::ostringstream rows;
    std::string textInfo;
    uint32_t textCount = 0;
    for (const FieldPlan& p : plans) {
      std::vector<std::string> flags;
      flags.push_back(p.def->label == "required"   ? "FlagRequired"
                      : p.def->label == "repeated" ? "FlagRepeated"
                                                   : "FlagOptional");
      if (p.def->packed) flags.push_back("FlagPackable");
      if (p.def->defaultText && !p.repeated) flags.push_back("FlagHasDefault");
      if (p.kind == Kind::Enum) flags.push_back("FlagEnumByName");
      if (p.def->sensitive) flags.push_back("FlagSensitive");
      if (p.needsTextFormatName) {
        flags.push_back("FlagTextFormatName");
        ++textCount;
        textInfo += VarintBytes(static_cast<uint64_t>(p.def->number)) + "0, ";
        for (unsigned char c : p.def->name) textInfo += std::to_string(c) + ", ";
        textInfo += "0, ";
      }
      std::string flagText;
      for (const std::string& f : flags) {
        flagText +=
            (flagText.empty() ? "" : " | ") + std::string("PBMessageFieldDescription::") + f;
      }
      std::string defaultArray = "k" + name + "_" + p.accessor + "_default";
      std::string optionsArray =
          fieldOptionsArray(*p.def, "k" + name + "_" + p.accessor + "_options", pre);
      rows << "    {\"" << p.rowName << "\", " << p.def->number << ", " << p.hasIndex << ", "
           << flagText << ", KRVx_PBType" << p.typeCode << ", offsetof(" << storage << ", "
           << p.accessor << "), " << optionsArray << ", "
           << defaultInitializer(p, defaultArray, pre) << ", " << typeReference(p) << "},\n";
    }
    s << pre;
    if (textCount > 0) {
      s << "const uint8_t k" << name << "_textFormatInfo[] = {" << VarintBytes(textCount)
        << textInfo << "};\n";
    }
    s << "\n}  // namespace\n\nconst KRVx_PBDescriptor* " << name << "::descriptor() {\n";
    if (!plans.empty()) {
      s << "  static const PBMessageFieldDescription fields[] = {\n" << rows.str() << "  };\n";
    }
    if (!m->enums.empty()) {
      s << "  static const KRVx_PBEnumDescriptor* (*const enums[])() = {";
      for (const auto& e : m->enums) s << "&" << enumCppName(e.get()) << "_EnumDescriptor, ";
      s << "};\n";
    }
    if (!m->extensionRanges.empty()) {
      s << "  static const PBMessageExtensionRangeDescription ranges[] = {";
      for (const auto& [start, end] : m->extensionRanges) s << "{" << start << ", " << end << "}, ";
      s << "};\n";
    }
    s << "  static const KRVx_PBDescriptor* descriptor = "
         "KRVx_PBDescriptor::allocDescriptorForClass(\n"
      << "      \"" << name << "\",\n"
      << "      []() -> std::shared_ptr<KRVx_PBGeneratedMessage> { return " << name
      << "::message(); },\n      &" << root_ << "_RootRegistry, "
      << (plans.empty() ? "nullptr" : "fields") << ", " << plans.size() << ", "
      << (m->enums.empty() ? "nullptr" : "enums") << ", " << m->enums.size() << ", "
      << (m->extensionRanges.empty() ? "nullptr" : "ranges") << ", " << m->extensionRanges.size()
      << ", sizeof(" << storage << "), " << (m->messageSetWireFormat ? "true" : "false") << ", "
      << (textCount > 0 ? "k" + name + "_textFormatInfo" : "nullptr") << ").release();\n"
      << "  return descriptor;\n}\n\n"
      << name << "::" << name << "() : KRVx_PBMessage<" << name << ">(descriptor()) {}\n\n";
    for (size_t i = 0; i < plans.size(); ++i) accessorDefinitions(s, name, plans[i], i);
    if (name == kFieldOptionsClass) fieldOptionsParser(s);
  }

  // The row's options bytes: a static array of a big-endian 32-bit length and the serialized
  // field options, emitted into `pre`; "nullptr" when the field gives no options.
  std::string fieldOptionsArray(const FieldDef& field, const std::string& arrayName,
                                std::string& pre) const {
    std::string bytes = FieldOptionsBytes(index_, file_, field);
    if (bytes.empty()) return "nullptr";
    uint32_t n = static_cast<uint32_t>(bytes.size());
    std::string prefix = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 8), static_cast<char>(n)};
    pre += "const uint8_t " + arrayName + "[] = {";
    std::string separator;
    for (unsigned char c : prefix + bytes) {
      pre += separator + std::to_string(c);
      separator = ", ";
    }
    pre += "};\n";
    return arrayName;
  }

  // Defined with the field options class: the runtime reaches the class through this function
  // alone. Its call from the runtime also keeps this file in every program that reads options.
  static void fieldOptionsParser(std::ostringstream& s) {
    s << "std::shared_ptr<" << kFieldOptionsClass << "> KRVx_PBParseFieldOptions(\n"
      << "    const platform::Data& bytes, const KRVx_PBExtensionRegistry* registry) {\n"
      << "  std::optional<platform::Error> error;\n"
      << "  return " << kFieldOptionsClass << "::parseFromData(bytes, registry, &error);\n}\n\n";
  }

  static std::string VarintBytes(uint64_t value) {
    std::string out;
    do {
      uint8_t byte = value & 0x7F;
      value >>= 7;
      if (value != 0) byte |= 0x80;
      out += std::to_string(byte) + ", ";
    } while (value != 0);
    return out;
  }

  void accessorDefinitions(std::ostringstream& s, const std::string& name, const FieldPlan& p,
                           size_t index) const {
    std::string cap = PBCapitalizedName(p.accessor);
    std::string field = "descriptor()->field(" + std::to_string(index) + ")";
    std::string q = name + "::";
    if (p.repeated) {
      s << "std::shared_ptr<KRVx_PBMutableArray> " << q << p.accessor
        << "() const {\n  return KRVx_PBGetArrayIvarWithField(this, " << field << ");\n}\n"
        << "void " << q << "set" << cap
        << "(std::shared_ptr<KRVx_PBMutableArray> value) {\n  KRVx_PBSetArrayIvarWithField(this, "
        << field << ", std::move(value));\n}\n"
        << "uint64_t " << q << p.accessor << "_Count() const {\n"
        << "  PBObjectPtr array = KRVx_PBGetObjectIvarWithFieldNoAutocreate(this, " << field
        << ");\n  return KRVx_PBArrayCount(static_cast<const KRVx_PBArray*>(array.get()));\n}\n";
    } else {
      std::string type = cppValueType(p);
      switch (p.kind) {
        case Kind::Scalar:
          s << type << " " << q << p.accessor << "() const {\n  return KRVx_PBGet" << p.scalar->ivar
            << "IvarWithField(this, " << field << ");\n}\nvoid " << q << "set" << cap << "(" << type
            << " value) {\n  KRVx_PBSet" << p.scalar->ivar << "IvarWithField(this, " << field
            << ", value);\n}\n";
          break;
        case Kind::Enum:
          s << type << " " << q << p.accessor << "() const {\n  return static_cast<" << type
            << ">(KRVx_PBGetInt32IvarWithField(this, " << field << "));\n}\nvoid " << q << "set"
            << cap << "(" << type << " value) {\n  KRVx_PBSetInt32IvarWithField(this, " << field
            << ", value);\n}\n";
          break;
        case Kind::String:
        case Kind::Bytes: {
          std::string fn = p.kind == Kind::String ? "String" : "Data";
          s << "const " << type << "& " << q << p.accessor << "() const {\n  return KRVx_PBGet"
            << fn << "IvarWithField(this, " << field << ");\n}\nvoid " << q << "set" << cap << "("
            << type << " value) {\n  KRVx_PBSet" << fn << "IvarWithField(this, " << field
            << ", std::move(value));\n}\n";
          break;
        }
        default:
          s << type << " " << q << p.accessor << "() const {\n  return std::static_pointer_cast<"
            << p.ref->cppName << ">(KRVx_PBGetMessageIvarWithField(this, " << field
            << "));\n}\nvoid " << q << "set" << cap << "(" << type
            << " value) {\n  KRVx_PBSetMessageIvarWithField(this, " << field
            << ", std::move(value));\n}\n";
      }
    }
    s << "bool " << q << "has" << cap << "() const {\n  return KRVx_PBGetHasIvar(this, "
      << p.hasIndex << ");\n}\nvoid " << q << "setHas" << cap
      << "(bool value) {\n  KRVx_PBClearFieldFromHasSetter(this, " << field << ", value);\n}\n\n";
  }

  void rootDefinitions(std::ostringstream& s) const {
    if (file_.extensions.empty() && file_.imports.empty()) return;
    size_t count = file_.extensions.size();
    // File-level names carry the root class name: the build compiles several generated files
    // as one translation unit, where two anonymous-namespace names of the same spelling clash.
    const std::string fields = "g" + root_ + "_ExtensionFields";
    s << "namespace {\n\n";
    std::string pre;
    std::ostringstream rows;
    for (size_t i = 0; i < count; ++i) {
      const FieldDef& e = file_.extensions[i];
      FieldPlan p = planField(e);
      const TypeEntry& extendee = index_.resolve(e.extendee, e.scope);
      if (extendee.kind != TypeEntry::Message) throw std::runtime_error("cannot extend an enum");
      bool inRange = false;
      for (const auto& [start, end] : extendee.message->extensionRanges) {
        inRange = inRange || (e.number >= start && e.number < end);
      }
      if (!inRange) {
        throw std::runtime_error(file_.path + ":" + std::to_string(e.line) +
                                 ": extension number outside the extended message's ranges");
      }
      uint32_t options = (p.repeated ? 0x4 : 0) | (e.packed ? 0x8 : 0);
      if (extendee.message->messageSetWireFormat) {
        // A message set holds one message per type id, written as a message-set item.
        if (p.repeated || p.kind != Kind::Message) {
          throw std::runtime_error(file_.path + ":" + std::to_string(e.line) +
                                   ": message-set extensions must be optional messages");
        }
        options |= 0x10;
      }
      std::string ref = p.kind == Kind::Message || p.kind == Kind::Group
                            ? "&" + p.ref->cppName + "::descriptor"
                            : "nullptr";
      std::string enumRef =
          p.kind == Kind::Enum ? "&" + p.ref->cppName + "_EnumDescriptor" : "nullptr";
      rows << "    {\"" << root_ << "_" << p.accessor << "\", KRVx_PBType" << p.typeCode << ", &"
           << extendee.cppName << "::descriptor, " << e.number << ", "
           << defaultInitializer(p, "k" + root_ + "_Extension" + std::to_string(i) + "_default",
                                 pre)
           << ", " << ref << ", " << options << ", " << enumRef << "},\n";
    }
    s << pre;
    if (count > 0) {
      s << "const PBExtensionDescription k" << root_ << "_ExtensionRows[] = {\n"
        << rows.str() << "};\n"
        << "const KRVx_PBExtensionField* " << fields << "[" << count << "];\n";
    }
    s << "\n}  // namespace\n\nconst KRVx_PBExtensionRegistry* " << root_
      << "::extensionRegistry() {\n  static const KRVx_PBExtensionRegistry* registry = [] {\n"
      << "    auto* built = new KRVx_PBExtensionRegistry();\n";
    if (count > 0) {
      s << "    for (size_t i = 0; i < " << count << "; ++i) {\n"
        << "      " << fields << "[i] = new KRVx_PBExtensionField(&k" << root_
        << "_ExtensionRows[i]);\n"
        << "      built->addExtension(" << fields << "[i]);\n"
        << "      KRVx_PBRootObject::globallyRegisterExtension(" << fields << "[i]);\n    }\n";
    }
    for (const std::string& import : file_.imports) {
      const FileDef& imported = index_.file(import);
      if (!imported.extensions.empty() || !imported.imports.empty()) {
        s << "    built->addExtensions(" << SchemaIndex::rootClassName(imported)
          << "::extensionRegistry());\n";
      }
    }
    s << "    return built;\n  }();\n  return registry;\n}\n\n";
    for (size_t i = 0; i < count; ++i) {
      s << "const KRVx_PBExtensionField* " << root_
        << "::" << ExtensionAccessorName(file_.extensions[i]) << "() {\n  extensionRegistry();\n"
        << "  return " << fields << "[" << i << "];\n}\n";
    }
    // Publish the extensions by name before anything asks for them.
    s << "\nnamespace {\n[[maybe_unused]] const KRVx_PBExtensionRegistry* const k" << root_
      << "_BuiltRegistry =\n    " << root_ << "::extensionRegistry();\n}  // namespace\n";
  }

  const SchemaIndex& index_;
  const FileDef& file_;
  std::string root_;
  std::vector<const MessageDef*> messages_;
  std::vector<const EnumDef*> enums_;
};

}  // namespace

std::string OutputStem(const std::string& protoPath) {
  std::string stem = protoPath;
  if (stem.size() > 6 && stem.compare(stem.size() - 6, 6, ".proto") == 0)
    stem.resize(stem.size() - 6);
  return stem + ".pb";
}

GeneratedFile GenerateCpp(const SchemaIndex& index, const FileDef& file) {
  return Generator(index, file).run();
}

}  // namespace protogen
