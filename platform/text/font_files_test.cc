/*
 * These tests check lookups by PostScript name against the system's DejaVu faces, and the
 * register/unregister cycle for font files. The cycle uses two copies of one face under separate
 * paths, so that one name is carried by two files.
 */
#include <doctest/doctest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST_CASE("Fonts by PostScript name answer only an exact match") {
  auto bold = FontRegistry::fontWithPostScriptName("DejaVuSans-Bold", 12);
  REQUIRE(bold);
  // The family comes from fontconfig's FC_FAMILY, and bold from the weight reaching
  // FC_WEIGHT_BOLD.
  CHECK(*bold == TextFont{"DejaVu Sans", 12, true});
  auto oblique = FontRegistry::fontWithPostScriptName("DejaVuSans-Oblique", 9);
  REQUIRE(oblique);
  CHECK(oblique->italic);
  CHECK_FALSE(oblique->bold);
  // fontconfig would answer some face for any name; none of these is one.
  for (const char* name : {"", "NoSuchFont-Regular", "DejaVuSans-Bol", "HelveticaNeue"}) {
    CAPTURE(name);
    CHECK_FALSE(FontRegistry::fontWithPostScriptName(name, 12));
  }
  // The system faces: regular, bold and a slanted one.
  auto regular = FontFace::forFont(FontRegistry::systemFont(10));
  auto italic = FontFace::forFont(FontRegistry::italicSystemFont(10));
  REQUIRE(regular);
  REQUIRE(italic);
  // The italic system font resolves to a different file from the regular one.
  CHECK(regular->file().path != italic->file().path);
  CHECK(regular->ascent() > 0);
  CHECK(regular->lineHeight() > regular->ascent());
  CHECK(regular->hasGlyph(U'A'));
  CHECK(regular->hasGlyph(U'\U0001F600'));
  CHECK_FALSE(regular->hasGlyph(U'\u65e5'));
}

TEST_CASE("Font files register by path, once, and unregister one by one") {
  std::string pattern = (fs::temp_directory_path() / "krv-font-files-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the writable buffer of pattern is passed.
  REQUIRE(mkdtemp(pattern.data()) != nullptr);
  const fs::path folder = pattern;
  // The oblique DejaVu face is the source, so both copies carry the PostScript name
  // "DejaVuSans-Oblique".
  const FontFile source = FontRegistry::fileForFont(TextFont{"DejaVu Sans", 12, false, true});
  REQUIRE_FALSE(source.path.empty());
  const std::string first = (folder / "first.ttf").string();
  const std::string second = (folder / "second.ttf").string();
  fs::copy_file(source.path, first);
  fs::copy_file(source.path, second);
  const std::string postscript = "DejaVuSans-Oblique";

  using R = FontRegistry::FileRegistration;
  CHECK(FontRegistry::registerFontFile(first) == R::kRegistered);
  std::string error;
  // Registering by the same path again reports kAlreadyRegistered and fills error.
  CHECK(FontRegistry::registerFontFile(first, &error) == R::kAlreadyRegistered);
  CHECK_FALSE(error.empty());
  CHECK(FontRegistry::registerFontFile(second) == R::kRegistered);
  CHECK(FontRegistry::isFontFileRegistered(first));
  // The name answers with the file last registered; dropping it brings back the other.
  auto font = FontRegistry::fontWithPostScriptName(postscript, 12);
  REQUIRE(font);
  // The name resolves to the second copy because that registration overwrote the first one's
  // entry.
  CHECK(FontFace::forFont(*font)->file().path == second);
  CHECK(FontRegistry::unregisterFontFile(second));
  CHECK_FALSE(FontRegistry::isFontFileRegistered(second));
  // Unregistering the second copy hands the name back to the first copy, which still carries it.
  CHECK(FontRegistry::fileForFont(*font).path == first);
  CHECK_FALSE(FontRegistry::unregisterFontFile(second, &error));
  CHECK(FontRegistry::unregisterFontFile(first));

  // A file that holds no font does not register.
  const std::string bogus = (folder / "bogus.ttf").string();
  std::ofstream(bogus) << "no font here";
  // Plain text yields no face from fontconfig, so no names are found and registration fails.
  CHECK(FontRegistry::registerFontFile(bogus, &error) == R::kFailed);
  // A missing file fails the same way, with no face to read.
  CHECK(FontRegistry::registerFontFile((folder / "missing.ttf").string()) == R::kFailed);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace platform
