/*
 * These tests run the real bundle font table and a scratch bundle through FontRegistry. Each
 * resolved file is then checked against what fontconfig reads from it: family, weight, slant and
 * width. Names that cannot register are checked to fall back to the system font's file. The checks
 * also confirm that registered files become application fonts and that FontFace draws a name with
 * its registered file.
 */
#include "platform/text/font_registry.h"

#include <doctest/doctest.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/log_sink.h"
#include "platform/text/font_face.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

// The resource bundle's sources, where its font table lives.
std::shared_ptr<Bundle> ResourceBundle() {
  // The bundle is read from the repository's resources sources, where the font table lives.
  return Bundle::bundleWithPath(krv_testing::RepoRoot() + "/resources");
}

// What fontconfig itself reads from a font file: its first family name, weight, slant and width.
struct FileFacts {
  std::string family;
  // -1 marks a property fontconfig did not report.
  int weight = -1;
  int slant = -1;
  int width = -1;
};

FileFacts QueryFile(const std::string& path) {
  FileFacts facts;
  int count = 0;
  FcPattern* pattern =
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
  if (pattern == nullptr) return facts;
  FcChar8* family = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
    facts.family = reinterpret_cast<const char*>(family);
  }
  FcPatternGetInteger(pattern, FC_WEIGHT, 0, &facts.weight);
  FcPatternGetInteger(pattern, FC_SLANT, 0, &facts.slant);
  FcPatternGetInteger(pattern, FC_WIDTH, 0, &facts.width);
  FcPatternDestroy(pattern);
  return facts;
}

bool IsApplicationFont(const std::string& path) {
  // Only the application set is searched, with the path compared exactly.
  FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        path == reinterpret_cast<const char*>(file)) {
      return true;
    }
  }
  return false;
}

TEST_CASE("every bundle font name resolves to a DejaVu face registered for the process") {
  auto bundle = ResourceBundle();
  REQUIRE(bundle);
  enum Weight { kLight, kBook, kBold };
  struct Case {
    const char* name;
    Weight weight;
    bool italic;
    bool condensed;
  };
  // The fonts of the core resources: the Tessly family and the three background fonts. DejaVu
  // has no light oblique, so the light italic is the upright light face.
  const Case cases[] = {
      {"Tessly-Regular", kBook, false, false},
      {"Tessly-Italic", kBook, true, false},
      {"Tessly-Light", kLight, false, false},
      {"Tessly-LightItalic", kLight, false, false},
      {"Tessly-Medium", kBold, false, false},
      {"Tessly-MediumItalic", kBold, true, false},
      {"Tessly-Bold", kBold, false, false},
      {"Tessly-BoldItalic", kBold, true, false},
      {"TesslyCondensed-Regular", kBook, false, true},
      {"Siemreap", kBook, false, false},
      {"Tharlon-Regular", kBook, false, false},
      {"QuilletSansMerged-Regular", kBook, false, false},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    // REQUIRE stops the case for this name when registration fails, since every later check needs
    // the registered file.
    REQUIRE(FontRegistry::registerFont(*bundle, c.name));
    // Registering again is no failure.
    CHECK(FontRegistry::registerFont(*bundle, c.name));
    const std::optional<FontFile> file = FontRegistry::fileForRegisteredFont(c.name);
    REQUIRE(file);
    // The base name follows the last slash.
    CHECK(file->path.substr(file->path.rfind('/') + 1).starts_with("DejaVuSans"));
    const FileFacts facts = QueryFile(file->path);
    CHECK(facts.family == "DejaVu Sans");
    // A face counts as light when its weight is at most FC_WEIGHT_LIGHT, and as condensed when its
    // width is below FC_WIDTH_NORMAL. Light and book faces must not be bold.
    CHECK((facts.weight >= FC_WEIGHT_BOLD) == (c.weight == kBold));
    CHECK((facts.weight <= FC_WEIGHT_LIGHT) == (c.weight == kLight));
    CHECK((facts.slant != FC_SLANT_ROMAN) == c.italic);
    CHECK((facts.width < FC_WIDTH_NORMAL) == c.condensed);
    CHECK(IsApplicationFont(file->path));
    // The name now draws with that face.
    const std::optional<FontFace> face = FontFace::forFont(TextFont{c.name, 9, false});
    REQUIRE(face);
    // FontFace draws the name with exactly the file that fileForRegisteredFont reports.
    CHECK(face->file() == *file);
    CHECK(face->familyName() == "DejaVu Sans");
    CHECK(FontRegistry::fontWithName(c.name, 9) == TextFont{c.name, 9, false});
  }
}

TEST_CASE("fonts the bundle cannot give fall back to the system font") {
  testing::ScratchRoot root;
  const std::string path = root / "Fonts.bundle";
  mkdir(path.c_str(), 0700);
  // Each entry but the first is refused for a different reason: a missing file, a path with "..",
  // an absolute path, and a value that is not a string.
  testing::WriteTextFile(path + "/fonts.json", R"({
      "Scratch-Mono": "DejaVuSansMono.ttf",
      "Scratch-Missing": "NoSuchFont.ttf",
      "Scratch-Escape": "../DejaVuSans.ttf",
      "Scratch-Absolute": "/DejaVuSans.ttf",
      "Scratch-Number": 7})");
  auto bundle = Bundle::bundleWithPath(path);
  REQUIRE(bundle);
  // The system font's file is the expected fallback for every name that cannot register.
  const FontFile system = FontRegistry::fileForFont(FontRegistry::systemFont(9));
  REQUIRE_FALSE(system.path.empty());

  // Before registration the name is unknown: the system font draws it, and the caller is told.
  CHECK(FontRegistry::fileForFont(TextFont{"Scratch-Mono", 9, false}) == system);
  CHECK_FALSE(FontRegistry::fontWithName("Scratch-Mono", 9));
  REQUIRE(FontRegistry::registerFont(*bundle, "Scratch-Mono"));
  const FontFile mono = FontRegistry::fileForFont(TextFont{"Scratch-Mono", 9, false});
  CHECK(QueryFile(mono.path).family == "DejaVu Sans Mono");

  ScopedLogCapture capture;
  for (const char* name :
       {"Scratch-Missing", "Scratch-Escape", "Scratch-Absolute", "Scratch-Number", "Unlisted"}) {
    CAPTURE(std::string(name));
    CHECK_FALSE(FontRegistry::registerFont(*bundle, name));
    CHECK_FALSE(FontRegistry::fileForRegisteredFont(name));
    CHECK(FontRegistry::fileForFont(TextFont{name, 9, false}) == system);
  }
  // Of the refusals, only the missing system file is logged, and its file name appears in the log.
  CHECK(capture.contains("NoSuchFont.ttf"));
  testing::ScratchRoot empty;
  // A bundle without fonts.json fails before the name is looked at, and the missing table is
  // logged.
  CHECK_FALSE(FontRegistry::registerFont(*Bundle::bundleWithPath(empty.path()), "Scratch-Mono2"));
  CHECK(capture.contains("no readable font table"));

  // Families the system has are fonts by name; the system font has a bold face of its own.
  CHECK(FontRegistry::fontWithName("DejaVu Serif", 12) == TextFont{"DejaVu Serif", 12, false});
  // The bold system font resolves to a file whose own weight is at least bold.
  CHECK(QueryFile(FontRegistry::fileForFont(FontRegistry::systemFont(9, true)).path).weight >=
        FC_WEIGHT_BOLD);
  // A size of 0 gives no face, even for a family the system has.
  CHECK_FALSE(FontFace::forFont(TextFont{"DejaVu Sans", 0, false}));
}

}  // namespace
}  // namespace platform
