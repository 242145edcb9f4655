#pragma once

#include <string>

#include "tools/protogen/schema_index.h"

namespace protogen {

struct GeneratedFile {
  std::string header;
  std::string source;
};

// The C++ of one schema file: a header declaring its enums, root class and message classes with
// typed accessors, and one source file holding the static field tables, enum tables, extension
// rows and accessor bodies (one translation unit per schema file).
GeneratedFile GenerateCpp(const SchemaIndex& index, const FileDef& file);

// "proto/testdata/all_types.proto" -> "proto/testdata/all_types.pb".
std::string OutputStem(const std::string& protoPath);

}  // namespace protogen
