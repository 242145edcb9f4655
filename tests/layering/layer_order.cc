/*
 * Checks that the subsystem folders below a source root keep a fixed layer order, and that each
 * folder's CMake dependency lists agree with what its sources include. kLayers gives each folder a
 * rank, and SubsystemFolders keeps the folders that exist. IncludesOf scans their source files
 * line by line through QuotedInclude, and DependencyList reads the krv_ names of one list from a
 * CMakeLists.txt. FindUpwardIncludes tests each include with MayInclude. CheckDependencyLists
 * first reads the DEPS lists of all folders, then compares each folder's transitive reach with
 * what its library and test sources include. Findings come in folder order, then file path order,
 * then line order.
 */
#include "tests/layering/layer_order.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/foundation/directories_test_support.h"

namespace layering {
namespace {

namespace fs = std::filesystem;

// Peers share a rank. services sits above tiles and fetcher, tileservice above services (its tile
// services talk to the server connection), labels above vector, indoor and panoramas above
// mapview; uikit uses platform and base only.
struct Layer {
  const char* folder;
  int rank;
};
// Listed lowest rank first, so SubsystemFolders yields folders in that order; equal ranks mark
// peers, which MayInclude forbids to each other because it needs a strictly lower rank.
constexpr Layer kLayers[] = {
    {"platform", 0}, {"base", 1},     {"proto", 2},       {"uikit", 2},
    {"model", 3},    {"renderer", 4}, {"fetcher", 4},     {"tiles", 5},
    {"vector", 6},   {"services", 6}, {"tileservice", 7}, {"labels", 7},
    {"mapview", 8},  {"overlays", 9}, {"indoor", 10},     {"panoramas", 10},
};

bool IsSourceFile(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".h", ".cc", ".c", ".inc", ".hpp", ".cpp"};
  // Only the last extension counts, matched case-sensitively: "a.pb.h" counts through ".h", while
  // ".hh" or ".H" files are skipped.
  return kExtensions.count(path.extension().string()) > 0;
}

bool IsTestFile(const fs::path& path) {
  std::string name = path.filename().string();
  // The name must be longer than the suffix, so a file named just "_test.cc" is not a test;
  // "_test.h" headers are not tests either.
  return name.size() > 8 && name.compare(name.size() - 8, 8, "_test.cc") == 0;
}

// The subsystem folders present below `root`, lowest first.
std::vector<std::string> SubsystemFolders(const fs::path& root) {
  std::vector<std::string> folders;
  for (const Layer& layer : kLayers) {
    // Ranked folders absent from root are skipped, so a scratch tree holding only a few folders
    // can be checked.
    if (fs::is_directory(root / layer.folder)) folders.push_back(layer.folder);
  }
  return folders;
}

// One quoted include found by IncludesOf; file is relative to the scanned root and line counts
// from 1.
struct Include {
  std::string file;
  int line;
  std::string target;  // the included path's first folder
  std::string text;    // the directive as written
  // Set for _test.cc files and for anything under a testdata folder; CheckDependencyLists then
  // checks such includes against DEPS plus TEST_DEPS.
  bool inTest;
};

// For a line `#include "X/..."` (spaces allowed around '#'), the directive and X.
std::optional<std::pair<std::string, std::string>> QuotedInclude(const std::string& line) {
  size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string::npos || line[hash] != '#') return std::nullopt;
  size_t at = line.find_first_not_of(" \t", hash + 1);
  // Lines are matched one by one, so a directive inside a block comment or a disabled #if still
  // counts.
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  size_t open = line.find_first_not_of(" \t", at + 7);
  if (open == std::string::npos || line[open] != '"') return std::nullopt;
  size_t close = line.find('"', open + 1);
  // The slash must come before the closing quote, so `#include "foo.h"`, with no folder, is
  // skipped.
  size_t slash = line.find('/', open + 1);
  if (close == std::string::npos || slash == std::string::npos || slash > close) {
    return std::nullopt;
  }
  std::string folder = line.substr(open + 1, slash - open - 1);
  // Only lowercase letters, digits and underscores form a folder name, so "../x/y.h" or "Foo/y.h"
  // is not matched.
  if (folder.empty() ||
      folder.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
    return std::nullopt;
  }
  // The directive runs from '#' through the closing quote: `  # include "base/a.h" // x` gives `#
  // include "base/a.h"` and "base".
  return std::make_pair(line.substr(hash, close + 1 - hash), folder);
}

// Every quoted include below root/folder whose path starts with a folder name, in file order.
std::vector<Include> IncludesOf(const fs::path& root, const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    if (entry.is_regular_file() && IsSourceFile(entry.path())) files.push_back(entry.path());
  }
  // Directory iteration order is unspecified; sorting keeps the findings in the same order on
  // every run.
  std::sort(files.begin(), files.end());
  std::vector<Include> includes;
  for (const fs::path& path : files) {
    std::ifstream in(path);
    std::string line;
    int number = 0;
    bool test = IsTestFile(path) || path.string().find("/testdata/") != std::string::npos;
    while (std::getline(in, line)) {
      ++number;
      if (auto include = QuotedInclude(line)) {
        includes.push_back(
            {fs::relative(path, root).string(), number, include->second, include->first, test});
      }
    }
  }
  return includes;
}

// The krv_<folder> names of one keyword's list in the folder's krv_subsystem(...) call.
std::vector<std::string> DependencyList(const std::string& cmake, const std::string& keyword) {
  size_t start = cmake.find("krv_subsystem(");
  if (start == std::string::npos) return {};
  // Only the first krv_subsystem( call is read, up to the first ')' after it; with no ')', the
  // rest of the file is read.
  size_t end = cmake.find(')', start);
  std::istringstream words(cmake.substr(start, end - start));
  std::vector<std::string> folders;
  std::string word;
  bool inList = false;
  while (words >> word) {
    if (word == "DEPS" || word == "TEST_DEPS" || word == "SOURCES_DIRS") {
      // Each list keyword switches which list is read; words before the first one, such as
      // "krv_subsystem(model", are ignored. Reading "krv_subsystem(model DEPS krv_base TEST_DEPS
      // krv_x)" for "DEPS" gives {"base"}.
      inList = word == keyword;
    } else if (inList && word.rfind("krv_", 0) == 0) {
      folders.push_back(word.substr(4));
    }
  }
  return folders;
}

}  // namespace

std::optional<int> LayerRank(std::string_view folder) {
  for (const Layer& layer : kLayers) {
    if (folder == layer.folder) return layer.rank;
  }
  return std::nullopt;
}

bool MayInclude(std::string_view from, std::string_view to) {
  if (from == to) return true;
  std::optional<int> fromRank = LayerRank(from);
  std::optional<int> toRank = LayerRank(to);
  // Folders outside the order (tests, tools) are not subsystems: the order says nothing there.
  if (!fromRank || !toRank) return true;
  // Strictly lower rank: tiles (5) may include renderer (4), but renderer and fetcher (both 4) may
  // not include each other.
  return *toRank < *fromRank;
}

std::string Finding::text() const {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

std::vector<Finding> FindUpwardIncludes(const fs::path& root) {
  std::vector<Finding> findings;
  for (const std::string& folder : SubsystemFolders(root)) {
    for (const Include& include : IncludesOf(root, folder)) {
      // Test sources are held to the order too, since inTest is not consulted; unranked targets
      // such as "tests" pass.
      if (!MayInclude(folder, include.target)) {
        findings.push_back({include.file, include.line,
                            include.text + ": " + folder + " may not include " + include.target});
      }
    }
  }
  return findings;
}

std::vector<Finding> CheckDependencyLists(const fs::path& root) {
  std::vector<std::string> folders = SubsystemFolders(root);
  // All DEPS lists are read before any walk, so reachable can follow a folder's DEPS into folders
  // later in the order.
  std::map<std::string, std::vector<std::string>> deps, testDeps;
  for (const std::string& folder : folders) {
    std::string cmake = platform::testing::ReadTextFile(root / folder / "CMakeLists.txt");
    deps[folder] = DependencyList(cmake, "DEPS");
    testDeps[folder] = DependencyList(cmake, "TEST_DEPS");
  }
  // Folders reachable from `start` through the DEPS lists (the start included).
  auto reachable = [&](std::vector<std::string> start) {
    std::set<std::string> seen;
    while (!start.empty()) {
      std::string next = start.back();
      start.pop_back();
      // The seen set stops the walk at cycles and at folders already visited.
      if (!seen.insert(next).second) continue;
      // operator[] gives an empty list for a name that is not a scanned folder, so the walk ends
      // there.
      for (const std::string& dep : deps[next]) start.push_back(dep);
    }
    return seen;
  };

  std::vector<Finding> findings;
  for (const std::string& folder : folders) {
    std::string cmakeFile = folder + "/CMakeLists.txt";
    // With model DEPS base and base DEPS platform, this gives {model, base, platform}.
    std::set<std::string> libraryReach = reachable({folder});
    std::vector<std::string> testStart = testDeps[folder];
    // The folder itself is added, so test sources also reach everything its library's DEPS reach.
    testStart.push_back(folder);
    std::set<std::string> testReach = reachable(testStart);
    std::set<std::string> usedByLibrary;
    std::set<std::string> reported;
    for (const Include& include : IncludesOf(root, folder)) {
      if (!LayerRank(include.target) || include.target == folder) continue;
      // Only library includes count as use, so a DEPS entry that only tests include is reported as
      // unused.
      if (!include.inTest) usedByLibrary.insert(include.target);
      const std::set<std::string>& reach = include.inTest ? testReach : libraryReach;
      // One finding per missing folder per subsystem, at its first include in file order, whether
      // that include is in a test or a library source.
      if (!reach.count(include.target) && reported.insert(include.target).second) {
        findings.push_back(
            {include.file, include.line,
             include.text + ": " + cmakeFile + " does not depend on krv_" + include.target});
      }
    }
    for (const std::string& dep : deps[folder]) {
      // Only direct DEPS entries are checked for use; unranked names are ignored.
      if (LayerRank(dep) && !usedByLibrary.count(dep)) {
        findings.push_back(
            {cmakeFile, 0,
             "DEPS names krv_" + dep + ", which no source of " + folder + " includes"});
      }
    }
  }
  return findings;
}

}  // namespace layering
