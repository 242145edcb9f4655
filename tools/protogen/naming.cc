/*
 * Derives C++ member names from schema names. LowerCamel is shared by field and extension
 * accessors, and both then append "_p" to any name found in the reserved set. UrlSpelledName
 * derives the alternate spelling for the forwarding accessors, and EnumValueCamelName builds enum
 * value names in upper camel case.
 */
#include "tools/protogen/naming.h"

#include <cctype>
#include <set>

namespace protogen {
namespace {

// Names a field accessor may not take as they stand: members of the message base and the
// platform's object protocol, and C++ keywords.
const std::set<std::string>& ReservedNames() {
  // Built on first call and shared by both accessor rules.
  static const std::set<std::string> names = {
      "autorelease", "class", "className", "clear", "copy", "data", "dealloc", "debugDescription",
      "delimitedData", "description", "descriptor", "hash", "id", "init", "isEqual",
      "isInitialized", "message", "mutableCopy", "new", "release", "retain", "retainCount", "self",
      "serializedSize", "super", "unknownFields", "zone",
      // C++ keywords that a lower-camel field name can spell.
      "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
      "concept", "const", "consteval", "constexpr", "constinit", "continue", "default", "delete",
      "do", "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
      "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "noexcept", "not",
      "nullptr", "operator", "or", "private", "protected", "public", "register", "requires",
      "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
      "virtual", "void", "volatile", "while", "xor"};
  return names;
}

// Leading underscores are dropped, a character after an underscore or a digit is upper-cased, and
// the first character is lowered: "tile_2d" becomes "tile2D", "_Foo" becomes "foo".
std::string LowerCamel(const std::string& name) {
  std::string result;
  bool upperNext = false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '_') {
      // The first underscore of a run sets the flag and later ones keep it, so "a__b" gives "aB".
      upperNext = !result.empty();
      continue;
    }
    if (upperNext) {
      result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      result += c;
    }
    upperNext = std::isdigit(static_cast<unsigned char>(c)) != 0;
  }
  if (!result.empty()) {
    result[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(result[0])));
  }
  return result;
}

}  // namespace

std::string FieldAccessorName(const FieldDef& field) {
  // An explicit accessor also skips the Array suffix and the reserved check.
  if (!field.accessor.empty()) return field.accessor;
  std::string name = LowerCamel(field.name);
  // A group's field takes its type's name with the first letter lowered ("clickableIcon").
  if (field.typeName == "group" && !field.name.empty()) {
    name = field.name;
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  }
  // Repeated names return before the reserved check: "data" becomes "dataArray", not
  // "data_pArray".
  if (field.label == "repeated") return name + "Array";
  if (ReservedNames().count(name) != 0) name += "_p";
  return name;
}

std::string ExtensionAccessorName(const FieldDef& field) {
  std::string name = LowerCamel(field.name);
  if (ReservedNames().count(name) != 0) name += "_p";
  return name;
}

// "urlPath" becomes "URLPath", but "curlUrls" stays unchanged because a lower-case letter follows
// "Url", and the empty return then means no forwarding accessors.
std::string UrlSpelledName(const std::string& accessorName) {
  // "Url" counts as a word when a capital, a digit or the end follows it; a leading "url" too.
  auto wordEndsAt = [&](size_t end) {
    return end == accessorName.size() ||
           std::isupper(static_cast<unsigned char>(accessorName[end])) ||
           std::isdigit(static_cast<unsigned char>(accessorName[end]));
  };
  std::string result;
  size_t i = 0;
  while (i < accessorName.size()) {
    bool word = accessorName.compare(i, 3, "Url") == 0 ||
                (i == 0 && accessorName.compare(0, 3, "url") == 0);
    if (word && wordEndsAt(i + 3)) {
      result += "URL";
      i += 3;
    } else {
      result += accessorName[i++];
    }
  }
  return result == accessorName ? std::string() : result;
}

std::string EnumValueCamelName(const std::string& protoName) {
  std::string result;
  bool upperNext = true;
  for (char c : protoName) {
    if (c == '_') {
      upperNext = true;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(c);
    // Only the first letter of each underscore-separated word stays upper case: "FOO_BAR_2"
    // becomes "FooBar2"; digits pass through unchanged.
    result += static_cast<char>(upperNext ? std::toupper(u) : std::tolower(u));
    upperNext = false;
  }
  return result;
}

}  // namespace protogen
