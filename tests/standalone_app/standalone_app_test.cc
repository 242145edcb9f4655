// A program linking libkrv.so, copied into a folder of its own outside the build, finds the kits'
// images, strings and fonts beside the library: where an application's own folder (the main
// bundle) holds none of them.

#include <doctest/doctest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "tests/support/case_in_copy.h"
#include "tests/support/test_paths.h"

namespace standalone_app_cases {

namespace fs = std::filesystem;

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

// The pixel size of an image file of the bundle, as "WxH".
std::string ImageSize(const fs::path& file) {
  const auto image = platform::DecodeImage(
      platform::Data::fromString(platform::testing::ReadTextFile(file.string())));
  REQUIRE_MESSAGE(image, file.string());
  return std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight());
}

TEST_CASE("An application run outside the build finds the kits' images, strings and fonts") {
  const fs::path build = krv_testing::BuildRoot();
  platform::testing::ScratchRoot folder;
  const fs::path app = fs::path(folder.path()) / "kit_resources_app";
  fs::copy_file(build / "tests" / "standalone_app" / "kit_resources_app", app);
  REQUIRE_FALSE(fs::equivalent(folder.path(), build));

  std::vector<std::string> variables = krv_testing::SanitizerVariablesForProgram(folder.path());
  variables.push_back("LANGUAGE=en");
  const krv_testing::ProgramRun run = krv_testing::RunProgram(app.string(), {}, variables);
  INFO(run.output);
  REQUIRE(WIFEXITED(run.status));
  CHECK(WEXITSTATUS(run.status) == 0);
  auto lines = Lines(run.output);

  const fs::path core = build / "OrvaneKitCore.bundle";
  CHECK(lines["checkbox"] == ImageSize(core / "checkbox.png"));
  CHECK(lines["checkbox selected"] == ImageSize(core / "checkbox_checked.png"));
  CHECK(lines["blue button"] == ImageSize(core / "button_blue.png"));
  CHECK(lines["blue button highlighted"] == ImageSize(core / "button_blue_highlighted.png"));
  CHECK(lines["no network text"] == "No network connection");
  // The face the library ships, not the system font standing in for it.
  CHECK(lines["regular font"].starts_with("Tessly"));
  const fs::path fontFile = lines["regular font file"];
  CHECK(fontFile.filename() == "Tessly-Regular.ttf");
  CHECK(fs::exists(fontFile));
  CHECK(fontFile.parent_path().parent_path() == build);
}

}  // namespace standalone_app_cases
