/*
 * Runs the layering checks on the real repository, where any finding fails the case and is
 * printed, and on small scratch trees built with AddFolder and WriteTextFile, where the exact
 * finding text is compared. Texts joins findings into one string, both for INFO and for the
 * comparisons.
 */
#include "tests/layering/layer_order.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/directories_test_support.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchRoot;
using platform::testing::WriteTextFile;

std::string Texts(const std::vector<layering::Finding>& findings) {
  std::string text;
  // Each finding ends with a newline, so an empty list gives an empty string.
  for (const layering::Finding& finding : findings) text += finding.text() + "\n";
  return text;
}

// A scratch tree of subsystem folders: each gets its CMakeLists.txt with the given DEPS.
void AddFolder(const ScratchRoot& root, const std::string& folder, const std::string& deps) {
  fs::create_directories(root / folder);
  // AddFolder(root, "base", "krv_platform") writes "krv_subsystem(base DEPS krv_platform)"; with
  // no deps there is no DEPS keyword, and DependencyList returns an empty list.
  WriteTextFile(root / (folder + "/CMakeLists.txt"),
                "krv_subsystem(" + folder + (deps.empty() ? "" : " DEPS " + deps) + ")\n");
}

}  // namespace

TEST_CASE("the repository keeps the layer order") {
  std::vector<layering::Finding> findings = layering::FindUpwardIncludes(krv_testing::RepoRoot());
  INFO(Texts(findings));
  CHECK(findings.empty());
}

TEST_CASE("the CMake dependency lists match what the code includes") {
  std::vector<layering::Finding> findings = layering::CheckDependencyLists(krv_testing::RepoRoot());
  INFO(Texts(findings));
  CHECK(findings.empty());
}

TEST_CASE("the order allows lower folders and forbids higher folders and peers") {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  // "tests" has no rank, so tiles may include it; renderer and fetcher share rank 4 and are
  // forbidden in both directions.
  const Case cases[] = {
      {"base", "platform", true},      {"platform", "base", false},
      {"proto", "proto", true},        {"model", "proto", true},
      {"proto", "model", false},       {"renderer", "fetcher", false},
      {"fetcher", "renderer", false},  {"tiles", "renderer", true},
      {"tiles", "vector", false},      {"mapview", "vector", true},
      {"vector", "mapview", false},    {"overlays", "mapview", true},
      {"mapview", "overlays", false},  {"services", "tiles", true},
      {"tiles", "tileservice", false}, {"labels", "vector", true},
      {"vector", "labels", false},     {"indoor", "mapview", true},
      {"mapview", "panoramas", false}, {"uikit", "base", true},
      {"uikit", "model", false},       {"platform", "uikit", false},
      {"tiles", "tests", true},        {"tileservice", "services", true},
      {"services", "tileservice", false},
  };
  for (const Case& c : cases) {
    // Names the pair, so a failing CHECK shows which case broke.
    INFO(c.from, " -> ", c.to);
    CHECK(layering::MayInclude(c.from, c.to) == c.allowed);
  }
}

TEST_CASE("an upward include is reported with its file and line") {
  ScratchRoot root;
  AddFolder(root, "platform", "");
  AddFolder(root, "base", "krv_platform");
  fs::create_directories(root / "platform/foundation");
  WriteTextFile(root / "platform/foundation/clock.h",
                "#pragma once\n\n#include <string>\n\n#include \"platform/foundation/time.h\"\n"
                "#include \"base/engine_clock.h\"\n");
  // base including platform is downward, which leaves exactly one finding.
  WriteTextFile(root / "base/engine_clock.h", "#pragma once\n#include \"platform/x.h\"\n");

  std::vector<layering::Finding> findings = layering::FindUpwardIncludes(root.path());
  // REQUIRE stops the case before findings[0] is read when the count differs.
  REQUIRE(findings.size() == 1);
  CHECK(findings[0].text() ==
        "platform/foundation/clock.h:6: #include \"base/engine_clock.h\": platform may not "
        "include base");
}

TEST_CASE("a dependency list that misses a folder or names an unused one is reported") {
  ScratchRoot root;
  AddFolder(root, "platform", "");
  AddFolder(root, "base", "krv_platform");
  AddFolder(root, "proto", "krv_base");
  AddFolder(root, "model", "krv_base");
  AddFolder(root, "renderer", "krv_model krv_proto");
  // base and proto include exactly their DEPS, so they add no finding.
  WriteTextFile(root / "base/a.cc", "#include \"platform/p.h\"\n");
  WriteTextFile(root / "proto/b.cc", "#include \"base/a.h\"\n");
  // model's library reaches platform through base, but proto is not in its list.
  WriteTextFile(root / "model/c.cc", "#include \"platform/p.h\"\n\n#include \"proto/b.h\"\n");
  // A test may use what TEST_DEPS adds; here it adds nothing.
  WriteTextFile(root / "renderer/d_test.cc", "#include \"fetcher/f.h\"\n");
  // "d.cc" sorts before "d_test.cc" because '.' precedes '_'; model is in renderer's DEPS, so this
  // include adds no finding.
  WriteTextFile(root / "renderer/d.cc", "#include \"model/c.h\"\n");

  std::vector<layering::Finding> findings = layering::CheckDependencyLists(root.path());
  INFO(Texts(findings));
  CHECK(Texts(findings) ==
        "model/c.cc:3: #include \"proto/b.h\": model/CMakeLists.txt does not depend on "
        "krv_proto\n"
        "model/CMakeLists.txt: DEPS names krv_base, which no source of model includes\n"
        "renderer/d_test.cc:1: #include \"fetcher/f.h\": renderer/CMakeLists.txt does not depend "
        "on krv_fetcher\n"
        "renderer/CMakeLists.txt: DEPS names krv_proto, which no source of renderer includes\n");
}
