#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Language, locale and country codes as the maker's servers spell them. Locales are identifiers
// such as "en_GB" or "sr_RS@latin"; every mapping works on the text alone, so the answers do not
// depend on the process's C locale.
class KRVx_YQPLocale {
 public:
  using LanguageMapping = std::map<std::string, std::string>;

  static std::shared_ptr<KRVx_YQPLocale> orvaneLocale();

  // The class-level locale. Until one is set it follows the environment (LC_ALL, LC_MESSAGES,
  // LANG; the encoding part dropped; "en_US" for the C locale), read at every call.
  static std::string currentLocale();
  // Nothing goes back to following the environment.
  static void setCurrentLocale(const std::optional<std::string>& localeIdentifier);
  static std::string currentLocaleCountryCode();

  static std::string countryCodeForLocale(const std::optional<std::string>& localeIdentifier);
  static std::string countryCodeForRegion(const std::optional<std::string>& region);
  static std::string countryCodeForLanguage(const std::optional<std::string>& language);
  static const std::vector<std::string>& legalDocsLanguages();
  static std::string legalDocsLanguageForPreferences(const std::vector<std::string>& preferences);
  static const LanguageMapping& defaultAppleToOrvaneMapping();

  KRVx_YQPLocale();
  explicit KRVx_YQPLocale(LanguageMapping mappings);  // initWithLanguageMappings

  void recalculateLocale();
  std::string orvaneLanguageWithAppleLanguages(const std::vector<std::string>& languages) const;
  // From the standard user defaults' "AppleLanguages".
  std::string currentOrvaneLanguage() const;
  std::string currentOrvaneLocale() const;
  static std::string orvaneLocaleWithOrvaneLanguage(const std::string& language,
                                                    const std::string& appleLocale);
  std::string currentOrvaneCountryCode() const;

  const LanguageMapping& appleLanguageToOrvaneLanguage() const { return mapping_; }
  std::string language() const;
  void setLanguage(std::string language);
  std::string locale() const;
  void setLocale(std::string locale);
  std::string countryCode() const;
  void setCountryCode(std::string countryCode);

 private:
  const LanguageMapping mapping_;
  mutable std::mutex mutex_;
  std::string language_;
  std::string locale_;
  std::string countryCode_;
};
