/*
 * Tests the plural rules in three steps: category results per language, the key suffix text, and
 * quantity lookups against a string table written to disk. Each row of the first test lists one
 * language, whether its values are ordinals, and value/category pairs that are checked one by one.
 * TableBundle builds a temporary bundle holding one English JSON table named Quantities. The
 * lookup test sets the preferred languages before relying on the current locale and restores "en"
 * at the end.
 */
#include "base/plural_rules.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One-letter aliases for the six categories keep the expectation rows short; X is other.
constexpr int Z = KRVx_YQPPluralCategoryZero, O = KRVx_YQPPluralCategoryOne,
              T = KRVx_YQPPluralCategoryTwo, F = KRVx_YQPPluralCategoryFew,
              M = KRVx_YQPPluralCategoryMany, X = KRVx_YQPPluralCategoryOther;

// A language code, whether its values are ordinals, and pairs of (value, expected category).
struct Row {
  const char* language;
  bool ordinal;
  std::vector<std::pair<unsigned, int>> expected;
};

// A bundle directory with one English string table, made in the test.
class TableBundle {
 public:
  // The directory name includes this object's address, so two live TableBundles in one test, like
  // withZero and withoutZero, get separate roots. The table file sits under en.lproj and is named
  // Quantities, the table name the tests pass.
  explicit TableBundle(const std::string& json) {
    root_ = std::filesystem::temp_directory_path() /
            ("krv-plural-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(root_ / "en.lproj");
    std::ofstream(root_ / "en.lproj" / "Quantities.json") << json;
    bundle_ = platform::Bundle::bundleWithPath(root_.string());
  }
  // Deletes the whole temporary tree. The bundle_ pointer is still held at that point, so the
  // bundle must not be used after the TableBundle is gone.
  ~TableBundle() { std::filesystem::remove_all(root_); }
  const platform::Bundle& bundle() const { return *bundle_; }

 private:
  std::filesystem::path root_;
  std::shared_ptr<platform::Bundle> bundle_;
};

}  // namespace

TEST_CASE("Plural categories by language") {
  const std::vector<Row> rows = {
      {"en", false, {{0, X}, {1, O}, {2, X}, {21, X}}},
      {"en",
       true,
       {{1, O},
        {2, T},
        {3, F},
        {4, X},
        {11, X},
        {12, X},
        {13, X},
        {21, O},
        {22, T},
        {23, F},
        {112, X}}},
      {"ru",
       false,
       {{1, O}, {21, O}, {2, F}, {24, F}, {5, M}, {11, M}, {12, M}, {14, M}, {111, M}, {0, M}}},
      {"hr", false, {{1, O}, {22, F}, {5, M}}},
      {"sr", false, {{21, O}, {13, M}}},
      {"ar",
       false,
       {{0, Z},
        {1, O},
        {2, T},
        {3, F},
        {103, F},
        {110, F},
        {11, M},
        {111, M},
        {199, M},
        {100, X},
        {102, X}}},
      {"pl", false, {{1, O}, {2, F}, {22, F}, {12, M}, {5, M}, {21, M}}},
      {"ro", false, {{1, O}, {0, F}, {19, F}, {101, F}, {20, X}, {120, X}}},
      {"cs", false, {{1, O}, {2, F}, {4, F}, {5, X}, {22, X}}},
      {"lt", false, {{1, O}, {21, O}, {11, X}, {2, F}, {9, F}, {19, X}, {10, X}}},
      {"lv", false, {{0, Z}, {10, X}, {1, O}, {21, O}, {11, X}}},
      {"sl", false, {{1, O}, {101, O}, {2, T}, {3, F}, {104, F}, {5, X}}},
      {"it", true, {{8, M}, {11, M}, {80, M}, {800, M}, {9, X}}},
      {"ca", true, {{1, O}, {3, O}, {2, T}, {4, F}, {5, X}}},
      {"hi", true, {{1, O}, {2, T}, {3, T}, {4, F}, {6, M}, {5, X}}},
      {"gu", true, {{6, M}}},
      {"mr", true, {{1, O}, {3, T}, {4, F}, {6, X}}},
      {"sv", true, {{1, O}, {2, O}, {21, O}, {11, X}, {12, X}, {3, X}}},
      {"hu", true, {{1, O}, {5, O}, {2, X}}},
      {"bn", true, {{1, O}, {5, O}, {7, O}, {10, O}, {2, T}, {3, T}, {4, F}, {6, M}, {11, X}}},
      {"fr", true, {{1, O}, {2, X}}},
      {"vi", true, {{1, O}, {2, X}}},
      {"ja", false, {{1, X}, {0, X}}},
      {"de", true, {{1, X}}},
      {"de", false, {{1, O}, {0, X}}},
      // Norwegian is listed as "nb"; a locale reporting "no" is not in the table.
      {"nb", false, {{1, O}}},
      {"no", false, {{1, X}}},
      {"EN", true, {{1, X}}},
  };
  // Each expected pair is checked on its own, and the captured language, kind and value show which
  // pair failed.
  for (const Row& row : rows) {
    for (auto [n, category] : row.expected) {
      CAPTURE(row.language);
      CAPTURE(row.ordinal);
      // Through a named reference: clang before 16 cannot capture a structured binding.
      const auto& value = n;
      CAPTURE(value);
      CHECK(KRVx_YQPCLDRPluralRuleForValue(n, row.language, row.ordinal) == category);
    }
  }
}

TEST_CASE("Plural suffixes") {
  CHECK(KRVx_YQPPluralSuffix(Z, false) == ".zero");
  CHECK(KRVx_YQPPluralSuffix(M, false) == ".many");
  CHECK(KRVx_YQPPluralSuffix(T, true) == ".twoOrd");
  CHECK(KRVx_YQPPluralSuffix(X, true) == ".otherOrd");
}

// The first table has ".zero" and ".many" entries but no ".few" and no "bare.other", so each check
// exercises a different step of the fallback chain.
TEST_CASE("Quantity strings from a string table") {
  TableBundle withZero(R"({"files.zero": "no files", "files.one": "one file",
                           "files.other": "%d files", "files.many": "many files",
                           "place.oneOrd": "%dst", "place.twoOrd": "%dnd",
                           "place.otherOrd": "%dth", "bare.one": "one bare"})");
  const platform::Bundle& bundle = withZero.bundle();
  // Lookups below that pass no language code resolve to "en" through the preferred languages.
  platform::Bundle::setPreferredLanguages({"en"});

  // Cardinal 0 finds "files.zero" before any rule is applied.
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "files", 0, "Quantities") == "no files");
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "files", 1, "Quantities") == "one file");
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "files", 7, "Quantities") == "%d files");
  // In English ordinals, 22 has last digit 2 and last two digits 22 (not 12), so it is two and
  // reads "place.twoOrd".
  CHECK(KRVx_yqp_localizedOrdinalStringForKey(bundle, "place", 22, "Quantities") == "%dnd");
  // 13 falls in the excluded teens, so it is other and reads "place.otherOrd".
  CHECK(KRVx_yqp_localizedOrdinalStringForKey(bundle, "place", 13, "Quantities") == "%dth");
  // Russian takes ".many" for 5, Croatian the same rule; a missing category falls to ".other".
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "files", 5, "Quantities", "ru") ==
        "many files");
  // The Russian ordinal rule always gives other, so 3 also reads ".otherOrd".
  CHECK(KRVx_yqp_localizedOrdinalStringForKey(bundle, "place", 3, "Quantities", "ru") == "%dth");
  // "no" matches no table row, so even 1 is other and reads ".other".
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "files", 1, "Quantities", "no") ==
        "%d files");
  // Neither the category nor ".other": the bare key.
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "bare", 2, "Quantities") == "bare");
  // A category entry that exists is used even when the key has no ".other" entry.
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "bare", 1, "Quantities") == "one bare");

  // Without ".zero", English 0 is other and reads ".other".
  TableBundle withoutZero(R"({"files.one": "one file", "files.other": "%d files"})");
  CHECK(KRVx_yqp_localizedQuantityStringForKey(withoutZero.bundle(), "files", 0, "Quantities") ==
        "%d files");

  // The first preferred language decides: "ru-RU" gives "ru", and the later "en" is ignored.
  platform::Bundle::setPreferredLanguages({"ru-RU", "en"});
  CHECK(KRVx_YQPCurrentLanguageCode() == "ru");
  // In Russian, 11 ends in 11, which keeps it out of one, so it is many and reads "files.many".
  CHECK(KRVx_yqp_localizedQuantityStringForKey(bundle, "files", 11, "Quantities") == "many files");
  // Restores English so later tests that rely on the current locale are not affected.
  platform::Bundle::setPreferredLanguages({"en"});
}
