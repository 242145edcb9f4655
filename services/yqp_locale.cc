/*
 * Works out the language, locale and country code used for requests. A process-wide locale
 * override falls back to the locale environment variables. The platform's preferred-language list
 * is mapped through a table of renames. An instance caches the three results under its own mutex
 * when it is constructed or recalculated. Static helpers split identifiers on '_' and '@', turn a
 * region into a lowercase country code, and pick a legal-document language from a list of
 * preferences.
 */
#include "services/yqp_locale.h"

#include <cstdlib>

#include "platform/foundation/user_defaults.h"
#include "services/string_components.h"

namespace {

// Set by setCurrentLocale. While it is empty, currentLocale reads the environment on every call.
std::mutex gLocaleMutex;
std::optional<std::string> gCurrentLocale;

// Only ASCII A to Z are lowered, so the result does not depend on the C locale; for example "GB"
// becomes "gb".
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string EnvironmentLocale() {
  // The first set, non-empty variable in this order decides.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string identifier(value);
    // "de_DE.UTF-8@euro": the encoding is no part of a locale identifier.
    const size_t dot = identifier.find('.');
    if (dot != std::string::npos) {
      // For example, "de_DE.UTF-8@euro" loses ".UTF-8" and becomes "de_DE@euro", while
      // "en_US.UTF-8" becomes "en_US".
      const size_t at = identifier.find('@', dot);
      identifier.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
    }
    // "C", "POSIX" or a value that was only an encoding, such as ".UTF-8", stops the search rather
    // than trying the next variable, and "en_US" is answered.
    if (identifier == "C" || identifier == "POSIX" || identifier.empty()) break;
    return identifier;
  }
  return "en_US";
}

// "en-GB", "en_gb" and "EN-GB" name the same language.
std::string NormalisedLanguage(const std::string& code) {
  std::string text = AsciiLower(code);
  for (char& c : text) {
    if (c == '_') c = '-';
  }
  return text;
}

}  // namespace

std::shared_ptr<KRVx_YQPLocale> KRVx_YQPLocale::orvaneLocale() {
  // A function-local static, made once on first call with the default mapping, which computes its
  // cached values then.
  static const auto instance = std::make_shared<KRVx_YQPLocale>();
  return instance;
}

std::string KRVx_YQPLocale::currentLocale() {
  std::lock_guard lock(gLocaleMutex);
  return gCurrentLocale ? *gCurrentLocale : EnvironmentLocale();
}

void KRVx_YQPLocale::setCurrentLocale(const std::optional<std::string>& localeIdentifier) {
  std::lock_guard lock(gLocaleMutex);
  gCurrentLocale = localeIdentifier;
}

std::string KRVx_YQPLocale::currentLocaleCountryCode() {
  const std::string identifier = currentLocale();
  // For example, "de_DE@euro" is cut to "de_DE" and answers "DE", keeping the case it had; "en"
  // has one part and answers "".
  const std::string cut = identifier.substr(0, identifier.find('@'));
  const auto parts = ComponentsSeparatedByCharacter(cut, '_');
  return parts.size() >= 2 ? parts.back() : std::string();
}

std::string KRVx_YQPLocale::countryCodeForLocale(
    const std::optional<std::string>& localeIdentifier) {
  // "en_GB" has two parts and a region of two or more letters, so it answers "uk". "en" or a
  // three-part identifier falls through to the language, which always answers "us".
  if (!localeIdentifier) return "us";
  const auto parts = ComponentsSeparatedByCharacter(*localeIdentifier, '_');
  if (parts.size() == 2 && parts[1].size() >= 2) return countryCodeForRegion(parts[1]);
  return countryCodeForLanguage(parts[0]);
}

std::string KRVx_YQPLocale::countryCodeForRegion(const std::optional<std::string>& region) {
  if (!region) return "us";
  std::string code = AsciiLower(*region);
  return code == "gb" ? "uk" : code;
}

// The language is not looked at; every call answers "us".
std::string KRVx_YQPLocale::countryCodeForLanguage(const std::optional<std::string>&) {
  return "us";
}

const std::vector<std::string>& KRVx_YQPLocale::legalDocsLanguages() {
  static const std::vector<std::string> languages = {
      "en",    "ar",    "zh-CN", "zh-TW", "nl",    "en-GB", "fr",     "de", "it", "ja", "ko",
      "pl",    "pt-BR", "ru",    "es",    "th",    "tr",    "es-419", "bg", "ca", "hr", "cs",
      "da",    "fil",   "fi",    "el",    "iw",    "hi",    "hu",     "id", "lv", "lt", "no",
      "pt-PT", "ro",    "sr",    "sk",    "sl",    "sv",    "uk",     "vi", "fa", "af", "bn",
      "et",    "is",    "ms",    "mr",    "sw",    "ta",    "am",     "gu", "kn", "ml", "te",
      "ur",    "eu",    "gl",    "zu",    "zh-HK", "fr-CA"};
  return languages;
}

std::string KRVx_YQPLocale::legalDocsLanguageForPreferences(
    const std::vector<std::string>& preferences) {
  // As the platform picks a localisation: the first preference that one of the languages
  // serves, exactly or by its base language ("fr-BE" is served by "fr").
  for (const auto& preference : preferences) {
    const std::string wanted = NormalisedLanguage(preference);
    for (const auto& language : legalDocsLanguages()) {
      // For example, "FR_be" is normalised to "fr-be" and has no exact entry, so the base "fr"
      // matches "fr". "en-GB" matches its own entry first.
      if (NormalisedLanguage(language) == wanted) return language;
    }
    const std::string base = wanted.substr(0, wanted.find('-'));
    for (const auto& language : legalDocsLanguages()) {
      if (NormalisedLanguage(language) == base) return language;
    }
  }
  // Reached when there are no preferences or none of them matches.
  return "en";
}

const KRVx_YQPLocale::LanguageMapping& KRVx_YQPLocale::defaultAppleToOrvaneMapping() {
  static const LanguageMapping mapping = {
      {"zh-Hant", "zh-TW"}, {"zh-Hans", "zh-CN"}, {"nb", "no"}, {"he", "iw"}};
  return mapping;
}

KRVx_YQPLocale::KRVx_YQPLocale() : KRVx_YQPLocale(defaultAppleToOrvaneMapping()) {}

KRVx_YQPLocale::KRVx_YQPLocale(LanguageMapping mappings) : mapping_(std::move(mappings)) {
  recalculateLocale();
}

void KRVx_YQPLocale::recalculateLocale() {
  // All three values are computed before mutex_ is taken, so it is held only for the assignments;
  // currentLocale locks the separate global mutex.
  std::string language = currentOrvaneLanguage();
  std::string locale = currentOrvaneLocale();
  std::string country = countryCodeForLocale(locale);
  std::lock_guard lock(mutex_);
  language_ = std::move(language);
  locale_ = std::move(locale);
  countryCode_ = std::move(country);
}

std::string KRVx_YQPLocale::orvaneLanguageWithAppleLanguages(
    const std::vector<std::string>& languages) const {
  const std::string first = languages.empty() ? "en" : languages.front();
  // For example, "zh-Hant" with locale country "HK" answers "zh-HK", and otherwise the mapping
  // gives "zh-TW". "pt" answers "pt-PT" only for "PT". The country is compared in upper case, as
  // it appears in the identifier.
  if (first == "zh-Hant" && currentLocaleCountryCode() == "HK") return "zh-HK";
  if (first == "pt") return currentLocaleCountryCode() == "PT" ? "pt-PT" : "pt-BR";
  auto mapped = mapping_.find(first);
  return mapped != mapping_.end() ? mapped->second : first;
}

std::string KRVx_YQPLocale::currentOrvaneLanguage() const {
  std::vector<std::string> languages;
  // A missing key or entries that are not strings leave the list short; an empty list answers
  // "en".
  if (auto array = platform::UserDefaults::standard()->arrayForKey("AppleLanguages")) {
    for (const auto& value : *array) {
      if (value.isString()) languages.push_back(value.stringValue());
    }
  }
  return orvaneLanguageWithAppleLanguages(languages);
}

std::string KRVx_YQPLocale::currentOrvaneLocale() const {
  return orvaneLocaleWithOrvaneLanguage(currentOrvaneLanguage(), currentLocale());
}

std::string KRVx_YQPLocale::orvaneLocaleWithOrvaneLanguage(const std::string& language,
                                                           const std::string& appleLocale) {
  // The first two letters of the language are joined with the locale's region: "pt-BR" with
  // "en_US" gives "pt_US". A locale without a region comes back with its '@' part cut.
  if (language.size() < 2) return appleLocale;
  const std::string cut = appleLocale.substr(0, appleLocale.find('@'));
  const auto parts = ComponentsSeparatedByCharacter(cut, '_');
  if (parts.size() >= 2) return language.substr(0, 2) + "_" + parts[1];
  return cut;
}

std::string KRVx_YQPLocale::currentOrvaneCountryCode() const {
  return countryCodeForLocale(currentOrvaneLocale());
}

// Each accessor locks mutex_. A setter replaces one cached value without recalculating the other
// two.
std::string KRVx_YQPLocale::language() const {
  std::lock_guard lock(mutex_);
  return language_;
}
void KRVx_YQPLocale::setLanguage(std::string language) {
  std::lock_guard lock(mutex_);
  language_ = std::move(language);
}
std::string KRVx_YQPLocale::locale() const {
  std::lock_guard lock(mutex_);
  return locale_;
}
void KRVx_YQPLocale::setLocale(std::string locale) {
  std::lock_guard lock(mutex_);
  locale_ = std::move(locale);
}
std::string KRVx_YQPLocale::countryCode() const {
  std::lock_guard lock(mutex_);
  return countryCode_;
}
void KRVx_YQPLocale::setCountryCode(std::string countryCode) {
  std::lock_guard lock(mutex_);
  countryCode_ = std::move(countryCode);
}
