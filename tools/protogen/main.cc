// protogen: turns proto2 schema files into the C++ message classes of the protocol-buffer
// runtime (field tables, storage layouts, typed accessors, enum validity functions, extension
// rows and file roots).
//
//   protogen --root <include root> --out <output dir> <schema path relative to the root>...
//
// For each schema it writes <out>/<path without .proto>.pb.h and .pb.cc.
//
// Schema conventions: every file sets `option objc_class_prefix = "KRVx_XYZ";` (the class
// prefix); the file root class is the prefix, the file's base name in upper camel case and
// "Root", unless `option (root_class) = "...";` names it. A field marked `[(sensitive) = true]`
// holds a secret: text output and descriptions print "<redacted>" in its place. A field whose
// name repeats another's in the same message takes `[(accessor) = "name"]` for its C++ accessor;
// its descriptor row keeps the shared name. `[deprecated = true]` is noted in the header. The
// field options a schema gives (packed, deprecated, lazy, weak, and custom options: extensions of
// krv.pb.FieldOptions that the file or its imports declare) travel serialized in the field's
// row, where the runtime parses them on demand; (sensitive) and (accessor) stay out of them. A
// message with `option message_set_wire_format = true;` is a message set; its extensions must be
// optional messages. Every singular field whose accessor holds the word "Url" also answers
// forwarding accessors spelled "URL" (iconUrl: iconURL, hasIconURL, setIconURL, setHasIconURL).
// Every enum is published by name for KRVx_PBEnumDescriptor::descriptorForName.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/protogen/cpp_generator.h"
#include "tools/protogen/schema_index.h"

namespace {

void Write(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = ".";
  std::string out;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      inputs.push_back(arg);
    }
  }
  if (out.empty() || inputs.empty()) {
    std::cerr << "usage: protogen --root <dir> --out <dir> <schema.proto>...\n";
    return 2;
  }
  try {
    protogen::SchemaIndex index(root);
    for (const std::string& input : inputs) {
      const protogen::FileDef& file = index.load(input);
      protogen::GeneratedFile generated = protogen::GenerateCpp(index, file);
      std::string stem = out + "/" + protogen::OutputStem(input);
      Write(stem + ".h", generated.header);
      Write(stem + ".cc", generated.source);
    }
  } catch (const std::exception& error) {
    std::cerr << "protogen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
