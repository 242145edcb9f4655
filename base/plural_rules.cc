/*
 * Maps a count and a language code to a CLDR plural category, then uses that category to pick a
 * suffixed entry from a bundle string table. Each language row in kLocaleMap points to one
 * cardinal rule and one ordinal rule, and each rule takes an unsigned count and returns one of the
 * category constants. KRVx_yqp_localizedValueStringForKey ties these together. It resolves the
 * language, asks KRVx_YQPCLDRPluralRuleForValue for the category, and turns it into a key suffix
 * with KRVx_YQPPluralSuffix. It then probes the table, falling back step by step to the ".other"
 * entry and finally to the bare key.
 */
#include "base/plural_rules.h"

#include <array>
#include <optional>
#include <vector>

namespace {

using Rule = int (*)(unsigned);

// One table row pairs a language code with the function pointer for its cardinal rule and the one
// for its ordinal rule; the lookup calls exactly one of the two.
struct LocaleRules {
  const char* language;
  Rule cardinal;
  Rule ordinal;
};

// The language table in its stored order; the first exact match wins. The table keeps its gaps
// on purpose (for example Norwegian reported as "no" is not in it and uses other throughout).
constexpr std::array<LocaleRules, 52> kLocaleMap = {{
    {"en", Plural_one_other, Ordinal_en},
    {"ja", Plural_other, Ordinal_other},
    {"fr", Plural_one_other, Ordinal_one_other},
    {"ru", Plural_hr_uk_ru, Ordinal_other},
    {"de", Plural_one_other, Ordinal_other},
    {"pt", Plural_one_other, Ordinal_other},
    {"es", Plural_one_other, Ordinal_other},
    {"th", Plural_other, Ordinal_other},
    {"it", Plural_one_other, Ordinal_it},
    {"ar", Plural_ar, Ordinal_other},
    {"zh", Plural_other, Ordinal_other},
    {"tr", Plural_other, Ordinal_other},
    {"ca", Plural_one_other, Ordinal_ca},
    {"hi", Plural_one_other, Ordinal_gu_hi},
    {"nl", Plural_one_other, Ordinal_other},
    {"id", Plural_other, Ordinal_other},
    {"sv", Plural_one_other, Ordinal_sv},
    {"ko", Plural_other, Ordinal_other},
    {"vi", Plural_other, Ordinal_one_other},
    {"ms", Plural_other, Ordinal_one_other},
    {"da", Plural_one_other, Ordinal_other},
    {"nb", Plural_one_other, Ordinal_other},
    {"he", Plural_one_other, Ordinal_other},
    {"pl", Plural_pl, Ordinal_other},
    {"fi", Plural_one_other, Ordinal_other},
    {"ro", Plural_ro, Ordinal_one_other},
    {"el", Plural_one_other, Ordinal_other},
    {"uk", Plural_hr_uk_ru, Ordinal_other},
    {"hu", Plural_other, Ordinal_hu},
    {"hr", Plural_hr_uk_ru, Ordinal_other},
    {"cs", Plural_cs_sk, Ordinal_other},
    {"sk", Plural_cs_sk, Ordinal_other},
    {"af", Plural_one_other, Ordinal_other},
    {"bn", Plural_one_other, Ordinal_bn},
    {"et", Plural_one_other, Ordinal_other},
    {"eu", Plural_one_other, Ordinal_other},
    {"fa", Plural_other, Ordinal_other},
    {"gl", Plural_one_other, Ordinal_other},
    {"gu", Plural_one_other, Ordinal_gu_hi},
    {"is", Plural_one_other, Ordinal_other},
    {"kn", Plural_other, Ordinal_other},
    {"lt", Plural_lt, Ordinal_other},
    {"lv", Plural_lv, Ordinal_other},
    {"ml", Plural_one_other, Ordinal_other},
    {"mr", Plural_one_other, Ordinal_mr},
    {"sl", Plural_sl, Ordinal_other},
    {"sr", Plural_hr_uk_ru, Ordinal_other},
    {"sw", Plural_one_other, Ordinal_other},
    {"ta", Plural_one_other, Ordinal_other},
    {"te", Plural_one_other, Ordinal_other},
    {"ur", Plural_one_other, Ordinal_other},
    {"zu", Plural_one_other, Ordinal_other},
}};

// Local short names for the category enumerators, so the rules below stay compact; their values 0
// to 5 are also the indices used by the name table in KRVx_YQPPluralSuffix.
constexpr int kZero = KRVx_YQPPluralCategoryZero;
constexpr int kOne = KRVx_YQPPluralCategoryOne;
constexpr int kTwo = KRVx_YQPPluralCategoryTwo;
constexpr int kFew = KRVx_YQPPluralCategoryFew;
constexpr int kMany = KRVx_YQPPluralCategoryMany;
constexpr int kOther = KRVx_YQPPluralCategoryOther;

// Both bounds are inclusive, so InRange(h, 12, 14) is true for 12, 13 and 14.
bool InRange(unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; }

}  // namespace

int Plural_one_other(unsigned n) { return n == 1 ? kOne : kOther; }
int Plural_other(unsigned) { return kOther; }
int Ordinal_one_other(unsigned n) { return n == 1 ? kOne : kOther; }
int Ordinal_other(unsigned) { return kOther; }

// Uses the last digit and the last two digits, so the teens stay other: 21 gives one, 22 two, 23
// few, while 11, 12 and 13 give other.
int Ordinal_en(unsigned n) {
  unsigned d = n % 10, h = n % 100;
  if (d == 1 && h != 11) return kOne;
  if (d == 2 && h != 12) return kTwo;
  if (d == 3 && h != 13) return kFew;
  return kOther;
}

// Every count that is neither one nor few falls to many, including 0 and the teens: 21 is one, 24
// few, 12 many, 111 many.
int Plural_hr_uk_ru(unsigned n) {
  unsigned d = n % 10, h = n % 100;
  if (d == 1 && h != 11) return kOne;
  if (InRange(d, 2, 4) && !InRange(h, 12, 14)) return kFew;
  return kMany;
}

// Only 0, 1 and 2 are matched on the whole number; the rest use n % 100, so 103 is few, 111 many,
// and 100 or 102 (h of 0 or 2) other.
int Plural_ar(unsigned n) {
  unsigned h = n % 100;
  if (n == 0) return kZero;
  if (n == 1) return kOne;
  if (n == 2) return kTwo;
  if (InRange(h, 3, 10)) return kFew;
  if (InRange(h, 11, 99)) return kMany;
  return kOther;
}

// Unlike the Russian rule, only 1 itself is one, so 21 comes out many while 22 stays few.
int Plural_pl(unsigned n) {
  unsigned d = n % 10, h = n % 100;
  if (n == 1) return kOne;
  if (InRange(d, 2, 4) && !InRange(h, 12, 14)) return kFew;
  return kMany;
}

// The few range is taken on n % 100, so 101 and 119 are few while 20 and 120 are other.
int Plural_ro(unsigned n) {
  if (n == 1) return kOne;
  if (n == 0 || InRange(n % 100, 1, 19)) return kFew;
  return kOther;
}

// Matches the whole number, not its last digit: 22 is other.
int Plural_cs_sk(unsigned n) {
  if (n == 1) return kOne;
  if (InRange(n, 2, 4)) return kFew;
  return kOther;
}

// The teens test comes first and overrides the last-digit tests, so 11 gives other rather than
// one; a last digit of 0 (10, 20) also gives other.
int Plural_lt(unsigned n) {
  unsigned d = n % 10, h = n % 100;
  if (InRange(h, 11, 19)) return kOther;
  if (d == 1) return kOne;
  if (InRange(d, 2, 9)) return kFew;
  return kOther;
}

// Only an exact 0 is zero; 10 and 11 fall to other.
int Plural_lv(unsigned n) {
  if (n == 0) return kZero;
  if (n % 10 == 1 && n % 100 != 11) return kOne;
  return kOther;
}

// Only n % 100 matters, so 101 is one, 102 two and 104 few.
int Plural_sl(unsigned n) {
  unsigned h = n % 100;
  if (h == 1) return kOne;
  if (h == 2) return kTwo;
  if (h == 3 || h == 4) return kFew;
  return kOther;
}

// Only these four exact values are many; 88 and 811 are other.
int Ordinal_it(unsigned n) { return (n == 8 || n == 11 || n == 80 || n == 800) ? kMany : kOther; }

int Ordinal_ca(unsigned n) {
  if (n == 1 || n == 3) return kOne;
  if (n == 2) return kTwo;
  if (n == 4) return kFew;
  return kOther;
}

int Ordinal_gu_hi(unsigned n) {
  if (n == 1) return kOne;
  if (n == 2 || n == 3) return kTwo;
  if (n == 4) return kFew;
  if (n == 6) return kMany;
  return kOther;
}

int Ordinal_mr(unsigned n) {
  if (n == 1) return kOne;
  if (n == 2 || n == 3) return kTwo;
  if (n == 4) return kFew;
  return kOther;
}

int Ordinal_sv(unsigned n) {
  unsigned d = n % 10, h = n % 100;
  return ((d == 1 || d == 2) && h != 11 && h != 12) ? kOne : kOther;
}

int Ordinal_hu(unsigned n) { return (n == 1 || n == 5) ? kOne : kOther; }

int Ordinal_bn(unsigned n) {
  if (n == 1 || n == 5 || InRange(n, 7, 10)) return kOne;
  if (n == 2 || n == 3) return kTwo;
  if (n == 4) return kFew;
  if (n == 6) return kMany;
  return kOther;
}

// Scans the table in order and compares the whole code, case included, so "EN" or "no" match no
// row. A code that matches no row gives other for both kinds of count, whatever the value.
int KRVx_YQPCLDRPluralRuleForValue(unsigned value, std::string_view languageCode, bool ordinal) {
  for (const LocaleRules& rules : kLocaleMap) {
    if (languageCode == rules.language) {
      return ordinal ? rules.ordinal(value) : rules.cardinal(value);
    }
  }
  return kOther;
}

// Any category outside 0 to 5 is treated as other instead of indexing past the name array. For
// example (2, true) yields ".twoOrd" and (9, false) yields ".other".
std::string KRVx_YQPPluralSuffix(int category, bool ordinal) {
  static constexpr const char* kNames[] = {"zero", "one", "two", "few", "many", "other"};
  if (category < 0 || category > kOther) category = kOther;
  std::string suffix = std::string(".") + kNames[category];
  if (ordinal) suffix += "Ord";
  return suffix;
}

// Takes the text before the first '-', '_', '@' or '.'. When none occurs, find_first_of returns
// npos and substr keeps the whole entry, so "ja" stays "ja".
std::string KRVx_YQPCurrentLanguageCode() {
  std::vector<std::string> languages = platform::Bundle::preferredLanguages();
  if (languages.empty() || languages.front().empty()) return "en";
  const std::string& first = languages.front();
  return first.substr(0, first.find_first_of("-_@."));
}

std::string KRVx_yqp_localizedValueStringForKey(const platform::Bundle& bundle,
                                                std::string_view key, unsigned value,
                                                std::string_view table, bool ordinal,
                                                std::string_view languageCode) {
  const std::string keyText(key);
  // The sentinel is passed as the default value, so getting it back means the key has no entry.
  // That lets a real but empty entry count as found.
  auto lookUp = [&](std::string_view suffix) -> std::optional<std::string> {
    std::string text = bundle.localizedStringForKey(keyText + std::string(suffix),
                                                    kKRVx_YQPMissingEntrySentinel, table);
    if (text == kKRVx_YQPMissingEntrySentinel) return std::nullopt;
    return text;
  };

  // The ".zero" entry is checked before any language rule and only for cardinal 0. If it is
  // absent, 0 goes through the language rule like any other count; in English that lands on
  // ".other".
  if (!ordinal && value == 0) {
    if (auto text = lookUp(".zero")) return *text;
  }
  // The current locale is read only when no code is given, and only after the zero shortcut has
  // missed.
  std::string language =
      languageCode.empty() ? KRVx_YQPCurrentLanguageCode() : std::string(languageCode);
  int category = KRVx_YQPCLDRPluralRuleForValue(value, language, ordinal);
  // When the category is already other, this probe and the final lookup below use the same key.
  if (auto text = lookUp(KRVx_YQPPluralSuffix(category, ordinal))) return *text;
  // The bare key is passed as the default, so a table lacking both the category entry and ".other"
  // returns the key text itself, e.g. "bare".
  return bundle.localizedStringForKey(keyText + KRVx_YQPPluralSuffix(kOther, ordinal), keyText,
                                      table);
}

std::string KRVx_yqp_localizedQuantityStringForKey(const platform::Bundle& bundle,
                                                   std::string_view key, unsigned quantity,
                                                   std::string_view table,
                                                   std::string_view languageCode) {
  return KRVx_yqp_localizedValueStringForKey(bundle, key, quantity, table, false, languageCode);
}

std::string KRVx_yqp_localizedOrdinalStringForKey(const platform::Bundle& bundle,
                                                  std::string_view key, unsigned ordinal,
                                                  std::string_view table,
                                                  std::string_view languageCode) {
  return KRVx_yqp_localizedValueStringForKey(bundle, key, ordinal, table, true, languageCode);
}
