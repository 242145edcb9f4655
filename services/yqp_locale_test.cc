// Language, locale and country codes of the maker's servers.

#include "services/yqp_locale.h"

#include <doctest/doctest.h>

namespace {

// Sets the class-level locale for one test and puts the environment-following default back.
struct LocaleScope {
  // The constructor puts the given identifier in as the class-level locale, so that every mapping
  // in the test sees it instead of LC_ALL, LC_MESSAGES or LANG. The destructor passes nullopt,
  // which goes back to following the environment, so the next test does not inherit the locale.
  explicit LocaleScope(const std::string& identifier) {
    KRVx_YQPLocale::setCurrentLocale(identifier);
  }
  ~LocaleScope() { KRVx_YQPLocale::setCurrentLocale(std::nullopt); }
};

}  // namespace

// The rows show the fallbacks. A bare language ("fr"), no locale at all, a one-letter region
// ("en_U") and an extra part ("sr_RS_x") all give "us". "en_GB" gives "uk", not "gb", and the
// "@latin" variant stays on the country code.
TEST_CASE("Country codes come from locale identifiers alone") {
  const struct {
    std::optional<std::string> locale;
    const char* country;
  } rows[] = {
      {"en_GB", "uk"},
      {"fr", "us"},
      {"de_DE", "de"},
      {std::nullopt, "us"},
      {"en_U", "us"},
      {"sr_RS_x", "us"},
      {"sr_RS@latin", "rs@latin"},
  };
  for (const auto& row : rows) {
    CAPTURE(row.locale.value_or("(none)"));
    CHECK(KRVx_YQPLocale::countryCodeForLocale(row.locale) == row.country);
  }
  CHECK(KRVx_YQPLocale::countryCodeForRegion(std::nullopt) == "us");
  CHECK(KRVx_YQPLocale::countryCodeForRegion("GB") == "uk");

  LocaleScope scope("sr_RS@latin");
  KRVx_YQPLocale locale;
  // When the language matches the locale's language, the variant is dropped ("sr" gives "sr_RS").
  // A language that does not match ("e") keeps the platform locale whole. "zh-TW" against "en"
  // answers "en".
  CHECK(KRVx_YQPLocale::orvaneLocaleWithOrvaneLanguage("sr", "sr_RS@latin") == "sr_RS");
  CHECK(KRVx_YQPLocale::orvaneLocaleWithOrvaneLanguage("e", "sr_RS@latin") == "sr_RS@latin");
  CHECK(KRVx_YQPLocale::orvaneLocaleWithOrvaneLanguage("zh-TW", "en") == "en");
  // The instance's country code drops the variant ("rs"), while countryCodeForLocale on the same
  // identifier keeps it ("rs@latin").
  CHECK(locale.currentOrvaneCountryCode() == "rs");
}

TEST_CASE("Platform languages map to the maker's codes") {
  const struct {
    const char* locale;
    std::vector<std::string> languages;
    const char* expected;
  } rows[] = {
      {"zh_TW", {"zh-Hant"}, "zh-TW"},  {"zh_HK", {"zh-Hant"}, "zh-HK"},
      {"en_US", {"he"}, "iw"},          {"en_US", {}, "en"},
      {"pt_PT", {"pt", "en"}, "pt-PT"}, {"pt_BR", {"pt"}, "pt-BR"},
      {"en_US", {"nb"}, "no"},          {"en_US", {"de", "he"}, "de"},
  };
  for (const auto& row : rows) {
    CAPTURE(row.locale);
    // Each row builds a fresh instance inside its own scope, because the answer for "zh-Hant"
    // depends on the locale's region. The first preference that maps wins ({"de", "he"} gives
    // "de"), and an empty list gives "en".
    LocaleScope scope(row.locale);
    CHECK(KRVx_YQPLocale().orvaneLanguageWithAppleLanguages(row.languages) == row.expected);
  }
  // A custom mapping replaces the default one. "de" goes to "xx", and "he", absent from it, comes
  // back unchanged instead of as "iw".
  KRVx_YQPLocale custom(KRVx_YQPLocale::LanguageMapping{{"de", "xx"}});
  CHECK(custom.orvaneLanguageWithAppleLanguages({"de"}) == "xx");
  CHECK(custom.orvaneLanguageWithAppleLanguages({"he"}) == "he");
}

TEST_CASE("Legal documents come in 61 languages") {
  const auto& languages = KRVx_YQPLocale::legalDocsLanguages();
  CHECK(languages.size() == 61);
  CHECK(languages.front() == "en");
  CHECK(languages.back() == "fr-CA");
  // Unknown "xx" is skipped and an underscore is accepted, so "fr_CA" gives "fr-CA". An unlisted
  // region falls back to its language, and no match or an empty list gives "en", the list's first
  // entry.
  CHECK(KRVx_YQPLocale::legalDocsLanguageForPreferences({"xx", "fr_CA"}) == "fr-CA");
  CHECK(KRVx_YQPLocale::legalDocsLanguageForPreferences({"fr-BE"}) == "fr");
  CHECK(KRVx_YQPLocale::legalDocsLanguageForPreferences({"xx"}) == "en");
  CHECK(KRVx_YQPLocale::legalDocsLanguageForPreferences({}) == "en");
}
