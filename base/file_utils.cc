/*
 * Each function passes its arguments to the matching platform::Directories call and returns that
 * answer unchanged, so the behaviour described at the declarations comes from the platform layer.
 */
#include "base/file_utils.h"

bool KRVSetProtectFileUntilFirstUserAuthentication(const std::string& path) {
  return platform::Directories::protectFile(path);
}

std::optional<std::string> KRVDirectoryURL(platform::Directories::Kind kind) {
  return platform::Directories::directory(kind);
}

std::optional<std::string> KRVCreateDirectoryInDirectory(platform::Directories::Kind kind,
                                                         const char* name,
                                                         std::optional<platform::Error>* error) {
  return platform::Directories::createDirectoryInDirectory(kind, name, error);
}

bool KRVDeleteDirectoryContents(const std::string& directory) {
  return platform::Directories::deleteDirectoryContents(directory);
}

// An empty path, the declared default, is passed through as is.
uint64_t KRVFileSystemFreeSpaceInBytes(const std::string& path) {
  return platform::Directories::freeSpaceInBytes(path);
}
