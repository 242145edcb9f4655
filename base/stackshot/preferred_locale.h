#pragma once

#include <optional>
#include <string>
#include <vector>

// The locale text sent to servers: "<language>_<country>" or "<language>". language is the part
// before the first "_" of the first preferred localisation ("nb" sent as "no"); a Chinese first
// localisation is returned whole, with its script and region. country is the current locale's
// country code, when it has one. Empty when there is no preferred localisation.
std::string KRVx_TVCSPreferredLocaleString(const std::optional<std::string>& localeCountryCode,
                                           const std::vector<std::string>& preferredLocalizations);
