/*
 * Reads proto files from below an include root, parses each once, and indexes the messages, enums
 * and extensions they declare by full name. Each type is given the C++ name the generated code
 * uses. load() caches a file by path and loads its imports before indexing its own declarations;
 * resolve() and resolveExtension() then search those indexes from the innermost scope outwards.
 */
#include "tools/protogen/schema_index.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace protogen {

SchemaIndex::SchemaIndex(const std::string& includeRoot) : includeRoot_(includeRoot) {}

const FileDef& SchemaIndex::load(const std::string& path) {
  auto found = files_.find(path);
  // A second load of the same path, directly or as an import, returns the parsed file without
  // reading the disk again.
  if (found != files_.end()) return *found->second;
  std::ifstream in(includeRoot_ + "/" + path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  auto file = std::make_unique<FileDef>(ParseProtoFile(path, text.str()));
  if (file->classPrefix.empty()) {
    throw std::runtime_error(path + ": option objc_class_prefix is required");
  }
  const FileDef& result = *file;
  // Storing the file before its imports load lets an import cycle stop at the cache check above;
  // result stays valid because moving the unique_ptr leaves the FileDef in place.
  files_[path] = std::move(file);
  for (const std::string& import : result.imports) load(import);
  // Imports are indexed first, so when two files declare the same full name the importing file's
  // entry overwrites the import's.
  indexMessages(result, result.messages, result.classPrefix);
  for (const auto& e : result.enums) {
    types_[e->fullName] =
        TypeEntry{TypeEntry::Enum, result.classPrefix + e->name, nullptr, e, &result};
  }
  for (const FieldDef& extension : result.extensions) {
    std::string scope = extension.scope;
    // An extension declared in a file with no package and no enclosing message is keyed by its
    // bare name.
    extensions_[scope.empty() ? extension.name : scope + "." + extension.name] = &extension;
  }
  return result;
}

void SchemaIndex::indexMessages(const FileDef& file,
                                const std::vector<std::shared_ptr<MessageDef>>& messages,
                                const std::string& cppPrefix) {
  for (const auto& message : messages) {
    std::string cppName = cppPrefix + message->name;
    types_[message->fullName] = TypeEntry{TypeEntry::Message, cppName, message, nullptr, &file};
    // Nested types take the parent's C++ name and "_": Inner inside Outer with prefix "P" becomes
    // "POuter_Inner".
    indexMessages(file, message->messages, cppName + "_");
    for (const auto& e : message->enums) {
      types_[e->fullName] = TypeEntry{TypeEntry::Enum, cppName + "_" + e->name, nullptr, e, &file};
    }
  }
}

namespace {

// Looks a name up the way protoc resolves references: from the innermost scope outwards; a
// leading "." makes the name absolute.
template <typename Map>
auto FindInScopes(const Map& map, const std::string& name, const std::string& scope) {
  // For "Foo" in scope "a.b" the candidates are "a.b.Foo", "a.Foo", then "Foo".
  if (!name.empty() && name[0] == '.') return map.find(name.substr(1));
  std::string current = scope;
  while (true) {
    auto found = map.find(current.empty() ? name : current + "." + name);
    if (found != map.end() || current.empty()) return found;
    size_t dot = current.rfind('.');
    current = dot == std::string::npos ? "" : current.substr(0, dot);
  }
}

}  // namespace

const TypeEntry& SchemaIndex::resolve(const std::string& name, const std::string& scope) const {
  auto found = FindInScopes(types_, name, scope);
  if (found != types_.end()) return found->second;
  throw std::runtime_error("unknown type \"" + name + "\" in " + (scope.empty() ? "file" : scope));
}

const FieldDef* SchemaIndex::resolveExtension(const std::string& name,
                                              const std::string& scope) const {
  auto found = FindInScopes(extensions_, name, scope);
  // Unlike resolve(), a miss is not an error here.
  return found == extensions_.end() ? nullptr : found->second;
}

const TypeEntry& SchemaIndex::byFullName(const std::string& fullName) const {
  auto found = types_.find(fullName);
  if (found == types_.end()) throw std::runtime_error("unknown type \"" + fullName + "\"");
  return found->second;
}

std::string SchemaIndex::rootClassName(const FileDef& file) {
  if (!file.rootClass.empty()) return file.rootClass;
  std::string base = file.path;
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // A file named just ".proto" keeps its name.
  if (base.size() > 6 && base.compare(base.size() - 6, 6, ".proto") == 0) {
    base.resize(base.size() - 6);
  }
  std::string camel;
  bool upper = true;
  for (char c : base) {
    if (c == '_' || c == '-') {
      upper = true;
      continue;
    }
    // For "dir/my_file-name.proto" with prefix "P", separators are dropped and the letter after
    // each is raised, giving "PMyFileNameRoot"; other letters keep their case.
    camel += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return file.classPrefix + camel + "Root";
}

}  // namespace protogen
