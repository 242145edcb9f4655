#include "uikit/typography.h"

#include <doctest/doctest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"
#include "uikit/color_text.h"
#include "tests/support/own_process.h"

namespace {

// Whether the font file's character map has the code point, read with FreeType on its own.
bool FileHasCharacter(const std::string& path, char32_t codePoint) {
  FT_Library library = nullptr;
  REQUIRE(FT_Init_FreeType(&library) == 0);
  FT_Face face = nullptr;
  REQUIRE(FT_New_Face(library, path.c_str(), 0, &face) == 0);
  const bool has = FT_Get_Char_Index(face, codePoint) != 0;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return has;
}

TEST_CASE("The type scale comes from the system until the kit typography installs Tessly" *
          krv::testing::OwnProcess()) {
  // Nothing installed yet in this process: the first use installs the system faces. (CTest runs
  // this case in a process of its own; a run of the whole program may have installed Tessly.)
  if (std::dynamic_pointer_cast<KRVx_WKFTesslyFontLoader>(KRVx_WKCTypography::fontLoader())) {
    MESSAGE("the kit typography was used earlier in this process");
  } else {
    CHECK(KRVx_WKCTypography::titleFont() == platform::FontRegistry::systemFont(20, true));
    CHECK(KRVx_WKCTypography::captionFont() == platform::FontRegistry::systemFont(12));
  }
  CHECK(KRVx_WKCTypography::body1FontOpacity() == static_cast<double>(0.87f));
  CHECK(KRVx_WKCTypography::captionFontOpacity() == static_cast<double>(0.54f));

  CHECK(KRVx_ZOVTypography::defaultHintOpacity() == static_cast<double>(0.54f));
  const platform::TextFont body = KRVx_WKCTypography::body1Font();
  CHECK(body == platform::TextFont{"Tessly-Regular", 14});
  auto face = platform::FontFace::forFont(body);
  REQUIRE(face);
  CHECK(std::filesystem::path(face->file().path).filename() == "Tessly-Regular.ttf");
  CHECK(face->familyName() == "Tessly");
  CHECK(KRVx_WKCTypography::titleFont() == platform::TextFont{"Tessly-Medium", 20});
  CHECK(KRVx_WKCTypography::display4Font() == platform::TextFont{"Tessly-Light", 112});
  CHECK(KRVx_ZOVTypography::textFieldFont() == platform::TextFont{"Tessly-Regular", 16});

  // Null installs the default again: the system loader, as no class offers another.
  KRVx_WKCTypography::setFontLoader(nullptr);
  CHECK(KRVx_WKCTypography::buttonFont() == platform::FontRegistry::systemFont(14, true));
  KRVx_WKCTypography::setFontLoader(KRVx_WKFTesslyFontLoader::sharedInstance());
}

TEST_CASE("Large text for the contrast rules") {
  struct Case {
    platform::TextFont font;
    bool large;
  };
  const Case cases[] = {
      {{"Tessly-Regular", 18}, true},     {{"Tessly-Regular", 17}, false},
      {{"Tessly-Medium", 14}, true},      {{"Tessly-Medium", 13.5}, false},
      {{"Tessly-BoldItalic", 14}, true},  {platform::FontRegistry::systemFont(14, true), false},
      {platform::FontRegistry::systemFont(18), true},
  };
  for (const auto& c : cases) {
    CAPTURE(c.font.family);
    CAPTURE(c.font.pointSize);
    CHECK(KRVx_ZOVTypography::isLargeForContrastRatios(c.font) == c.large);
  }
}

TEST_CASE("Labels whose font lacks a character fall back to the system font") {
  const platform::TextFont tessly = KRVx_ZOVTypography::tesslyRegularWithSize(14);
  const std::string path = platform::FontFace::forFont(tessly)->file().path;
  REQUIRE_FALSE(FileHasCharacter(path, U'\u65e5'));
  REQUIRE(FileHasCharacter(path, U'\U0001F600'));

  // The glyph check: a character beyond the 16-bit range counts as one code point; an encoded
  // surrogate and malformed text fail.
  CHECK(KRVx_validateText("", tessly));
  CHECK(KRVx_validateText("Caf\u00e9 \U0001F600", tessly));
  CHECK_FALSE(KRVx_validateText("\u65e5", tessly));
  CHECK_FALSE(KRVx_validateText("a\xed\xa0\x80", tessly));
  CHECK_FALSE(KRVx_validateText("a\xff", tessly));

  auto label = platform::Label::create();
  label->setFont(tessly);
  label->setText("Tokyo \u65e5");
  CHECK(KRVx_zov_fallbackToSystemFontIfNeeded(*label));
  CHECK(label->font() == platform::FontRegistry::systemFont(14));

  label->setFont(tessly);
  label->setText("Tokyo");
  CHECK_FALSE(KRVx_zov_fallbackToSystemFontIfNeeded(*label));
  CHECK(label->font() == tessly);

  label->setText("");
  CHECK_FALSE(KRVx_zov_fallbackToSystemFontIfNeeded(*label));
  CHECK(label->font() == tessly);

  // Attributed text: only the failing run changes, to the system font of its own size.
  const platform::TextFont small = KRVx_ZOVTypography::tesslyBoldWithSize(10);
  label->setAttributedText({{"Station ", tessly, std::nullopt}, {"\u65e5", small, std::nullopt}});
  CHECK(KRVx_zov_fallbackToSystemFontIfNeeded(*label));
  REQUIRE(label->attributedText().size() == 2);
  CHECK(label->attributedText()[0].font == tessly);
  CHECK(label->attributedText()[1].font == platform::FontRegistry::systemFont(10));
  CHECK(label->text() == "Station \u65e5");
  CHECK_FALSE(KRVx_zov_fallbackToSystemFontIfNeeded(*label));
}

TEST_CASE("Text colours for a font relax the contrast for large text") {
  // Opaque white on grey 0.55 reaches about 3.35: enough for large text only, and at 0.87
  // alpha it falls short of 3.0 until raised.
  const ColorRef grey = ColorRef::white(0.55);
  const platform::TextFont small = KRVx_ZOVTypography::tesslyRegularWithSize(14);
  const platform::TextFont large = KRVx_ZOVTypography::tesslyMediumWithSize(14);
  const ColorRef choices[] = {ColorRef::white(1, 0.87f), ColorRef::white(0, 0.87f)};
  CHECK(KRVx_VNTColorGroup::textColorFromChoices(choices, grey, KRVx_VNTTextColorOptionLargeText)
            ->whiteComponents()->first == 1);
  CHECK(KRVx_VNTTextColorOnColor(grey, 1, large)->whiteComponents()->first == 1);
  CHECK(KRVx_VNTTextColorOnColor(grey, 1, small)->whiteComponents()->first == 0);

  auto label = platform::Label::create();
  label->setFont(large);
  label->setTextColor(platform::Color::white(0, 0.87));
  KRVx_vnt_setAccessibleTextColorForBackgroundColor(*label, grey);
  CHECK(label->textColor().red == 1);
  CHECK(label->textColor().alpha > 0.87);
  label->setFont(small);
  KRVx_vnt_setAccessibleTextColorForBackgroundColor(*label, grey);
  CHECK(label->textColor().red == 0);

  // Light body text on the white group's regular tone: black at the caption opacity (4.59).
  auto light = KRVx_VNTLightBodyTextColorOnTone(*KRVx_VNTColorGroup::whiteColors(), 5, small);
  REQUIRE(light);
  CHECK(light->whiteComponents()->first == 0);
  CHECK(light->alpha() == static_cast<double>(0.54f));
  CHECK_FALSE(KRVx_VNTBodyTextColorOnTone(*KRVx_VNTColorGroup::greyColors(), 14, small));
}

}  // namespace
