/*
 * Finds a bundle's resources and localised strings on disk. A Bundle trims trailing slashes from
 * its path and reads Info.json once when it is built. Process-wide state (the main bundle's path
 * and instance, the preferred languages) sits in a never-freed Globals under one mutex and is
 * filled on first request. Look-ups first reject names that could leave the bundle, then try the
 * plain location and then each folder from languageFolders in order. String tables are parsed on
 * first use and cached per folder and name, misses included, under a per-bundle mutex.
 */
#include "platform/foundation/bundle.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/file_util.h"
#include "platform/foundation/log_sink.h"

namespace platform {
namespace {

// Info files and string tables are small; anything larger is not ours.
constexpr size_t kMaxTableBytes = 8u * 1024 * 1024;

// All fields are guarded by mutex; main is built from mainPath, or from the executable's directory
// when mainPath is empty, and languages stays unset until first asked for.
struct Globals {
  std::mutex mutex;
  std::string mainPath;
  std::shared_ptr<Bundle> main;
  std::optional<std::vector<std::string>> languages;
};

// Never destroyed: work still running on other threads while exit destroys static objects
// (cache and log workers) asks for the bundle and its languages.
Globals& Shared() {
  static Globals& globals = *new Globals;
  return globals;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A single file-name part: no separator, no "..", no zero byte.
bool IsSafeNamePart(std::string_view part) {
  // Any ".." substring is refused, so a name like "a..b" finds nothing too.
  return part.find('/') == std::string_view::npos && part.find("..") == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

// A relative folder inside the bundle: components that are neither empty, "." nor "..".
bool IsSafeSubdirectory(std::string_view subdirectory) {
  // An empty subdirectory means the bundle's top level.
  if (subdirectory.empty()) return true;
  if (subdirectory.front() == '/' || subdirectory.find('\0') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  // Running while start <= size lets a trailing slash produce a final empty component, so "a/" is
  // refused, as is "a//b".
  while (start <= subdirectory.size()) {
    size_t end = subdirectory.find('/', start);
    if (end == std::string_view::npos) end = subdirectory.size();
    std::string_view component = subdirectory.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path with no slash, or one directly under the root, gives "/".
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> ExecutablePath() {
  std::vector<char> buffer(4096);
  // readlink adds no terminator, so the string is built from the returned length; an error or
  // empty result gives nullopt.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string ExecutableDirectory() {
  const std::optional<std::string> path = ExecutablePath();
  return path ? DirectoryOf(*path) : ".";
}

// "de_CH.UTF-8@euro" -> "de-CH"; "C" and "POSIX" name no language.
std::string LanguageFromLocaleName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  // A name with nothing before "." or "@", such as ".UTF-8", gives no language.
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::string language(name);
  std::replace(language.begin(), language.end(), '_', '-');
  return language;
}

// Each usable entry of $LANGUAGE comes first, then one language from LC_ALL, LC_MESSAGES or LANG;
// with LANGUAGE="fr:de" and LANG="en_US.UTF-8" the result is fr, de, en-US.
std::vector<std::string> LanguagesFromEnvironment() {
  std::vector<std::string> languages;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string language = LanguageFromLocaleName(rest.substr(0, colon));
      if (!language.empty()) languages.push_back(language);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    std::string language = LanguageFromLocaleName(value);
    if (!language.empty()) languages.push_back(language);
    // Stops at the first variable that is set, even when it names no language (such as "C"), so
    // later variables are not read.
    break;
  }
  if (languages.empty()) languages.push_back("en");
  return languages;
}

std::optional<Value::Dictionary> ReadJSONObject(const std::string& path) {
  std::optional<Error> error;
  // Files above kMaxTableBytes are refused; an unreadable file returns nothing without a log line
  // here, while bad JSON or a non-object is logged.
  std::optional<Data> bytes = FileUtil::readRegularFile(path, &error, kMaxTableBytes, true);
  if (!bytes) return std::nullopt;
  std::optional<Value> value = Value::fromJSON(*bytes, &error);
  if (!value || !value->isDictionary()) {
    LogSink::Log("Bundle: ignoring unreadable file " + path +
                 (error ? ": " + error->localizedDescription() : ""));
    return std::nullopt;
  }
  return *value->asDictionary();
}

}  // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  std::string infoPath = path_ + "/Info.json";
  if (IsRegularFile(infoPath)) {
    // A missing or unreadable Info.json leaves info_ empty.
    if (std::optional<Value::Dictionary> info = ReadJSONObject(infoPath)) info_ = std::move(*info);
  }
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
  // The directory check lives here; the constructor takes any path, which mainBundle relies on.
  if (path.empty() || !IsDirectory(path)) return nullptr;
  return std::make_shared<Bundle>(path);
}

std::shared_ptr<Bundle> Bundle::mainBundle() {
  Globals& globals = Shared();
  std::lock_guard<std::mutex> lock(globals.mutex);
  if (!globals.main) {
    // The main bundle is built even when its directory is missing; its look-ups then find nothing.
    std::string path = globals.mainPath.empty() ? ExecutableDirectory() : globals.mainPath;
    globals.main = std::make_shared<Bundle>(path);
  }
  return globals.main;
}

std::shared_ptr<Bundle> Bundle::bundleContainingAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  std::optional<std::string> file = std::string(info.dli_fname);
  // Code linked into the program itself is reported under the name the program was started
  // with, which may be relative to a directory long left; the kernel knows the real file.
  if (!file->starts_with('/')) file = ExecutablePath();
  // An unreadable /proc/self/exe gives null.
  return file ? bundleWithPath(DirectoryOf(*file)) : nullptr;
}

void Bundle::setMainBundlePath(const std::string& path) {
  Globals& globals = Shared();
  std::lock_guard<std::mutex> lock(globals.mutex);
  globals.mainPath = path;
  // Dropping the cached bundle makes the next mainBundle call build one at the new path; bundles
  // already handed out keep the old path.
  globals.main.reset();
}

std::vector<std::string> Bundle::preferredLanguages() {
  Globals& globals = Shared();
  std::lock_guard<std::mutex> lock(globals.mutex);
  // The environment is read once; later changes to it are seen only through setPreferredLanguages.
  if (!globals.languages) globals.languages = LanguagesFromEnvironment();
  return *globals.languages;
}

void Bundle::setPreferredLanguages(std::vector<std::string> languages) {
  Globals& globals = Shared();
  std::lock_guard<std::mutex> lock(globals.mutex);
  globals.languages = std::move(languages);
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  auto found = info_.find("identifier");
  if (found == info_.end() || !found->second.isString()) return std::nullopt;
  return *found->second.asString();
}

std::vector<std::string> Bundle::languageFolders() const {
  std::vector<std::string> folders;
  auto add = [&](const std::string& language) {
    // Empty or unsafe names and repeats are dropped, so preferences "de-CH", "de" give
    // de-CH.lproj, de.lproj, Base.lproj, en.lproj.
    if (language.empty() || !IsSafeNamePart(language)) return;
    std::string folder = language + ".lproj";
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  };
  for (const std::string& language : preferredLanguages()) {
    add(language);
    size_t dash = language.find('-');
    if (dash != std::string::npos) add(language.substr(0, dash));
  }
  add("Base");
  add("en");
  return folders;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name,
                                                   std::string_view extension,
                                                   std::string_view subdirectory) const {
  if (name.empty() || !IsSafeNamePart(name) || !IsSafeNamePart(extension) ||
      !IsSafeSubdirectory(subdirectory)) {
    return std::nullopt;
  }
  std::string file(name);
  if (!extension.empty()) {
    file += ".";
    file += extension;
  }
  std::string folder = subdirectory.empty() ? std::string() : "/" + std::string(subdirectory);
  std::string candidate = path_ + folder + "/" + file;
  // The top level (or subdirectory) wins over language folders; a directory counts as found, which
  // bundleForResource needs for ".bundle" folders.
  if (IsRegularFile(candidate) || IsDirectory(candidate)) return candidate;
  for (const std::string& language : languageFolders()) {
    // The subdirectory sits inside the language folder, as in de.lproj/Images/logo.png.
    candidate = path_ + "/" + language + folder + "/" + file;
    if (IsRegularFile(candidate) || IsDirectory(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<Data> Bundle::dataForResource(std::string_view name,
                                            std::string_view extension) const {
  std::optional<std::string> path = pathForResource(name, extension);
  if (!path) return std::nullopt;
  // Read with the default size cap; a file that cannot be read gives nullopt and no error.
  return FileUtil::readRegularFile(*path, nullptr, FileUtil::kDefaultMaxReadBytes, true);
}

std::shared_ptr<Bundle> Bundle::bundleForResource(std::string_view name) const {
  std::optional<std::string> path = pathForResource(name, "bundle");
  return path ? bundleWithPath(*path) : nullptr;
}

const Value::Dictionary* Bundle::table(const std::string& folder, const std::string& name) const {
  std::string key = folder + "/" + name;
  // Look-up and parse both run under the lock, so two threads asking for the same table parse it
  // once.
  std::lock_guard<std::mutex> lock(tablesMutex_);
  auto found = tables_.find(key);
  if (found == tables_.end()) {
    std::unique_ptr<Value::Dictionary> parsed;
    std::string path = path_ + "/" + key + ".json";
    if (IsRegularFile(path)) {
      if (std::optional<Value::Dictionary> object = ReadJSONObject(path)) {
        parsed = std::make_unique<Value::Dictionary>(std::move(*object));
      }
    }
    // A null entry is stored for a missing or unreadable table, so it is not looked for again.
    found = tables_.emplace(key, std::move(parsed)).first;
  }
  // Entries are never replaced, so the table outlives the lock.
  return found->second.get();
}

std::optional<Value> Bundle::localizedValueForKey(std::string_view key,
                                                  std::string_view tableName) const {
  std::string name = tableName.empty() ? kDefaultTable : std::string(tableName);
  // The table name becomes part of a path, so names with "/" or ".." are refused.
  if (!IsSafeNamePart(name)) return std::nullopt;
  for (const std::string& folder : languageFolders()) {
    // A folder without the table, or whose table lacks the key, passes on to the next folder.
    if (const Value::Dictionary* entries = table(folder, name)) {
      auto found = entries->find(key);
      if (found != entries->end()) return found->second;
    }
  }
  return std::nullopt;
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value,
                                          std::string_view tableName) const {
  std::optional<Value> entry = localizedValueForKey(key, tableName);
  if (entry && entry->isString()) return *entry->asString();
  // Also used when the entry is not a string, such as a dictionary of plural forms.
  return std::string(value.empty() ? key : value);
}

std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> languages;
  for (const std::string& folder : FileUtil::subdirectories(path_)) {
    constexpr std::string_view kSuffix = ".lproj";
    // The size check skips a folder named only ".lproj", which would give an empty language.
    if (folder.size() > kSuffix.size() && folder.ends_with(kSuffix)) {
      languages.push_back(folder.substr(0, folder.size() - kSuffix.size()));
    }
  }
  return languages;
}

}  // namespace platform
