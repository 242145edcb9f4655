#pragma once

#include <string>

#include "tools/protogen/proto_schema.h"

namespace protogen {

// The accessor name of a field: lower camel case ("map_tile" -> "mapTile", a letter after a digit
// upper-cased), a group's type name with its first letter lowered, "Array" appended for
// repeated fields, and "_p" appended to names that would collide with the message base or the
// language ("hash_p", "id_p", "description_p").
// An (accessor) option replaces the whole rule.
std::string FieldAccessorName(const FieldDef& field);
// The name the field's URL-spelled forwarding accessors take ("iconUrl" -> "iconURL", "url" ->
// "URL"), or empty when the name holds no word "Url".
std::string UrlSpelledName(const std::string& accessorName);
// The same rule for an extension's selector (no "Array" suffix).
std::string ExtensionAccessorName(const FieldDef& field);
// "TYPE_DOUBLE" -> "TypeDouble".
std::string EnumValueCamelName(const std::string& protoName);

}  // namespace protogen
