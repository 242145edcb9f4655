/*
 * Bundle font names are resolved through the bundle's JSON table to files among the system's
 * fonts, and each resolved file is added to fontconfig's application fonts. Families are resolved
 * against the registered names first and then against fontconfig's matching. Every method works
 * under the shared registry's mutex. fileForFont caches matches by family, bold and italic until a
 * registration clears them. fontWithName decides whether a name is known by reading the families
 * of fontconfig's match.
 */
#include "platform/text/font_registry.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <map>
#include <tuple>
#include <mutex>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/value.h"
#include "platform/text/font_registry_state.h"

namespace platform {
namespace {

// A table entry names a file of the system's fonts, never a path.
bool IsPlainFileName(std::string_view name) {
  // Leading dots (such as "../DejaVuSans.ttf") and any slash (such as "/DejaVuSans.ttf") are
  // refused, so an entry can only name a bare file.
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

// The system font whose file is called fileName, wherever fontconfig found it.
std::optional<std::string> FindSystemFontFile(std::string_view fileName) {
  // Only the system set is searched, never application fonts.
  FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
  if (fonts == nullptr) return std::nullopt;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    const std::string_view path(reinterpret_cast<const char*>(file));
    const size_t slash = path.rfind('/');
    // The file's base name is compared, or the whole path when it holds no slash; the first font
    // in the set's order with that name wins.
    if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) == fileName) {
      return std::string(path);
    }
  }
  return std::nullopt;
}

// fontconfig's best match for a family and weight, with the families the matched face answers
// to when `families` is given.
FontFile Match(const std::string& family, bool bold, std::vector<std::string>* families,
               bool italic = false) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FontFile found;
  // Without a match the FontFile keeps an empty path and index 0.
  if (match == nullptr) return found;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    found.path = reinterpret_cast<const char*>(file);
    // When the match has no FC_INDEX, index keeps its default of 0.
    FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
  }
  FcChar8* name = nullptr;
  for (int i = 0;
       families != nullptr && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch;
       ++i) {
    families->push_back(reinterpret_cast<const char*>(name));
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace

bool FontRegistry::registerFont(const Bundle& bundle, std::string_view name) {
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A name already registered returns true without reading the table again.
  if (registry.registered.find(name) != registry.registered.end()) return true;
  std::optional<Data> table = bundle.dataForResource(kFontTableName, "json");
  std::optional<Value> entries = table ? Value::fromJSON(*table) : std::nullopt;
  if (!entries || !entries->isDictionary()) {
    LogSink::Log("FontRegistry: the bundle has no readable font table");
    return false;
  }
  const Value::Dictionary& dictionary = *entries->asDictionary();
  auto entry = dictionary.find(name);
  // Non-string values (such as 7), names absent from the table and entries that are paths are
  // refused without a log message.
  if (entry == dictionary.end() || !entry->second.isString() ||
      !IsPlainFileName(*entry->second.asString())) {
    return false;
  }
  std::optional<std::string> path = FindSystemFontFile(*entry->second.asString());
  if (!path) {
    LogSink::Log("FontRegistry: no system font file " + *entry->second.asString() + " for " +
                 std::string(name));
    return false;
  }
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(),
                              reinterpret_cast<const FcChar8*>(path->c_str()))) {
    LogSink::Log("FontRegistry: fontconfig refused " + *path);
    return false;
  }
  // The entry points at face 0 of the file. emplace cannot overwrite, since the name was checked
  // as absent under the same lock.
  registry.registered.emplace(std::string(name), FontFile{*path, 0});
  // New application fonts may match families better than before.
  registry.matches.clear();
  return true;
}

std::optional<FontFile> FontRegistry::fileForRegisteredFont(std::string_view name) {
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.registered.find(name);
  if (found == registry.registered.end()) return std::nullopt;
  return found->second;
}

FontFile FontRegistry::fileForFont(const TextFont& font) {
  RegistryState& registry = SharedRegistryState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A registered name wins over anything fontconfig would match for that family.
  if (auto found = registry.registered.find(font.family); found != registry.registered.end()) {
    return found->second;
  }
  const auto key = std::make_tuple(font.family, font.bold, font.italic);
  auto cached = registry.matches.find(key);
  if (cached == registry.matches.end()) {
    // Misses are cached too, so a family with no match keeps its empty path until a registration
    // clears the cache.
    cached = registry.matches
                 .emplace(key, Match(font.family, font.bold, nullptr, font.italic))
                 .first;
  }
  return cached->second;
}

std::optional<TextFont> FontRegistry::fontWithName(std::string_view name, double pointSize) {
  const TextFont font{std::string(name), pointSize, false};
  // fileForRegisteredFont takes the mutex itself, so it is called before the lock below is taken.
  if (fileForRegisteredFont(name)) return font;
  std::vector<std::string> families;
  {
    // The registry mutex is held around Match, as it is around every other fontconfig call in the
    // registry.
    std::lock_guard<std::mutex> lock(SharedRegistryState().mutex);
    Match(font.family, false, &families);
  }
  for (const std::string& family : families) {
    // fontconfig answers the system font for a family it lacks, whose families do not include the
    // name, so an unknown name such as "Scratch-Mono" finds no equal and yields nullopt. The
    // comparison ignores case.
    if (strcasecmp(family.c_str(), font.family.c_str()) == 0) return font;
  }
  return std::nullopt;
}

TextFont FontRegistry::systemFont(double pointSize, bool bold) {
  return TextFont{kSystemFontFamily, pointSize, bold};
}

}  // namespace platform
