#pragma once

// Test support (included by tests only): a private scratch directory that becomes the SDK's
// directory root for the life of the object and is removed afterwards.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/directories.h"

namespace platform::testing {

class ScratchRoot {
 public:
  ScratchRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/krv-test.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes a fresh 0700 directory under an unpredictable name.
    if (!mkdtemp(buffer.data())) std::abort();
    path_ = buffer.data();
    Directories::setRoot(path_);
  }
  ~ScratchRoot() {
    Directories::deleteDirectoryContents(path_);
    rmdir(path_.c_str());
    Directories::setRoot("");
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline mode_t ModeOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Number of entries directly inside a directory (-1 when it cannot be listed).
inline int FileCount(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return -1;
  int count = 0;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace platform::testing
