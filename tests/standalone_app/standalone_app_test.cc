// A program linking libkrv.so, copied into a folder of its own outside the build, finds the kits'
// images, strings and fonts beside the library: where an application's own folder (the main
// bundle) holds none of them.

#include <doctest/doctest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_in_copy.h"
#include "tests/support/test_paths.h"

namespace standalone_app_cases {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "krv-app-XXXXXX").string();
    REQUIRE(mkdtemp(pattern.data()) != nullptr);
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// "name: value" lines.
std::map<std::string, std::string> Lines(const std::string& output) {
  std::map<std::string, std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

// The pixel size a PNG file's header gives, as "WxH".
std::string PNGSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  REQUIRE_MESSAGE(in.gcount() == sizeof header, file.string());
  auto word = [&](int at) {
    return (uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) |
           (uint32_t{header[at + 2]} << 8) | header[at + 3];
  };
  return std::to_string(word(16)) + "x" + std::to_string(word(20));
}

TEST_CASE("An application run outside the build finds the kits' images, strings and fonts") {
  const fs::path build = krv_testing::BuildRoot();
  ScratchFolder folder;
  const fs::path app = folder.path / "kit_resources_app";
  fs::copy_file(build / "tests" / "standalone_app" / "kit_resources_app", app);
  REQUIRE_FALSE(fs::equivalent(folder.path, build));

  std::vector<std::string> variables = krv_testing::SanitizerVariablesForProgram(folder.path);
  variables.push_back("LANGUAGE=en");
  const krv_testing::ProgramRun run = krv_testing::RunProgram(app.string(), {}, variables);
  INFO(run.output);
  REQUIRE(WIFEXITED(run.status));
  CHECK(WEXITSTATUS(run.status) == 0);
  auto lines = Lines(run.output);

  const fs::path core = build / "OrvaneKitCore.bundle";
  CHECK(lines["checkbox"] == PNGSize(core / "checkbox.png"));
  CHECK(lines["checkbox selected"] == PNGSize(core / "checkbox_checked.png"));
  CHECK(lines["blue button"] == PNGSize(core / "button_blue.png"));
  CHECK(lines["blue button highlighted"] == PNGSize(core / "button_blue_highlighted.png"));
  CHECK(lines["no network text"] == "No network connection");
  // The face the library ships, not the system font standing in for it.
  CHECK(lines["regular font"].starts_with("Tessly"));
  const fs::path fontFile = lines["regular font file"];
  CHECK(fontFile.filename() == "Tessly-Regular.ttf");
  CHECK(fs::exists(fontFile));
  CHECK(fontFile.parent_path().parent_path() == build);
}

}  // namespace standalone_app_cases
