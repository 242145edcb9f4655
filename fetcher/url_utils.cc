/*
 * Rewrites the query of a URL string with given parameters, and builds the parameter map for a
 * panorama problem report. The first function walks the existing query piece by piece, replacing
 * or keeping each piece whose key is in params. It then appends the keys it did not find, in
 * sorted order.
 */
#include "fetcher/url_utils.h"

#include <cmath>
#include <set>
#include <vector>

#include "fetcher/url_arguments.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "platform/foundation/url.h"

std::string KRVURLStringBySettingParamsInURLString(const std::map<std::string, std::string>& params,
                                                   std::string_view URLString,
                                                   bool replaceExisting, bool escapeValues) {
  // A string that does not parse is handled as one without a query.
  auto url = platform::URL::fromString(URLString);
  const std::optional<std::string> query = url ? url->query() : std::nullopt;
  // Without a query, "?" stands in for it and starts the result.
  const std::string_view queryText = query ? std::string_view(*query) : std::string_view("?");
  auto pair = [&](const std::string& key, const std::string& value) {
    // Only the value may be escaped. Keys are always written as given.
    return key + "=" + (escapeValues ? KRVx_qxb_stringByEscapingForURLArgument(value) : value);
  };

  std::set<std::string> toAdd;
  // Holds the keys still to append; each key found in the query is erased.
  for (const auto& entry : params) toAdd.insert(entry.first);
  std::string result;
  size_t start = 0;
  while (true) {
    size_t end = queryText.find('&', start);
    // Keys are compared raw, without unescaping. With no query the single piece is the "?"
    // placeholder.
    std::string_view piece = queryText.substr(start, end - start);
    if (start > 0) result += "&";
    std::string key(piece.substr(0, piece.find('=')));
    auto param = params.find(key);
    if (param != params.end()) {
      // With replaceExisting false the old piece stays as it is, and the key is not appended a
      // second time.
      result += replaceExisting ? pair(key, param->second) : std::string(piece);
      toAdd.erase(key);
    } else {
      result += piece;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  bool added = false;
  for (const std::string& key : toAdd) {
    // No "&" right after the placeholder or at the start of an empty query.
    if (!result.empty() && result != "?") result += "&";
    result += pair(key, params.at(key));
    added = true;
  }
  if (!query && !added) return std::string(URLString);
  // The query starts after the first "?" (RFC 3986 section 3.4); without one the whole string
  // comes before the result.
  size_t questionMark = query ? URLString.find('?') : std::string_view::npos;
  std::string_view prefix =
      questionMark == std::string_view::npos ? URLString : URLString.substr(0, questionMark + 1);
  // With a query the prefix ends at its '?'. Without one, the result's own leading '?' follows the
  // whole string.
  return std::string(prefix) + result;
}

std::map<std::string, std::string> KRVURLUtils::reportProblemParamsForPanoramaID(
    std::optional<std::string> panoramaID, float yaw, float pitch, float zoom) {
  constexpr float kDegreesPerRadian = 57.29578f;
  // Yaw and pitch arrive in radians and are sent in degrees.
  const float yawDegrees = yaw * kDegreesPerRadian;
  const float pitchDegrees = pitch * kDegreesPerRadian;
  std::vector<std::string> languages = platform::Bundle::preferredLanguages();
  // cbp is "1,yaw,,log2(zoom),-pitch", so zoom 2 gives 1.000000 and a pitch of 10 degrees is
  // written as -10.000000. hl is the first preferred language, or empty when there is none.
  return {
      {"cb_client", "pxh.iphone"},
      {"output", "report"},
      {"panoid", panoramaID ? *panoramaID : "INVALID_PANO_ID"},
      {"cbp", platform::StringPrintf("%d,%f,%s,%f,%f", 1, static_cast<double>(yawDegrees), "",
                                     static_cast<double>(std::log2(zoom)),
                                     static_cast<double>(-pitchDegrees))},
      {"hl", languages.empty() ? std::string() : languages.front()},
  };
}
