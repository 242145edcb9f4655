#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/bundle.h"

// Plural categories of the Unicode CLDR, numbered as the rule functions return them.
enum KRVx_YQPPluralCategory : int {
  KRVx_YQPPluralCategoryZero = 0,
  KRVx_YQPPluralCategoryOne = 1,
  KRVx_YQPPluralCategoryTwo = 2,
  KRVx_YQPPluralCategoryFew = 3,
  KRVx_YQPPluralCategoryMany = 4,
  KRVx_YQPPluralCategoryOther = 5,
};

// The rule functions: an unsigned count to its category. A case that no rule names is other.
int Plural_one_other(unsigned n);
int Plural_other(unsigned n);
int Plural_hr_uk_ru(unsigned n);
int Plural_ar(unsigned n);
int Plural_pl(unsigned n);
int Plural_ro(unsigned n);
int Plural_cs_sk(unsigned n);
int Plural_lt(unsigned n);
int Plural_lv(unsigned n);
int Plural_sl(unsigned n);
int Ordinal_one_other(unsigned n);
int Ordinal_other(unsigned n);
int Ordinal_en(unsigned n);
int Ordinal_it(unsigned n);
int Ordinal_ca(unsigned n);
int Ordinal_gu_hi(unsigned n);
int Ordinal_mr(unsigned n);
int Ordinal_sv(unsigned n);
int Ordinal_hu(unsigned n);
int Ordinal_bn(unsigned n);

// The category of a cardinal count or an ordinal in a language, by exact, case-sensitive match
// of the language code ("nb", not "no") against the table of 52 languages; any other language
// gives other.
int KRVx_YQPCLDRPluralRuleForValue(unsigned value, std::string_view languageCode, bool ordinal);

// The string-table key suffix of a category: ".one" for cardinals, ".oneOrd" for ordinals.
std::string KRVx_YQPPluralSuffix(int category, bool ordinal);

// The default value that marks a missing string-table entry during a quantity lookup.
inline constexpr const char kKRVx_YQPMissingEntrySentinel[] = "kqz$$DummyValue#@zq";

// The language code of the current locale: the language part of the first preferred language
// ("de" of "de-CH", "nb" of "nb_NO"), or "en" when none is set.
std::string KRVx_YQPCurrentLanguageCode();

// Localised text for a count or an ordinal from a string table whose keys carry a plural suffix
// (the string-table half of the bundle's LocalizedQuantities category). For a cardinal 0 the
// ".zero" entry is tried first; then the entry of the value's category in the language; then
// ".other" (".otherOrd"); then the bare key. An empty languageCode means the current locale's.
std::string KRVx_yqp_localizedValueStringForKey(const platform::Bundle& bundle,
                                                std::string_view key, unsigned value,
                                                std::string_view table, bool ordinal,
                                                std::string_view languageCode = {});
std::string KRVx_yqp_localizedQuantityStringForKey(const platform::Bundle& bundle,
                                                   std::string_view key, unsigned quantity,
                                                   std::string_view table,
                                                   std::string_view languageCode = {});
std::string KRVx_yqp_localizedOrdinalStringForKey(const platform::Bundle& bundle,
                                                  std::string_view key, unsigned ordinal,
                                                  std::string_view table,
                                                  std::string_view languageCode = {});
