// Font files registered by path, and fonts looked up by PostScript name.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

#include "platform/text/font_registry.h"
#include "platform/text/font_registry_state.h"

namespace platform {
namespace {

// The PostScript names of the faces in a font file; empty when it holds no font fontconfig reads.
std::vector<std::string> PostScriptNames(const std::string& path) {
  std::vector<std::string> names;
  int count = 0;
  // The first query runs with count still 0 and sets count to the number of faces in the file, so
  // a file of three faces is queried at 0, 1 and 2; a file fontconfig cannot read gives nullptr at
  // index 0 and leaves names empty.
  for (int index = 0; index == 0 || index < count; ++index) {
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), index,
                                      nullptr, &count);
    // A face that fails to load ends the scan, keeping the names gathered before it.
    if (face == nullptr) break;
    FcChar8* name = nullptr;
    // A face without a PostScript name adds nothing to names.
    if (FcPatternGetString(face, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch) {
      // The string belongs to the pattern, so it is copied here, before FcPatternDestroy frees it.
      names.emplace_back(reinterpret_cast<const char*>(name));
    }
    FcPatternDestroy(face);
  }
  return names;
}

}  // namespace

FontRegistry::FileRegistration FontRegistry::registerFontFile(const std::string& path,
                                                              std::string* error) {
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Files are keyed by the exact path string, so a second call with the same path is refused
  // before the file is read again.
  if (registry.files.find(path) != registry.files.end()) {
    if (error) *error = "the font file is already registered";
    return FileRegistration::kAlreadyRegistered;
  }
  // The faces are read before fontconfig sees the file, so a file holding no readable face is
  // never added as an application font.
  std::vector<std::string> names = PostScriptNames(path);
  if (names.empty()) {
    if (error) *error = "no font in " + path;
    return FileRegistration::kFailed;
  }
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(),
                              reinterpret_cast<const FcChar8*>(path.c_str()))) {
    if (error) *error = "fontconfig refused " + path;
    return FileRegistration::kFailed;
  }
  // The file's own faces answer to their names from now on, over bundle names mapped elsewhere.
  for (size_t i = 0; i < names.size(); ++i) {
    // operator[] overwrites any earlier entry of the same name. Two copies of one font both carry
    // "DejaVuSans-Oblique", and the one registered last answers to it.
    registry.registered[names[i]] = FontFile{path, static_cast<int>(i)};
  }
  // The names are kept per path so that unregisterFontFile knows which entries to drop and which
  // it may hand back to another file.
  registry.files.emplace(path, std::move(names));
  // Cached fileForFont matches may now resolve differently, so they are all recomputed on their
  // next lookup.
  registry.matches.clear();
  return FileRegistration::kRegistered;
}

bool FontRegistry::unregisterFontFile(const std::string& path, std::string* error) {
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto file = registry.files.find(path);
  if (file == registry.files.end()) {
    if (error) *error = "the font file is not registered";
    return false;
  }
  for (const std::string& name : file->second) {
    auto entry = registry.registered.find(name);
    // Only entries that still point at this path are erased; a name that a later file has taken
    // over stays with that file.
    if (entry != registry.registered.end() && entry->second.path == path) {
      registry.registered.erase(entry);
    }
  }
  // The names are moved out before the erase, which invalidates file.
  const std::vector<std::string> names = std::move(file->second);
  registry.files.erase(file);
  // A name another registered file also carries answers with that file again.
  for (const std::string& name : names) {
    // The loop walks the other files in path order, and the first that carries the name takes it
    // back with that name's position in its list. With first.ttf and second.ttf both carrying
    // "DejaVuSans-Oblique", unregistering second.ttf maps the name to first.ttf again.
    if (registry.registered.count(name)) continue;
    for (const auto& [otherPath, otherNames] : registry.files) {
      auto at = std::find(otherNames.begin(), otherNames.end(), name);
      if (at != otherNames.end()) {
        registry.registered[name] = FontFile{otherPath, static_cast<int>(at - otherNames.begin())};
        break;
      }
    }
  }
  // fontconfig cannot drop one application font: clear them all and add back the rest.
  FcConfig* config = FcConfigGetCurrent();
  FcConfigAppFontClear(config);
  std::vector<std::string> kept;
  // The kept set takes the files of every registered entry, bundle fonts' system files included,
  // and every remaining registered file. Sorting and unique then add each path once.
  for (const auto& [name, font] : registry.registered) kept.push_back(font.path);
  for (const auto& [kept_path, names] : registry.files) kept.push_back(kept_path);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  for (const std::string& keptPath : kept) {
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(keptPath.c_str()));
  }
  // Matches cached while the dropped file was an application font may point at it, so the cache is
  // cleared.
  registry.matches.clear();
  return true;
}

bool FontRegistry::isFontFileRegistered(const std::string& path) {
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.files.find(path) != registry.files.end();
}

std::optional<TextFont> FontRegistry::fontWithPostScriptName(std::string_view name,
                                                             double pointSize) {
  // An empty name answers nullopt without taking the lock or asking fontconfig.
  if (name.empty()) return std::nullopt;
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A registered name answers with itself as the family, which fileForFont then finds among the
  // registered entries.
  if (registry.registered.find(name) != registry.registered.end()) {
    return TextFont{std::string(name), pointSize};
  }
  // fontconfig always answers with some font: only a face carrying the very name counts.
  const std::string wanted(name);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<TextFont> font;
  FcChar8* found = nullptr;
  FcChar8* family = nullptr;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  // The face counts only when its PostScript name is exactly the one asked for and it has a
  // family. A name such as "DejaVuSans-Bol" gets a different face's name back and so answers
  // nullopt.
  if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &found) == FcResultMatch &&
      wanted == reinterpret_cast<const char*>(found) &&
      FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Bold means a weight of at least FC_WEIGHT_BOLD, and italic means any slant other than roman,
    // oblique included.
    font = TextFont{reinterpret_cast<const char*>(family), pointSize, weight >= FC_WEIGHT_BOLD,
                    slant != FC_SLANT_ROMAN};
  }
  // The family has already been copied into the TextFont, so the match can be freed.
  FcPatternDestroy(match);
  return font;
}

}  // namespace platform
