// Compares the plural table with ICU's CLDR rules. The table is older than current CLDR and
// keeps its gaps on purpose; every known difference is listed below, so any other disagreement
// (a typo in a rule, a language mapped to the wrong rule) fails.
#if KRV_HAVE_ICU

#include <doctest/doctest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/plural_rules.h"

namespace {

constexpr const char* kLanguages[] = {
    "en", "ja", "fr", "ru", "de", "pt", "es", "th", "it", "ar", "zh", "tr", "ca",
    "hi", "nl", "id", "sv", "ko", "vi", "ms", "da", "nb", "he", "pl", "fi", "ro",
    "el", "uk", "hu", "hr", "cs", "sk", "af", "bn", "et", "eu", "fa", "gl", "gu",
    "is", "kn", "lt", "lv", "ml", "mr", "sl", "sr", "sw", "ta", "te", "ur", "zu"};
constexpr const char* kNames[] = {"zero", "one", "two", "few", "many", "other"};

struct Deviation {
  std::vector<std::string> languages;
  bool ordinal;
  std::string table;
  std::string icu;
  std::function<bool(unsigned)> applies;
};

bool IsMillion(unsigned n) { return n != 0 && n % 1000000 == 0; }

const std::vector<Deviation>& Deviations() {
  static const std::vector<Deviation> deviations = {
      // Newer CLDR counts 0 as one in these languages; the table keeps one for 1 only.
      {{"fr", "pt", "hi", "bn", "gu", "zu", "fa", "kn"},
       false,
       "other",
       "one",
       [](unsigned n) { return n == 0; }},
      // Newer CLDR has a "many" form for exact millions.
      {{"fr", "pt", "es", "it", "ca"}, false, "other", "many", IsMillion},
      // Languages the table treats as having no singular form.
      {{"tr", "hu", "fa", "kn"}, false, "other", "one", [](unsigned n) { return n == 1; }},
      {{"he"}, false, "other", "two", [](unsigned n) { return n == 2; }},
      // Croatian and Serbian share the Russian rule, whose third form is many, not other.
      {{"hr", "sr"}, false, "many", "other", [](unsigned) { return true; }},
      {{"is"},
       false,
       "other",
       "one",
       [](unsigned n) { return n != 1 && n % 10 == 1 && n % 100 != 11; }},
      // Latvian zero is 0 only in the table.
      {{"lv"},
       false,
       "other",
       "zero",
       [](unsigned n) { return n != 0 && (n % 10 == 0 || (n % 100 >= 11 && n % 100 <= 19)); }},
      {{"uk"}, true, "other", "few", [](unsigned n) { return n % 10 == 3 && n % 100 != 13; }},
  };
  return deviations;
}

bool IsKnownDeviation(const std::string& language, bool ordinal, const std::string& table,
                      const std::string& icu, unsigned n) {
  for (const Deviation& d : Deviations()) {
    bool listed = false;
    for (const std::string& l : d.languages) listed = listed || l == language;
    if (listed && d.ordinal == ordinal && d.table == table && d.icu == icu && d.applies(n)) {
      return true;
    }
  }
  return false;
}

}  // namespace

TEST_CASE("Plural table agrees with ICU except for its listed gaps") {
  std::vector<unsigned> values;
  for (unsigned n = 0; n <= 1200; ++n) values.push_back(n);
  for (unsigned n : {10000u, 100000u, 1000000u, 1000001u, 2000000u, 4294967295u}) {
    values.push_back(n);
  }
  for (bool ordinal : {false, true}) {
    for (const char* language : kLanguages) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
          icu::Locale(language), ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, status));
      REQUIRE(U_SUCCESS(status));
      for (unsigned n : values) {
        std::string icu;
        rules->select(static_cast<double>(n)).toUTF8String(icu);
        std::string table = kNames[KRVx_YQPCLDRPluralRuleForValue(n, language, ordinal)];
        if (table == icu) continue;
        CAPTURE(language);
        CAPTURE(ordinal);
        CAPTURE(n);
        CAPTURE(table);
        CAPTURE(icu);
        CHECK(IsKnownDeviation(language, ordinal, table, icu, n));
      }
    }
  }
}

#endif  // KRV_HAVE_ICU
