#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

namespace platform {

// A directory of resources: files found by name and extension, and localised string tables.
//
// Layout of a bundle directory:
//   Info.json                      optional; a JSON object, "identifier" names the bundle
//   <name>.<ext>, <subdir>/...     resources
//   <language>.lproj/<Table>.json  string tables: a JSON object from key to text (or to a
//                                  dictionary of plural forms, read with localizedValueForKey)
//
// Look-ups are confined to the bundle: a name or extension containing "/" or "..", or a
// subdirectory with a "." or ".." component, finds nothing.
class Bundle {
 public:
  // The table used when none is named.
  static constexpr const char kDefaultTable[] = "Localizable";

  // The bundle at path, or null when path is not a directory.
  static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

  // The application's bundle: the directory set by the host, by default the directory of the
  // running executable.
  static std::shared_ptr<Bundle> mainBundle();
  static void setMainBundlePath(const std::string& path);
  // The bundle of the shared library or program whose code holds address: the directory of that
  // file, wherever the program runs from. A library's own resources sit there; the main bundle
  // is the application's. Null when no loaded file holds the address.
  static std::shared_ptr<Bundle> bundleContainingAddress(const void* address);

  // Languages asked for localised strings, most preferred first ("de-CH", "de", "en"). By default
  // taken once from $LANGUAGE, $LC_ALL, $LC_MESSAGES or $LANG; the host may set them.
  static std::vector<std::string> preferredLanguages();
  static void setPreferredLanguages(std::vector<std::string> languages);

  const std::string& bundlePath() const { return path_; }
  // Resources sit at the top of the bundle.
  const std::string& resourcePath() const { return path_; }
  std::optional<std::string> bundleIdentifier() const;
  // The bundle's Info.json object (empty when missing or unreadable).
  const Value::Dictionary& infoDictionary() const { return info_; }

  // Path of the resource name.extension (an empty extension means name is the whole file name),
  // in subdirectory when given, else in the language folders; nullopt when it is not there or
  // the names would leave the bundle.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view extension,
                                             std::string_view subdirectory = {}) const;
  std::optional<Data> dataForResource(std::string_view name, std::string_view extension) const;
  // The bundle inside this one called name + ".bundle".
  std::shared_ptr<Bundle> bundleForResource(std::string_view name) const;

  // The localised text of key in the table (empty table name: "Localizable"); when the preferred
  // languages have none, value when it is not empty, else the key itself.
  std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                    std::string_view table = {}) const;
  // The localised text of key (as localizedStringForKey finds it) with its placeholders filled
  // by the arguments, as FormatStringWithArguments fills them.
  std::string localizedStringWithArguments(std::string_view key,
                                           const std::vector<std::string>& arguments,
                                           std::string_view table = {}) const;
  // The raw entry of key for the first preferred language that has it (a string, or a
  // dictionary of plural forms); nullopt when none has it.
  std::optional<Value> localizedValueForKey(std::string_view key,
                                            std::string_view table = {}) const;

  // Languages for which the bundle has an .lproj folder, sorted.
  std::vector<std::string> localizations() const;

  explicit Bundle(std::string path);

 private:
  // The folder names searched for localised files, in order.
  std::vector<std::string> languageFolders() const;
  const Value::Dictionary* table(const std::string& folder, const std::string& name) const;

  std::string path_;
  Value::Dictionary info_;
  mutable std::mutex tablesMutex_;
  // folder + "/" + table -> parsed table (null when missing or unreadable, so it is read once).
  mutable std::map<std::string, std::unique_ptr<Value::Dictionary>> tables_;
};

}  // namespace platform
