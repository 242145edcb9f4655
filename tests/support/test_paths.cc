#include "tests/support/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace krv_testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPathsFile[] = "krv_test_paths.txt";

// The "key=value" lines of the nearest paths file above the running program. A test program
// outside a build tree cannot run its tests at all, so a missing file ends the process with the
// reason rather than letting every test fail on an empty path.
std::map<std::string, std::string> LoadPaths() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    std::fprintf(stderr, "test paths: cannot read /proc/self/exe: %s\n", error.message().c_str());
    std::abort();
  }
  for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    std::ifstream file(folder / kPathsFile);
    if (file) {
      std::map<std::string, std::string> paths;
      std::string line;
      while (std::getline(file, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) paths[line.substr(0, equals)] = line.substr(equals + 1);
      }
      return paths;
    }
    if (folder == folder.root_path()) break;
  }
  std::fprintf(stderr, "test paths: no %s above %s\n", kPathsFile, program.c_str());
  std::abort();
}

const std::string& Path(const char* key) {
  // Never destroyed: a worker thread may still ask while the process exits.
  static const auto* paths = new std::map<std::string, std::string>(LoadPaths());
  auto found = paths->find(key);
  if (found == paths->end() || found->second.empty()) {
    std::fprintf(stderr, "test paths: %s names no %s\n", kPathsFile, key);
    std::abort();
  }
  return found->second;
}

}  // namespace

const std::string& RepoRoot() { return Path("repo_root"); }

const std::string& BuildRoot() { return Path("build_root"); }

const std::string& NodeExecutable() { return Path("node"); }

}  // namespace krv_testing
