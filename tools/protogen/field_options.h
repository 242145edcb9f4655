#pragma once

#include <string>

#include "tools/protogen/proto_schema.h"
#include "tools/protogen/schema_index.h"

namespace protogen {

// The C++ class of the descriptor schema's field options. The runtime parses every field's
// options bytes into it, and a custom field option is an extension of it.
inline constexpr char kFieldOptionsClass[] = "KRVx_PBFieldOptions";

// A field's options as a serialized field options message, the way any encoder writes it: the
// standard options the schema gives (packed, deprecated, lazy, weak), then the custom ones (the
// extensions of the field options that the file or its imports declare), by field number. Empty
// when the field gives none. The generator's own directives, (sensitive) and (accessor), are not
// field options and stay out. Raises std::runtime_error ("path:line: ...") for an option the
// field options do not have or a value that does not fit it.
std::string FieldOptionsBytes(const SchemaIndex& index, const FileDef& file, const FieldDef& field);

}  // namespace protogen
