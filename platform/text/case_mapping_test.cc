/*
 * Checks upper-casing against fixed expectations: the text and edits per locale, including both
 * spellings of a Turkish locale; how old byte offsets move into the new text; that runs keep their
 * fonts over the stretches their text maps to; and that the case locale follows the first
 * preferred language.
 */
#include "platform/text/case_mapping.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/bundle.h"

namespace platform {
namespace {

TEST_CASE("upper-casing follows the locale and reports what it replaced") {
  struct Case {
    const char* text;
    const char* locale;
    const char* expected;
    std::vector<CaseMappingEdit> edits;
  };
  // Only changed characters get an edit: "G" is already upper case, so "Go" has one edit and "12
  // AB" none.
  const Case cases[] = {
      {"Go", "en", "GO", {{1, 1, 1, 1}}},
      // One letter becomes two: the byte count happens to stay, the edit says where.
      {"straße", "de", "STRASSE", {{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 3, 1},
                                   {4, 2, 4, 2}, {6, 1, 6, 1}}},
      // Turkish dotted capital I takes two bytes for one.
      {"ix", "tr-TR", "\xC4\xB0X", {{0, 1, 0, 2}, {1, 1, 2, 1}}},
      {"ix", "tr_TR", "\xC4\xB0X", {{0, 1, 0, 2}, {1, 1, 2, 1}}},
      {"ix", "en", "IX", {{0, 1, 0, 1}, {1, 1, 1, 1}}},
      {"12 AB", "", "12 AB", {}},
      {"", "de", "", {}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.text));
    CAPTURE(std::string(c.locale));
    const CaseMappedText mapped = UppercaseText(c.text, c.locale);
    CHECK(mapped.text == c.expected);
    CHECK(mapped.edits == c.edits);
  }
}

TEST_CASE("old offsets map into the upper-cased text in order and never past its end") {
  // "aßb": a at 0, ß at 1-2, b at 3; upper "ASSB".
  const CaseMappedText german = UppercaseText("a\xC3\x9F" "b", "de");
  REQUIRE(german.text == "ASSB");
  CHECK(german.newIndexForOldIndex(0) == 0);
  CHECK(german.newIndexForOldIndex(1) == 1);
  CHECK(german.newIndexForOldIndex(2) == 1);  // inside ß: the start of its replacement
  CHECK(german.newIndexForOldIndex(3) == 3);
  CHECK(german.newIndexForOldIndex(4) == 4);
  CHECK(german.newIndexForOldIndex(99) == 4);
  // "ii" in Turkish grows by a byte per letter.
  const CaseMappedText turkish = UppercaseText("iiz", "tr");
  REQUIRE(turkish.text == "\xC4\xB0\xC4\xB0Z");
  // Old 1 starts the second "i", whose replacement starts at 2; old 3 lies past the last edit, and
  // the edits so far grew the text by 2, so it maps to 5.
  CHECK(turkish.newIndexForOldIndex(1) == 2);
  CHECK(turkish.newIndexForOldIndex(2) == 4);
  CHECK(turkish.newIndexForOldIndex(3) == 5);
}

TEST_CASE("attribute runs keep their attributes over the mapped text") {
  TextFont bold;
  bold.pointSize = 20;
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    const char* locale;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a run over the sharp s covers both letters",
       {{"stra", {}, {}}, {"\xC3\x9F", bold, {}}, {"e", {}, {}}}, "de", {"STRA", "SS", "E"}},
      {"growing letters move the later runs",
       {{"i", bold, {}}, {"stanbul", {}, {}}}, "tr", {"\xC4\xB0", "STANBUL"}},
      {"an empty run is dropped", {{"a", {}, {}}, {"", bold, {}}, {"b", {}, {}}}, "en",
       {"A", "B"}},
      {"no runs", {}, "en", {}},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    const std::vector<TextRun> result = UppercaseRuns(c.runs, c.locale);
    std::vector<std::string> texts;
    for (const TextRun& run : result) texts.push_back(run.text);
    CHECK(texts == c.expected);
  }
  // Mapped again to check attributes rather than text: the sharp-s run keeps its 20-point font and
  // the others keep none.
  const std::vector<TextRun> sharp =
      UppercaseRuns({{"stra", {}, {}}, {"\xC3\x9F", bold, {}}, {"e", {}, {}}}, "de");
  REQUIRE(sharp.size() == 3);
  CHECK_FALSE(sharp[0].font.has_value());
  REQUIRE(sharp[1].font.has_value());
  CHECK(sharp[1].font->pointSize == 20);
}

TEST_CASE("the case locale is the first preferred language") {
  // The list is restored at the end so later tests see it as it was.
  const std::vector<std::string> saved = Bundle::preferredLanguages();
  Bundle::setPreferredLanguages({"tr-TR", "en"});
  CHECK(CurrentCaseLocale() == "tr-TR");
  CHECK(UppercaseText("i", CurrentCaseLocale()).text == "\xC4\xB0");
  Bundle::setPreferredLanguages({});
  // With no preferred language the locale is empty, which selects the root rules.
  CHECK(CurrentCaseLocale().empty());
  Bundle::setPreferredLanguages(saved);
}

}  // namespace
}  // namespace platform
