#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/protogen/proto_schema.h"

namespace protogen {

// Every message and enum of a file and the files it imports, by full name, with the C++ names
// the generated code gives them.
struct TypeEntry {
  enum Kind { Message, Enum } kind = Message;
  std::string cppName;  // class prefix + the nesting path joined with "_"
  std::shared_ptr<MessageDef> message;
  std::shared_ptr<EnumDef> enumDef;
  const FileDef* file = nullptr;
};

class SchemaIndex {
 public:
  // Loads the file and, recursively, its imports from below the include root.
  explicit SchemaIndex(const std::string& includeRoot);
  const FileDef& load(const std::string& path);
  // A file load() has read (directly or as an import).
  const FileDef& file(const std::string& path) const { return *files_.at(path); }

  // Resolves a type reference the way protoc does: from the innermost scope outwards; a
  // leading "." makes the name absolute. Raises std::runtime_error when nothing matches.
  const TypeEntry& resolve(const std::string& name, const std::string& scope) const;
  const TypeEntry& byFullName(const std::string& fullName) const;
  // The extension a custom option names ("unit" in "(unit)"), resolved like a type name among
  // the extensions of the loaded files; null when none has that name.
  const FieldDef* resolveExtension(const std::string& name, const std::string& scope) const;

  // "KRVx_TVBCClientVectorTileRoot" for "client_vector_tile.proto" with prefix "KRVx_TVBC"; the
  // file option (root_class), when given, names it instead.
  static std::string rootClassName(const FileDef& file);

 private:
  void indexMessages(const FileDef& file, const std::vector<std::shared_ptr<MessageDef>>& messages,
                     const std::string& cppPrefix);

  std::string includeRoot_;
  std::map<std::string, std::unique_ptr<FileDef>> files_;
  std::map<std::string, TypeEntry> types_;
  std::map<std::string, const FieldDef*> extensions_;  // by full name
};

}  // namespace protogen
