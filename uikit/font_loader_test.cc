/*
 * Exercises the font loaders against the real platform registry. It covers the style loader's lazy
 * disk loaders and how configuration changes keep or drop them, and the system fallback with its
 * logging. It covers the disk loaders' registration record, outside registrations, the failure
 * latch and unloading, and the bold and italic name mappings. Helpers capture the log, copy
 * bundled fonts into fresh folders so each test starts from a file new to the process, and read a
 * file's names with FreeType independently of the registry.
 */
#include "uikit/font_loader.h"

#include <doctest/doctest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/log_sink.h"
#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"

namespace {

namespace fs = std::filesystem;
using Loader = KRVx_WKFTesslyFontLoader;

// Captures the log for the scope.
struct LogCapture {
  // Declared before previous: members initialise in order, so the sink exists when it is
  // installed.
  std::shared_ptr<platform::CapturingLogSink> sink = std::make_shared<platform::CapturingLogSink>();
  std::shared_ptr<platform::LogSink> previous = platform::LogSink::Install(sink);
  // Restores the prior sink so later tests log as before.
  ~LogCapture() { platform::LogSink::Install(previous); }
  size_t count(std::string_view text) const {
    size_t n = 0;
    // Counts lines that contain the text, not occurrences, so a line holding it twice counts once.
    for (const auto& line : sink->lines()) n += line.find(text) != std::string::npos;
    return n;
  }
};

// A fresh folder with a copy of one of the test bundle's faces, so that the file is new to the
// process whatever ran before.
struct FontCopy {
  fs::path folder;
  fs::path file;
  explicit FontCopy(const std::string& face, const std::string& as = {}) {
    std::string pattern = (fs::temp_directory_path() / "krv-fonts-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so the string becomes the new folder's path.
    REQUIRE(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    // Copies from the loader's own bundle folder, the same place the default configuration reads
    // from.
    auto source = Loader::classBaseBundle()->pathForResource(face, "",
                                                             Loader::kDefaultBundleFileName);
    REQUIRE(source);
    // A non-empty `as` renames the copy, so a file name can differ from the face inside it.
    file = folder / (as.empty() ? face : as);
    fs::copy_file(*source, file);
  }
  // Removes the folder; undoing any registration of the copy is left to the test.
  ~FontCopy() { fs::remove_all(folder); }
  platform::URL url() const { return platform::URL::fileURLWithPath(file.string()); }
};

// The family name FreeType reads from a file, independent of the registry.
std::string FamilyOfFile(const std::string& path) {
  FT_Library library = nullptr;
  REQUIRE(FT_Init_FreeType(&library) == 0);
  FT_Face face = nullptr;
  std::string family;
  // A file FreeType cannot open yields an empty string rather than failing here.
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    family = face->family_name ? face->family_name : "";
    const char* postscript = FT_Get_Postscript_Name(face);
    // The result is the family, a slash, then the PostScript name; either part is empty when
    // FreeType has none.
    family += std::string("/") + (postscript ? postscript : "");
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return family;
}

TEST_CASE("The Tessly loader registers its faces from the bundle and keeps its disk loaders") {
  Loader loader;
  CHECK(loader.bundleFileName() == "FabriqueTesslyFontLoader.bundle");
  const platform::TextFont regular = loader.regularFontOfSize(14);
  CHECK(regular == platform::TextFont{"Tessly-Regular", 14});
  // Confirms the face came from the bundle's file, not from a same-named font installed elsewhere.
  auto face = platform::FontFace::forFont(regular);
  REQUIRE(face);
  CHECK(fs::path(face->file().path).filename() == "Tessly-Regular.ttf");
  CHECK(FamilyOfFile(face->file().path) == "Tessly/Tessly-Regular");
  auto disk = loader.storedFontLoader(Loader::kRegular);
  REQUIRE(disk);
  CHECK(disk->isLoaded());
  CHECK(disk->description().find(" loaded = YES;") != std::string::npos);

  // Every style answers with its own face.
  struct Case {
    // A pointer to member lets one loop call each getter on the same loader.
    platform::TextFont (Loader::*method)(double);
    const char* name;
  };
  for (const Case& c : {Case{&Loader::mediumFontOfSize, "Tessly-Medium"},
                        Case{&Loader::lightFontOfSize, "Tessly-Light"},
                        Case{&Loader::boldItalicFontOfSize, "Tessly-BoldItalic"},
                        Case{&Loader::italicFontOfSize, "Tessly-Italic"}}) {
    CHECK((loader.*c.method)(9).family == c.name);
  }

  // The same name keeps the loaders; another name, or none after another, drops them.
  loader.setBundleFileName(std::string("FabriqueTesslyFontLoader.bundle"));
  CHECK(loader.storedFontLoader(Loader::kRegular) == disk);
  // Null resolves to the class bundle, which is already the base, so nothing is dropped.
  loader.setBaseBundle(nullptr);
  CHECK(loader.storedFontLoader(Loader::kRegular) == disk);
  loader.setBundleFileName(std::string("Other.bundle"));
  CHECK(loader.storedFontLoader(Loader::kRegular) == nullptr);
  // Whatever this builds from the other folder, the switch back to the default below drops it.
  loader.regularFontOfSize(14);
  loader.setBundleFileName(std::nullopt);
  CHECK(loader.bundleFileName() == "FabriqueTesslyFontLoader.bundle");
  CHECK(loader.storedFontLoader(Loader::kRegular) == nullptr);
  // With every loader dropped, description lists none.
  CHECK(loader.description().find("regularFontLoader") == std::string::npos);
}

TEST_CASE("A missing font file is logged on every request and answered with the system font") {
  Loader loader;
  loader.setBundleFileName(std::string("Missing.bundle"));
  // Installed after configuring, so only the font requests' messages are counted.
  LogCapture log;
  // The path is the class base bundle's, because the loader's base bundle was never changed.
  const std::string expected = "Failed to locate: Tessly-Italic.ttf in bundle: " +
                               Loader::classBaseBundle()->bundlePath() + " Missing.bundle.";
  CHECK(loader.italicFontOfSize(13) == platform::FontRegistry::italicSystemFont(13));
  CHECK(loader.italicFontOfSize(13) == platform::FontRegistry::italicSystemFont(13));
  // Two requests give two messages: the null loader is not kept, so each request searches again.
  CHECK(log.count(expected) == 2);
  CHECK(loader.storedFontLoader(Loader::kItalic) == nullptr);
  // Other styles fall back as well, medium to the bold system font and light to the plain one.
  CHECK(loader.mediumFontOfSize(20) == platform::FontRegistry::systemFont(20, true));
  CHECK(loader.lightFontOfSize(20) == platform::FontRegistry::systemFont(20));
}

TEST_CASE("Disk loaders register once, count outside registrations and unload") {
  SUBCASE("a file registered by other means loads as registered") {
    FontCopy copy("Tessly-Light.ttf");
    // Registered straight through the registry, so the loaders' record does not know the file.
    REQUIRE(platform::FontRegistry::registerFontFile(copy.file.string()) ==
            platform::FontRegistry::FileRegistration::kRegistered);
    KRVx_WKFFontDiskLoader loader("Tessly-Light", copy.url());
    // Not loaded, because the record only knows files a loader registered.
    CHECK_FALSE(loader.isLoaded());
    // Load still succeeds, since the earlier registration counts, and it records the file.
    CHECK(loader.load());
    CHECK(loader.isLoaded());
    CHECK(loader.unload());
    // Unload unregisters even a file this loader did not register itself.
    CHECK_FALSE(platform::FontRegistry::isFontFileRegistered(copy.file.string()));
  }

  SUBCASE("a loaded file unloads and its name is gone") {
    FontCopy copy("Tessly-MediumItalic.ttf");
    KRVx_WKFFontDiskLoader loader("Tessly-MediumItalic", copy.url());
    auto font = loader.fontOfSize(11);
    REQUIRE(font);
    CHECK(platform::FontFace::forFont(*font)->file().path == copy.file.string());
    CHECK(loader.unload());
    CHECK_FALSE(loader.isLoaded());
    auto after = platform::FontRegistry::fontWithPostScriptName("Tessly-MediumItalic", 11);
    // The name may still resolve to another registered copy, such as the bundle's from an earlier
    // test, so only this file is ruled out.
    CHECK((!after || platform::FontFace::forFont(*after)->file().path != copy.file.string()));
    // Never registered now: unloading again is a success with nothing to do.
    CHECK(loader.unload());
  }

  SUBCASE("a file that cannot register fails once, until unload") {
    const fs::path bogus = fs::temp_directory_path() / "krv-not-a-font.ttf";
    // Plain text written under a font extension, which the test expects registration to reject.
    std::ofstream(bogus) << "not a font";
    KRVx_WKFFontDiskLoader loader("Tessly-Regular", platform::URL::fileURLWithPath(bogus.string()));
    LogCapture log;
    CHECK_FALSE(loader.load());
    CHECK(loader.hasLoadFailed());
    CHECK(loader.description().find(" failed registration = YES;") != std::string::npos);
    // The latched failure answers with no registry call and no second log line.
    CHECK_FALSE(loader.load());
    CHECK(log.count("Failed to load font: ") == 1);
    // Nothing was registered, so unload succeeds and clears the failure.
    CHECK(loader.unload());
    CHECK_FALSE(loader.hasLoadFailed());
    // With the latch cleared, load tries the registry again, fails and logs again.
    CHECK_FALSE(loader.load());
    CHECK(log.count("Failed to load font: ") == 2);
    fs::remove(bogus);
  }

  SUBCASE("a name the platform does not know gives no font") {
    // The renamed copy still registers, but the name asked for matches no face in it.
    FontCopy copy("Tessly-Bold.ttf", "Renamed.ttf");
    KRVx_WKFFontDiskLoader loader("Tessly-Nonexistent", copy.url());
    CHECK(loader.load());
    CHECK_FALSE(loader.fontOfSize(12));
    CHECK(loader.unload());
  }

  // Loaders are equal by name and file.
  const auto url = platform::URL::fileURLWithPath("/fonts/a.ttf");
  // No file is touched: equality and hashing use only the name and URL.
  const KRVx_WKFFontDiskLoader a("A", url), same("A", url), b("B", url);
  CHECK((a == same));
  CHECK_FALSE((a == b));
  CHECK(a.hash() == same.hash());
  CHECK_FALSE(KRVx_WKFFontDiskLoader::isFontURLLoaded(std::nullopt));
}

TEST_CASE("Bold and italic faces of Tessly names") {
  struct Name {
    const char* name;
    bool bold, italic;
  };
  for (const Name& n : {Name{"Tessly-Regular", false, false}, Name{"Tessly-Italic", false, true},
                        Name{"Tessly-Medium", true, false}, Name{"Tessly-MediumItalic", true, true},
                        Name{"Tessly-Bold", true, false}, Name{"Tessly-BoldItalic", true, true},
                        Name{"Tessly-Light", false, false},
                        Name{"Tessly-LightItalic", false, true}, Name{"DejaVu Sans", false, false}}) {
    CAPTURE(n.name);
    CHECK(KRVx_isBoldFontName(n.name) == n.bold);
    CHECK(KRVx_isItalicFontName(n.name) == n.italic);
  }

  struct Mapping {
    platform::TextFont (*map)(const platform::TextFont&);
    platform::TextFont from, to;
  };
  // The plain system font checks the fallback for families outside the table.
  const platform::TextFont system = platform::FontRegistry::systemFont(12);
  // Light maps to medium, not bold; italic maps to medium italic; bold stays; the system font
  // becomes the bold system font.
  const Mapping mappings[] = {
      {KRVx_boldFontFromFont, {"Tessly-Light", 12}, {"Tessly-Medium", 12}},
      {KRVx_boldFontFromFont, {"Tessly-Italic", 12}, {"Tessly-MediumItalic", 12}},
      {KRVx_boldFontFromFont, {"Tessly-Bold", 12}, {"Tessly-Bold", 12}},
      {KRVx_boldFontFromFont, system, platform::FontRegistry::systemFont(12, true)},
      {KRVx_italicFontFromFont, {"Tessly-BoldItalic", 12}, {"Tessly-BoldItalic", 12}},
      {KRVx_italicFontFromFont, {"Tessly-Bold", 12}, {"Tessly-BoldItalic", 12}},
      {KRVx_italicFontFromFont, {"Tessly-Light", 12}, {"Tessly-LightItalic", 12}},
      {KRVx_italicFontFromFont, system, platform::FontRegistry::italicSystemFont(12)},
  };
  for (const Mapping& m : mappings) {
    CAPTURE(m.from.family);
    CHECK(m.map(m.from) == m.to);
  }

  KRVx_WKCSystemFontLoader systemLoader;
  CHECK(systemLoader.mediumFontOfSize(20) == platform::FontRegistry::systemFont(20, true));
  CHECK(systemLoader.lightFontOfSize(20) == platform::FontRegistry::systemFont(20));
  // The italic system face is a slanted one.
  auto italic = platform::FontFace::forFont(platform::FontRegistry::italicSystemFont(12));
  auto upright = platform::FontFace::forFont(platform::FontRegistry::systemFont(12));
  REQUIRE(italic);
  REQUIRE(upright);
  // Different files show that the italic system font is a separate face, not the upright one under
  // another name.
  CHECK(italic->file().path != upright->file().path);
}

}  // namespace
