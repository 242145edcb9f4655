/*
 * Builds the server locale text from the first preferred localisation and an optional country
 * code.
 */
#include "base/stackshot/preferred_locale.h"

std::string KRVx_TVCSPreferredLocaleString(const std::optional<std::string>& localeCountryCode,
                                           const std::vector<std::string>& preferredLocalizations) {
  if (preferredLocalizations.empty()) return {};
  const std::string& first = preferredLocalizations.front();
  // With no "_", find gives npos and the whole entry is the language: "en" stays "en", and "en_GB"
  // gives "en".
  std::string language = first.substr(0, first.find('_'));
  if (language == "zh") return first;
  if (language == "nb") language = "no";
  if (localeCountryCode) return language + "_" + *localeCountryCode;
  return language;
}
