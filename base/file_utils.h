#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/directories.h"
#include "platform/foundation/error.h"

// Files and directories of the application. The files these guard hold tokens, cookies and
// server-sent keys, so protecting one means making it private to the user.

// Makes the file mode 0600 in a 0700 directory; answers whether it is so afterwards. Tests get
// no exemption: they exercise the real protection.
bool KRVSetProtectFileUntilFirstUserAuthentication(const std::string& path);

// The directory of that kind, created when missing; null on failure.
std::optional<std::string> KRVDirectoryURL(platform::Directories::Kind kind);
// A subdirectory of that kind's directory: a null name means the main bundle's identifier, an
// empty one the directory itself. The path comes back even when making it failed (the failure
// goes to error); a missing base directory or a name that would leave the directory gives null.
std::optional<std::string> KRVCreateDirectoryInDirectory(platform::Directories::Kind kind,
                                                         const char* name,
                                                         std::optional<platform::Error>* error);
// Removes everything directly inside the directory; true only when every removal worked.
bool KRVDeleteDirectoryContents(const std::string& directory);
// Free bytes on the file system of the path (the documents directory when empty); 0 on failure.
uint64_t KRVFileSystemFreeSpaceInBytes(const std::string& path = {});
