#pragma once

// The layer order of the subsystem folders and the checks that keep the code and the CMake
// dependency lists to it. A folder may include its own headers and those of any lower folder;
// peers (renderer and fetcher, for one) may not include each other.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layering {

// The folder's place in the order (0 = platform), or nothing for a folder outside the order
// (tests, tools, bench, examples, resources).
std::optional<int> LayerRank(std::string_view folder);

// True when code in `from` may include headers of `to`.
bool MayInclude(std::string_view from, std::string_view to);

// One finding, printed as "file:line: message".
struct Finding {
  std::string file;  // relative to the scanned root
  int line = 0;      // 0 when the finding is about a whole folder
  std::string message;

  std::string text() const;
};

// Every `#include "X/..."` in a subsystem folder below `root` that names a folder the includer
// may not include.
std::vector<Finding> FindUpwardIncludes(const std::filesystem::path& root);

// Compares each folder's DEPS in its CMakeLists.txt with what its sources include: a folder that
// the library's sources include must be reachable through DEPS, one the tests include through
// DEPS and TEST_DEPS, and every DEPS entry must be included by the library's sources.
std::vector<Finding> CheckDependencyLists(const std::filesystem::path& root);

}  // namespace layering
